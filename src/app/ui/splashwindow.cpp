#include "app/ui/splashwindow.h"

#include "ui_frmsplash.h"

#include <QGuiApplication>
#include <QScreen>

namespace vellora {

SplashWindow::SplashWindow(QWidget* parent) : QWidget(parent, Qt::SplashScreen), m_ui(std::make_unique<Ui::frmSplash>())
{
    m_ui->setupUi(this);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    setStyleSheet(QStringLiteral("#frmSplash { background: #f4f1e8; border: 1px solid #8a8170; }"));
}

SplashWindow::~SplashWindow() = default;

void SplashWindow::setVersionText(const QString& version)
{
    m_ui->lblVersion->setText(QStringLiteral("Version ") + version);
    repaint();
}

} // namespace vellora
