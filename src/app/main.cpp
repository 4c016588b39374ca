#include "app/appconfig.h"
#include "app/commandline.h"
#include "common/places.h"
#include "common/termination.h"
#include "data/connection.h"
#include "printing/micrfont.h"
#include "security/signin.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QProcessEnvironment>
#include <QTextStream>
#include <sys/stat.h>
#include <unistd.h>

#ifdef VELLORA_HAVE_GUI
#include "app/ui/desktop.h"

#include <QApplication>
#endif

using namespace vellora;

int main(int argc, char** argv)
{
    const bool headless = argc > 1;
    if (!headless) {
        // Qt would abort with a long message of its own.
        const QString reason = noDisplayReason(QProcessEnvironment::systemEnvironment());
        if (!reason.isEmpty()) {
            std::fprintf(stderr, "%s\n", reason.toLocal8Bit().constData());
            return 2;
        }
    }
    // Taken from argv before Qt decodes it: a file name keeps bytes that are not UTF-8.
    const QStringList arguments = argumentsFrom(argc, argv);
    std::unique_ptr<QCoreApplication> app;
    if (headless) {
        // Commands draw fonts and pages without a screen.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
            // Qt wants a private runtime folder; a console run (cron, ssh) often has none.
            const QByteArray runtime = QDir::tempPath().toLocal8Bit() + "/runtime-" + QByteArray::number(getuid());
            ::mkdir(runtime.constData(), 0700);
            qputenv("XDG_RUNTIME_DIR", runtime);
        }
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
#ifdef VELLORA_HAVE_GUI
        app = std::make_unique<QApplication>(argc, argv);
#else
        app = std::make_unique<QGuiApplication>(argc, argv);
#endif
    }
    Termination::install(); // before any work: a stop by signal rolls back and signs out first
    registerMicrFont();     // the templates print MICR lines with our own font
    QCoreApplication::setApplicationName(QStringLiteral("Vellora"));
    setPlaces(Places::fromEnvironment(QCoreApplication::applicationDirPath()));
    setDatabasePassword(AppConfig::load().dbPassword);

    if (headless) {
        CommandLine commandLine;
        addAllCommands(commandLine);
        int code = 0;
        {
            QTextStream out(stdout);
            code = commandLine.run(arguments, out);
        }
        if ((std::fflush(stdout) != 0 || std::ferror(stdout) != 0) && code == 0) {
            std::fprintf(stderr, "vellora: could not write the output\n");
            code = 1;
        }
        return code;
    }
#ifdef VELLORA_HAVE_GUI
    SignIn::prepare(); // made while the splash shows, ready for the first sign-in
    return runDesktop();
#else
    std::fprintf(stderr, "vellora: this build has no desktop windows; see vellora --help\n");
    return 2;
#endif
}
