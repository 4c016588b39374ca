#pragma once

#include <memory>
#include <QDialog>

namespace Ui {
class frmAbout;
}

namespace vellora {

// The about box: version, build and the platform the program runs on, a button that starts the
// system-information tool, and a panel that a double-click on the logo reveals.
class frmAbout final : public QDialog {
    Q_OBJECT

public:
    explicit frmAbout(QWidget* parent = nullptr);
    ~frmAbout() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void revealPanel();

    std::unique_ptr<Ui::frmAbout> m_ui;
};

} // namespace vellora
