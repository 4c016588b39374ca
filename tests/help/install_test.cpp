/*
 * Runs the real install and packaging steps as a new user would meet them. The InstalledProgram
 * fixture installs the build at VELLORA_BUILD_DIR into a scratch prefix with the cmake named by
 * VELLORA_CMAKE. It then runs the installed binary in an environment stripped of the test's
 * places, with HOME pointed at an empty folder. Its cases check the installed files, setup and
 * printing with the installed templates, and the desktop program on a fresh account up to its
 * first sign-in and its exit. The DebianPackage tests build a .deb with cpack, inspect its control
 * fields and unpacked files, and drive the bash completion script.
 */
#include "app/appconfig.h"
#include "common/startupvalues.h"
#include "data/connection.h"
#include "data/connectionstring.h"
#include "programrun.h"
#include "security/firstsignin.h"
#include "testenv.h"

#include <csignal>
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

using namespace vellora;

namespace {

// code stays -1 when the program does not finish in time, because vellora() then returns the run
// untouched.
struct ProgramRun {
    int code = -1;
    QString out;
    QString err;
};

// The installed program as a new user starts it: a fresh home, nothing of the build tree or the caller's
// settings in its environment.
class InstalledProgram : public testing::Test {
protected:
    void SetUp() override
    {
        // The prefix and home sit in the test environment's scratch area, so each test installs
        // into its own.
        m_prefix = m_env.file(QStringLiteral("prefix"));
        m_home = m_env.file(QStringLiteral("home"));
        QDir().mkpath(m_home);
        QProcess install;
        install.start(qEnvironmentVariable("VELLORA_CMAKE"),
                      {QStringLiteral("--install"), qEnvironmentVariable("VELLORA_BUILD_DIR"),
                       QStringLiteral("--prefix"), m_prefix});
        // Installation gets one minute; a failing exit prints cmake's stderr.
        ASSERT_TRUE(install.waitForFinished(60000));
        ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();
    }

    // The environment of an account that never ran the program: a home of its own, none of the test's
    // places and no password at hand.
    QProcessEnvironment freshAccount() const
    {
        // Starting from the system environment keeps PATH and the like; only variables that would
        // point at the test's places or supply a password are removed.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"VELLORA_APP_DIR", "VELLORA_MACHINE_STORE", "VELLORA_USER_STORE", "VELLORA_DATA_DIR",
                                 "XDG_DATA_HOME", "XDG_CONFIG_HOME", "VELLORA_PASSWORD"})
            env.remove(QLatin1String(name));
        env.insert(QStringLiteral("HOME"), m_home);
        return env;
    }

    ProgramRun vellora(const QStringList& arguments)
    {
        QProcessEnvironment env = freshAccount();
        // Command-line runs get a password here; the desktop run below uses freshAccount() alone
        // and so has none.
        env.insert(QStringLiteral("VELLORA_PASSWORD"), QStringLiteral("install-check"));
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(m_home);
        p.start(m_prefix + QLatin1String("/bin/vellora"), arguments);
        ProgramRun run;
        // On timeout the run keeps code -1 and empty output.
        if (!p.waitForFinished(60000))
            return run;
        run.code = p.exitCode();
        run.out = QString::fromLocal8Bit(p.readAllStandardOutput());
        run.err = QString::fromLocal8Bit(p.readAllStandardError());
        return run;
    }

    test::TestEnv m_env;
    QString m_prefix;
    QString m_home;
};

TEST_F(InstalledProgram, PutsEveryFileInItsPlace)
{
    for (const char* file :
         {"bin/vellora", "share/vellora/templates/check50.rpt", "share/vellora/templates/register.rpt",
          "share/vellora/help/index.html", "share/vellora/help/vellora.css", "share/applications/vellora.desktop",
          "share/icons/hicolor/scalable/apps/vellora.svg"})
        EXPECT_TRUE(QFile::exists(m_prefix + u'/' + QLatin1String(file))) << file;
    QFile desktop(m_prefix + QLatin1String("/share/applications/vellora.desktop"));
    ASSERT_TRUE(desktop.open(QIODevice::ReadOnly));
    const QByteArray entry = desktop.readAll();
    // Each line is matched with its newline, so an Exec line with arguments, for example, would
    // not pass.
    for (const char* line : {"Type=Application\n", "Exec=vellora\n", "Icon=vellora\n", "Name=Vellora\n"})
        EXPECT_TRUE(entry.contains(line)) << line;
}

TEST_F(InstalledProgram, StartsFromThePrefixAndPrintsWithItsInstalledTemplates)
{
    const ProgramRun version = vellora({QStringLiteral("--version")});
    EXPECT_EQ(version.code, 0) << version.err.toStdString();
    EXPECT_TRUE(version.out.startsWith(QStringLiteral("Vellora "))) << version.out.toStdString();

    // With XDG_DATA_HOME removed, setup puts the database under HOME/.local/share/vellora, which
    // the next check expects.
    const ProgramRun setup = vellora({QStringLiteral("setup")});
    ASSERT_EQ(setup.code, 0) << setup.err.toStdString();
    const QString database = m_home + QLatin1String("/.local/share/vellora/VL50.mdb");
    ASSERT_TRUE(QFile::exists(database));

    // One draft keyed, as an operator would have done in the window.
    setDatabasePassword(AppConfig::load().dbPassword); // the installed program has no vl.ini of its own
    {
        Connection db;
        db.open(ConnectionString::forPath(database));
        // Draft 1 gets a company, payee, routing and account numbers, check number 1001 and amount
        // 125.5, enough for the print command to find one unprinted draft.
        test::insertDraft(db, 1,
                          {{QStringLiteral("CompanyName"), QStringLiteral("ACME")},
                           {QStringLiteral("Payee"), QStringLiteral("Jane Roe")},
                           {QStringLiteral("PrintOnCheck"), QStringLiteral("Company")},
                           {QStringLiteral("Format"), 0},
                           {QStringLiteral("RoutingNumber"), QStringLiteral("011000015")},
                           {QStringLiteral("AccountNumber"), QStringLiteral("1234567")},
                           {QStringLiteral("CheckNumber"), QStringLiteral("1001")},
                           {QStringLiteral("Amount"), 125.5}},
                          {});
    }

    const QString pdf = m_env.file(QStringLiteral("draft.pdf"));
    // The output starting "1 printed to" shows exactly one draft was printed to the PDF.
    const ProgramRun print = vellora({QStringLiteral("print"), QStringLiteral("--kind"), QStringLiteral("draft"),
                                      QStringLiteral("--pdf"), pdf, QStringLiteral("--user"), QStringLiteral("admin")});
    EXPECT_EQ(print.code, 0) << print.err.toStdString();
    EXPECT_TRUE(print.out.startsWith(QStringLiteral("1 printed to"))) << print.out.toStdString();
    EXPECT_GT(QFileInfo(pdf).size(), 0);

    // The templates are kept by name; a database that holds the full path of a build tree that has gone
    // prints with the installed ones all the same.
    {
        Connection db;
        db.open(ConnectionString::forPath(database));
        // Both template columns are joined with '|' so one query checks that each holds a bare
        // file name.
        EXPECT_EQ(db.scalar(QStringLiteral("select SingleCheckFile || '|' || BatchCheckFile from System")).toString(),
                  QStringLiteral("check50.rpt|register.rpt"));
        db.execute(QStringLiteral("update System set SingleCheckFile = '/gone/build/templates/check50.rpt'"));
    }
    // The PDF is removed first, so its size afterwards proves the reprint of draft 1 wrote it.
    QFile::remove(pdf);
    const ProgramRun again = vellora({QStringLiteral("print"), QStringLiteral("--kind"), QStringLiteral("draft"),
                                      QStringLiteral("--ids"), QStringLiteral("1"), QStringLiteral("--pdf"), pdf,
                                      QStringLiteral("--reprint"), QStringLiteral("--user"), QStringLiteral("admin")});
    EXPECT_EQ(again.code, 0) << again.err.toStdString();
    EXPECT_GT(QFileInfo(pdf).size(), 0);
}

TEST_F(InstalledProgram, TheDesktopEntryOnAFreshAccountReachesTheFirstSignIn)
{
#ifndef VELLORA_HAVE_GUI
    // GTEST_SKIP returns from the test body, so nothing below runs in a build without windows.
    GTEST_SKIP() << "this build has no desktop windows";
#endif
    QFile entry(m_prefix + QLatin1String("/share/applications/vellora.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    QString exec;
    // The Exec value is read from the entry and then started, so the test runs what the desktop
    // menu would run.
    for (const QByteArray& line : entry.readAll().split('\n'))
        if (line.startsWith("Exec="))
            exec = QString::fromUtf8(line.mid(5)).trimmed();
    ASSERT_EQ(exec, QStringLiteral("vellora")); // no arguments: the desktop program

    QProcessEnvironment env = freshAccount();
    // The offscreen platform lets the window open without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(m_home);
    p.start(m_prefix + QLatin1String("/bin/") + exec, {});
    ASSERT_TRUE(p.waitForStarted());

    // It makes the database on its own, as setup would, and waits at the sign-in for admin's password.
    const QString database = m_home + QLatin1String("/.local/share/vellora/VL50.mdb");
    // Waits up to 30 s for the database, then 1.5 s more; still running after that means the
    // program is waiting at sign-in rather than having quit with an error.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(database); }, 30000));
    QTest::qWait(1500);
    EXPECT_EQ(p.state(), QProcess::Running) << p.readAllStandardError().toStdString();
    // This process needs the database password and the new database's connection string before it
    // can read the first sign-in notice.
    setDatabasePassword(AppConfig::load().dbPassword);
    startup().connectionString = ConnectionString::forPath(database);
    EXPECT_EQ(firstSignInNotice(m_env.db()), QStringLiteral("First sign-in: account admin, choose a password"));

    // Ended as a logout ends it, it goes at once and says so in its exit status.
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 128 + SIGTERM);
}

} // namespace

namespace {

// Returns stdout followed by stderr; after four minutes without finishing it returns an empty
// string and leaves *code unchanged.
QString runTool(const QString& program, const QStringList& arguments, int* code = nullptr)
{
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(240000))
        return {};
    if (code)
        *code = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
}

// The package an office installs on each workstation, made by `make package` and unpacked into a scratch
// root as dpkg would lay it out.
TEST(DebianPackage, HoldsTheProgramItsFilesAndTheLibrariesItNeeds)
{
    test::TestEnv env;
    const QString out = env.file(QStringLiteral("package"));
    int code = -1;
    const QString made =
        runTool(qEnvironmentVariable("VELLORA_CPACK"),
                {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("-B"), out, QStringLiteral("--config"),
                 qEnvironmentVariable("VELLORA_BUILD_DIR") + QLatin1String("/CPackConfig.cmake")},
                &code);
    ASSERT_EQ(code, 0) << made.toStdString();
    // Exactly one package named vellora_*.deb must come out of cpack.
    const QStringList debs = QDir(out).entryList({QStringLiteral("vellora_*.deb")}, QDir::Files);
    ASSERT_EQ(debs.size(), 1) << made.toStdString();
    const QString deb = out + u'/' + debs.first();

    // dpkg-deb -f prints the package's control fields, among them the dependency list checked
    // below.
    const QString control = runTool(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb}, &code);
    ASSERT_EQ(code, 0) << control.toStdString();
    EXPECT_TRUE(control.contains(QStringLiteral("Package: vellora\n"))) << control.toStdString();
    // Read off the binary, not written by hand.
    for (const char* library : {"libqt6core6", "libsqlite3-0", "libpq5", "libsodium23", "libtiff6", "qt6-qpa-plugins"})
        EXPECT_TRUE(control.contains(QLatin1String(library))) << library << '\n' << control.toStdString();

    const QString root = env.file(QStringLiteral("root"));
    // dpkg -x only unpacks the files into root; nothing is installed on the machine.
    runTool(QStringLiteral("dpkg"), {QStringLiteral("-x"), deb, root}, &code);
    ASSERT_EQ(code, 0);
    for (const char* file :
         {"usr/bin/vellora", "usr/share/applications/vellora.desktop",
          "usr/share/icons/hicolor/scalable/apps/vellora.svg", "usr/share/icons/hicolor/16x16/apps/vellora.png",
          "usr/share/icons/hicolor/48x48/apps/vellora.png", "usr/share/icons/hicolor/256x256/apps/vellora.png",
          "usr/share/vellora/templates/check50.rpt", "usr/share/vellora/help/index.html",
          "usr/share/man/man1/vellora.1.gz", "usr/share/bash-completion/completions/vellora"})
        EXPECT_TRUE(QFile::exists(root + u'/' + QLatin1String(file))) << file;

    // The unpacked binary is run in place from root.
    const QString version = runTool(root + QLatin1String("/usr/bin/vellora"), {QStringLiteral("--version")}, &code);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(version.startsWith(QStringLiteral("Vellora "))) << version.toStdString();

    // The manual page is the program's --help: it names the commands.
    const QString manual = runTool(QStringLiteral("gzip"),
                                   {QStringLiteral("-dc"), root + QLatin1String("/usr/share/man/man1/vellora.1.gz")});
    for (const char* command : {"db create", "print", "deposit profile add"})
        EXPECT_TRUE(manual.contains(QLatin1String(command))) << command;
}

// The shell's completion reads the commands from the program it completes for.
TEST(DebianPackage, CompletesCommandsAndOptionsFromTheProgramsHelp)
{
    // The completion script is read from the source tree, not from the package.
    const QString script = QStringLiteral(VELLORA_SOURCE_DIR "/desktop/vellora.bash-completion");
    const auto complete = [&](const QString& line) {
        // COMP_WORDS as bash splits the line; the word being completed is the last one.
        QStringList words = line.split(u' ');
        // The shell sources the script, defines a vellora function that calls the built program,
        // and sets COMP_WORDS and COMP_CWORD. It then calls _vellora and prints COMPREPLY one
        // entry per line. For "vellora deposit profile ", the trailing space leaves an empty
        // fourth word, so COMP_CWORD is 3 and every subcommand is offered.
        QString shell =
            QStringLiteral("source '%1'; vellora() { '%2' \"$@\"; }; COMP_WORDS=(").arg(script, test::programPath());
        for (const QString& w : words)
            shell += u'\'' + w + QLatin1String("' ");
        shell += QStringLiteral("); COMP_CWORD=%1; _vellora; printf '%s\\n' \"${COMPREPLY[@]}\"").arg(words.size() - 1);
        return runTool(QStringLiteral("bash"), {QStringLiteral("-c"), shell}).split(u'\n', Qt::SkipEmptyParts);
    };
    // Replies are compared in the order the completion gives them.
    EXPECT_EQ(complete(QStringLiteral("vellora d")), (QStringList{QStringLiteral("db"), QStringLiteral("deposit")}));
    EXPECT_EQ(complete(QStringLiteral("vellora db c")),
              (QStringList{QStringLiteral("check"), QStringLiteral("copy"), QStringLiteral("create")}));
    EXPECT_EQ(complete(QStringLiteral("vellora deposit profile ")),
              (QStringList{QStringLiteral("add"), QStringLiteral("list"), QStringLiteral("remove")}));
    EXPECT_TRUE(complete(QStringLiteral("vellora print --un")).contains(QStringLiteral("--unprinted")));
}

} // namespace
