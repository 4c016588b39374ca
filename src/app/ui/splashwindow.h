#pragma once

#include <memory>
#include <QWidget>

namespace Ui {
class frmSplash;
}

namespace vellora {

// The window shown from start-up until the main window is up.
class SplashWindow final : public QWidget {
    Q_OBJECT
public:
    explicit SplashWindow(QWidget* parent = nullptr);
    ~SplashWindow() override;
    // "Version " and the version text.
    void setVersionText(const QString& version);

private:
    std::unique_ptr<Ui::frmSplash> m_ui;
};

} // namespace vellora
