#pragma once

#include <memory>
#include <QUrl>
#include <QWidget>

class QTimer;

namespace Ui {
class frmBrowser;
}

namespace vellora {

class HelpView;

// The help browser: an address box with a most-recent-first history, a toolbar and the page. It does
// not block the rest of the program. Web addresses go to the desktop's own browser.
class frmBrowser final : public QWidget {
    Q_OBJECT

public:
    explicit frmBrowser(QWidget* parent = nullptr);
    ~frmBrowser() override;

    // The one help browser of the program, opened on its start address the first time, then raised.
    static frmBrowser* showShared();

    // Opening: the start address (vl.ini HelpURL, by default the guide's index) unless it is empty.
    void start();
    // What the address box does with its text: a page, a web address, or words to search for.
    void navigate(const QString& address);

    // The page shown: its title (else its address) and its address.
    QString locationName() const;
    QString locationAddress() const;
    bool isBusy() const { return m_busy; }
    HelpView* view() const;
    QTimer* timer() const { return m_timer; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void navigateTo(const QUrl& url);
    void pageLoaded(const QUrl& url);
    void tick();
    void runToolButton(const QString& key);

    std::unique_ptr<Ui::frmBrowser> m_ui;
    QTimer* m_timer = nullptr; // brings the caption up to date once the page has come
    bool m_busy = false;
    QUrl m_location; // the page shown
};

} // namespace vellora
