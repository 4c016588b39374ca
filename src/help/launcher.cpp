#include "help/launcher.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>

namespace vellora {

namespace {

Launcher* g_launcher = nullptr;

} // namespace

bool SystemLauncher::startProgram(const QString& program)
{
    // The configured text names one program file, never a command line for a shell.
    if (program.isEmpty() || !QFileInfo(program).isExecutable())
        return false;
    return QProcess::startDetached(program, {});
}

bool SystemLauncher::openExternal(const QUrl& url)
{
    return url.isValid() && QDesktopServices::openUrl(url);
}

Launcher& launcher()
{
    static SystemLauncher system;
    return g_launcher != nullptr ? *g_launcher : system;
}

void setLauncher(Launcher* launcher)
{
    g_launcher = launcher;
}

} // namespace vellora
