#include "app/ui/desktop.h"

#include "app/databaselocator.h"
#include "app/startuproutine.h"
#include "app/ui/mainwindow.h"
#include "app/ui/newrecdialog.h"
#include "app/ui/programicon.h"
#include "app/ui/splashwindow.h"
#include "app/windowplacement.h"
#include "common/startupvalues.h"
#include "common/termination.h"
#include "common/ui/widgetprompter.h"
#include "data/connection.h"
#include "data/connectionstring.h"
#include "data/databaseaddress.h"
#include "options/databaselocation.h"
#include "options/ui/optionsdialog.h"
#include "register/datacontrol.h"
#include "security/signin.h"
#include "security/ui/frmlogin.h"
#include "security/usersession.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QTimer>

namespace vellora {

namespace {

// The real windows behind the start-up sequence, for one database: they sign the account in on its own
// connection to it and hand the main window the account and the prompter.
class DesktopWindows final : public StartupWindows, public DatabaseSwitch {
public:
    DesktopWindows(UserSession& account, Prompter& prompter) : m_account(account), m_prompter(prompter)
    {
        DatabaseSwitch::setCurrent(this);
    }
    ~DesktopWindows() override { DatabaseSwitch::setCurrent(nullptr); }
    bool restartRequested() const { return m_restart; }

    void rebind(const QString& connectionString) override
    {
        if (!m_main)
            return;
        DataControl* data = m_main->dataControl();
        data->setConnectionString(connectionString);
        data->setRecordSource(QStringLiteral("select * from checks;"));
        data->refresh();
    }
    void restartWithSignIn(const QString& previousConnectionString) override
    {
        // The account's lock lives in the old database: release it there.
        try {
            Connection old;
            old.open(previousConnectionString);
            SignIn::logout(old, m_account);
        } catch (const std::exception&) {
            // The old file may be gone; its lock no longer matters.
            m_account.clear();
        }
        m_restart = true;
        // Leave the settings window's own button handler before its window goes.
        QTimer::singleShot(0, qApp, [this] {
            if (m_main)
                m_main->closeForRestart();
            if (m_options) {
                m_options->hide();
                m_options->deleteLater();
            }
            QCoreApplication::exit(0);
        });
    }

    void loadSplash() override
    {
        m_splash = new SplashWindow;
        m_splash->setAttribute(Qt::WA_DeleteOnClose);
        m_splash->setVersionText(startup().versionText);
        DatabaseLocator::locate(m_prompter, [this] { closeAll(); });
    }
    void showSplash() override
    {
        if (m_splash) {
            m_splash->show();
            QApplication::processEvents();
        }
    }
    void pause(int milliseconds) override
    {
        QApplication::processEvents();
        QThread::msleep(static_cast<unsigned long>(milliseconds));
    }
    void loadSettingsHidden() override
    {
        m_options = new OptionsDialog(context());
        // A server's settings are read once signed in: before that there is no login to read them as.
        if (m_db.isOpen())
            m_settingsLoaded = m_options->loadSettings();
        m_options->hide();
    }
    void showLogin() override
    {
        if (Termination::requested())
            return; // stopped by a signal before the sign-in
        openDatabase();
        frmLogin login(m_db, m_account, m_splash);
        login.setDatabaseLocation(startup().connectionString);
        // The sign-in goes below the splash (or beside it), not over its text; once shown, with its notice
        // and its real size, it is placed again.
        const auto placeClear = [this, &login] {
            if (!m_splash || !m_splash->isVisible())
                return;
            const QScreen* screen = m_splash->screen();
            if (screen == nullptr)
                return;
            const QMargins frame = WindowPlacement::usualFrame();
            const QSize framed = login.size().grownBy(frame);
            login.move(WindowPlacement::clearOf(m_splash->frameGeometry(), framed, screen->availableGeometry()));
        };
        login.adjustSize();
        placeClear();
        QTimer::singleShot(0, &login, placeClear);
        login.exec();
    }
    bool signedIn() const override { return m_account.isSignedIn(); }
    void showMainWindow() override
    {
        if (Termination::requested())
            return;
        if (m_options && !m_settingsLoaded)
            m_options->loadSettings();
        m_main = new MainWindow(m_account, m_prompter);
        m_main->setAttribute(Qt::WA_DeleteOnClose);
        m_main->setSettingsWindow(m_options);
        QObject::connect(m_main, &MainWindow::programEnded, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        m_main->create();
        m_main->load();
        m_main->show();
    }
    void showDatabaseInitialized() override
    {
        NewRecDialog dialog(m_main);
        dialog.exec();
    }
    void unloadSplash() override
    {
        if (m_splash)
            m_splash->close();
    }
    // A stop by signal: whatever is open rolls back and the account is signed out before the program ends.
    void endForSignal(int signal)
    {
        try {
            if (m_main)
                m_main->closeForSignal();
            else
                SignIn::logout(m_db, m_account);
        } catch (const std::exception&) {
            // The lock stays; "Clear Sessions" releases it at the next sign-in.
        }
        QCoreApplication::exit(Termination::exitCode(signal));
    }
    void closeAll() override
    {
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (auto it = windows.crbegin(); it != windows.crend(); ++it)
            (*it)->close();
    }

private:
    // The database located at start-up, opened once it is known; a file that will not open stays closed,
    // and what then uses it says why.
    void openDatabase()
    {
        if (m_db.isOpen() || startup().connectionString.isEmpty())
            return;
        // A server is opened by the sign-in, as the login of the account that signs in.
        if (address::isServer(ConnectionString::path(startup().connectionString)))
            return;
        try {
            m_db.open(startup().connectionString);
        } catch (const std::exception&) {
            // Reported by the sign-in or the settings that need it.
        }
    }
    WorkContext context()
    {
        openDatabase();
        return {m_db, m_account, m_prompter};
    }

    UserSession& m_account;
    Prompter& m_prompter;
    Connection m_db;
    QPointer<SplashWindow> m_splash;
    QPointer<OptionsDialog> m_options;
    QPointer<MainWindow> m_main;
    bool m_restart = false;
    bool m_settingsLoaded = false;
};

} // namespace

int runDesktop()
{
    static WidgetPrompter widgets;
    setPrompter(&widgets);
    // The one account signed in to the window program; each database it is bound to signs it in anew.
    static UserSession account;
    setProgramIdentity();
    QApplication::setQuitOnLastWindowClosed(false);
    for (;;) {
        DesktopWindows windows(account, widgets);
        // Posted to the window's own thread; a dialog's loop that is open then ends too.
        Termination::onRequest([&windows](int signal) {
            QMetaObject::invokeMethod(
                qApp, [&windows, signal] { windows.endForSignal(signal); }, Qt::QueuedConnection);
        });
        const bool started = StartupRoutine::run(windows);
        if (Termination::requested()) {
            // Arrived before the main loop ran: the posted end may not have been delivered yet.
            windows.endForSignal(Termination::signalNumber());
            Termination::onRequest({});
            return Termination::exitCode(Termination::signalNumber());
        }
        if (!started)
            return 0;
        const int code = QApplication::exec();
        Termination::onRequest({});
        if (!windows.restartRequested())
            return code;
    }
}

} // namespace vellora
