/*
 * Tests the program's startup: finding, checking and, when asked, creating the database file, and
 * then the window sequence from splash to main window. StartupValues is global, so each test
 * resets it and rereads the ini first. The file path is remembered in the machine store under
 * fdbPath. Prompts come from a scripted prompter: each test queues answers in the order the
 * prompts will ask, then checks the prompts that were shown. The last two tests check window
 * placement arithmetic on fixed rectangles.
 */
#include "app/databaselocator.h"
#include "app/startuproutine.h"
#include "app/windowplacement.h"
#include "common/machinestore.h"
#include "common/passwordhash.h"
#include "common/startupvalues.h"
#include "data/connection.h"
#include "data/connectionstring.h"
#include "options/databaselocation.h"
#include "security/firstsignin.h"
#include "testenv.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace vellora;

namespace {

// The key under which fdbPath is stored and read back.
const QString kKey = QString::fromLatin1(kProgramKey);

// A StartupWindows that records each call in order, so the tests can compare the sequence
// StartupRoutine::run produces.
class RecordingWindows final : public StartupWindows {
public:
    QStringList calls;
    // What signedIn() reports after showLogin; set false to simulate a sign-in that did not
    // succeed.
    bool loggedIn = true;
    void loadSplash() override
    {
        calls << QStringLiteral("loadSplash");
        // Locating the database happens during loadSplash, as in the program; the callback records
        // "closeAll" when locate gives up.
        DatabaseLocator::locate(prompter(), [this] { calls << QStringLiteral("closeAll"); });
    }
    void showSplash() override { calls << QStringLiteral("showSplash"); }
    void pause(int ms) override { calls << QStringLiteral("pause %1").arg(ms); }
    void loadSettingsHidden() override { calls << QStringLiteral("loadSettingsHidden"); }
    void showLogin() override { calls << QStringLiteral("showLogin"); }
    bool signedIn() const override { return loggedIn; }
    void showMainWindow() override
    {
        calls << QStringLiteral("showMainWindow");
        // Setting this flag is what makes the run test expect showDatabaseInitialized right after
        // showMainWindow.
        startup().firstRecordCreated = true;
    }
    void showDatabaseInitialized() override { calls << QStringLiteral("showDatabaseInitialized"); }
    void unloadSplash() override { calls << QStringLiteral("unloadSplash"); }
    void closeAll() override { calls << QStringLiteral("closeAll"); }
};

class StartupTest : public testing::Test {
protected:
    // Global startup values persist across tests, so they are reset, and the ini is written before
    // readConfiguration reads it.
    void SetUp() override
    {
        startup() = StartupValues{};
        writeIni("dbPassword:" + test::TestEnv::password().toUtf8() + "\n");
        StartupRoutine::readConfiguration();
    }
    void writeIni(const QByteArray& content)
    {
        QFile ini(m_env.places().appDir + QStringLiteral("vl.ini"));
        // WriteOnly truncates, so the content fully replaces the previous ini; the file is closed
        // when ini goes out of scope.
        ini.open(QIODevice::WriteOnly);
        ini.write(content);
    }
    void remember(const QString& path)
    {
        // Sets the path that DatabaseLocator::locate starts from.
        SetRegistryValue(QStringLiteral("HKLM"), kKey, QStringLiteral("fdbPath"), path);
    }
    // "(none)" is returned when no path was ever stored.
    QString stored() { return GetRegistryString(kKey, QStringLiteral("fdbPath"), QStringLiteral("(none)")); }
    void setVersion(const QString& path, const QString& version)
    {
        Connection c;
        c.openFile(path, test::TestEnv::password());
        // Changing dbVersion makes the file fail the revision check.
        c.execute(QStringLiteral("update System set dbVersion = ?"), {version});
    }
    QString locateQuestion()
    {
        // The expected locate question for the default name VL50.mdb and revision VL5103.
        return DatabaseLocation::locateQuestion(QStringLiteral("VL50.mdb"), QStringLiteral("VL5103"));
    }

    test::TestEnv m_env;
};

TEST_F(StartupTest, NeverSetMakesTheDatabaseInTheDataFolderAsSetupDoes)
{
    // With no stored path and no password in the environment, run creates the database itself and
    // asks nothing.
    qunsetenv("VELLORA_PASSWORD");
    RecordingWindows windows;
    EXPECT_TRUE(StartupRoutine::run(windows));
    EXPECT_TRUE(m_env.prompter().shown().isEmpty());
    const QString made = QDir(m_env.places().dataDir).absoluteFilePath(QStringLiteral("VL50.mdb"));
    EXPECT_EQ(stored(), made);
    EXPECT_EQ(startup().dbPath, made);
    EXPECT_EQ(startup().connectionString, ConnectionString::forPath(made));
    EXPECT_EQ(windows.calls.mid(0, 2), (QStringList{QStringLiteral("loadSplash"), QStringLiteral("showSplash")}));
    EXPECT_TRUE(windows.calls.contains(QStringLiteral("showLogin")));
    // The new database comes with the admin account waiting for its first password.
    EXPECT_EQ(firstSignInNotice(m_env.db()), QStringLiteral("First sign-in: account admin, choose a password"));
}

TEST_F(StartupTest, ConfiguredFileGoneAsksWithACreateChoice)
{
    // The folder is created but no file is in it.
    const QString gone = m_env.file(QStringLiteral("shared/VL50.mdb"));
    QDir().mkpath(QFileInfo(gone).path());
    remember(gone);
    RecordingWindows windows;
    m_env.prompter().answer(Answer::No);
    // Declining to locate aborts the start: only loadSplash and the locator's closeAll run.
    EXPECT_FALSE(StartupRoutine::run(windows));
    EXPECT_EQ(windows.calls, (QStringList{QStringLiteral("loadSplash"), QStringLiteral("closeAll")}));
    ASSERT_EQ(m_env.prompter().shown().size(), 1);
    const auto& q = m_env.prompter().shown()[0];
    EXPECT_EQ(q.text, QStringLiteral("Invalid database path.  (Need VL50.mdb, Rev. VL5103.)\r\nLocate database?"));
    EXPECT_EQ(q.title, QStringLiteral("Locate System db"));
    EXPECT_EQ(q.icon, Icon::Question);
    EXPECT_EQ(q.choices,
              (QStringList{QStringLiteral("Yes"), QStringLiteral("No"), QStringLiteral("Create a new database here")}));
    EXPECT_TRUE(startup().aborted);
    // The first, declined attempt created no file in the data folder.
    EXPECT_FALSE(QFile::exists(QDir(m_env.places().dataDir).absoluteFilePath(QStringLiteral("VL50.mdb"))));

    // The new file goes where the configured one was, and is remembered and bound.
    m_env.prompter().clear();
    // The third choice is chosen by its text, and nothing else is asked afterward.
    m_env.prompter().answerText(DatabaseLocator::createChoice());
    EXPECT_TRUE(DatabaseLocator::locate(m_env.prompter()));
    EXPECT_EQ(m_env.prompter().shown().size(), 1);
    EXPECT_TRUE(QFileInfo(gone).isFile());
    EXPECT_EQ(stored(), gone);
    EXPECT_EQ(startup().connectionString, ConnectionString::forPath(gone));
}

TEST_F(StartupTest, RememberedGoodFileBindsSilentlyAndCopiesLogins)
{
    const QString path = m_env.createDatabase();
    // Cleared so the test can see locate fill it in again.
    startup().connectionString = {};
    {
        Connection c;
        c.openFile(path, test::TestEnv::password());
        // The System row's UserName and Password are set, and DUSN is set NULL to show that null
        // columns are not copied.
        c.execute(QStringLiteral("update System set UserName = 'boss', Password = ?, DUSN = NULL"),
                  {PasswordHash::hash(QStringLiteral("pw"))});
    }
    remember(path);
    // The NULL DUSN column leaves this value as it was.
    startup().dusn = QStringLiteral("left alone");
    EXPECT_TRUE(DatabaseLocator::locate(m_env.prompter()));
    EXPECT_TRUE(m_env.prompter().shown().isEmpty());
    EXPECT_EQ(startup().dbPath, path);
    EXPECT_EQ(startup().connectionString, ConnectionString::forPath(path));
    EXPECT_EQ(startup().userName, QStringLiteral("boss"));
    EXPECT_TRUE(PasswordHash::verify(startup().password, QStringLiteral("pw")));
    EXPECT_EQ(startup().dusn, QStringLiteral("left alone")); // empty columns copy nothing
}

TEST_F(StartupTest, WrongRevisionSaysSoThenAsksToLocate)
{
    const QString path = m_env.createDatabase();
    // VL5104 against the expected VL5103 fails the revision check.
    setVersion(path, QStringLiteral("VL5104"));
    remember(path);
    m_env.prompter().answer(Answer::No);
    EXPECT_FALSE(DatabaseLocator::locate(m_env.prompter()));
    // The revision message comes first, then the locate question answered No.
    ASSERT_EQ(m_env.prompter().shown().size(), 2);
    EXPECT_EQ(m_env.prompter().shown()[0].text,
              path +
                  QStringLiteral(" is not the correct database version of VL50.mdb, it must be revision VL5103.\r\n"
                                 "(This number is recorded in the dbVersion field of the System table in VL50.mdb.)"));
    // The revision message offers only OK.
    EXPECT_EQ(m_env.prompter().shown()[0].buttons, Buttons::Ok);
    EXPECT_EQ(m_env.prompter().shown()[1].text, locateQuestion());
    // Declining leaves no database bound.
    EXPECT_EQ(startup().dbPath, kNoDatabase);
}

TEST_F(StartupTest, LocatedFileIsRememberedBeforeItIsChecked)
{
    const QString good = m_env.createDatabase();
    // The remembered path is missing, so the first prompt is the locate question.
    remember(m_env.file(QStringLiteral("moved/VL50.mdb")));
    QDir().mkpath(m_env.file(QStringLiteral("other")));
    const QString wrongName = m_env.file(QStringLiteral("other/copy of VL50.mdb"));
    QFile::copy(good, wrongName);
    // Queued answers in prompt order: Yes, the wrongly named copy from the file dialog, Yes again,
    // then the good file.
    m_env.prompter().answer(Answer::Yes);
    m_env.prompter().answerText(wrongName);
    m_env.prompter().answer(Answer::Yes);
    m_env.prompter().answerText(good);
    EXPECT_TRUE(DatabaseLocator::locate(m_env.prompter()));
    const auto& shown = m_env.prompter().shown();
    // Four prompts: the question, the dialog, the question again for the copy, the dialog again.
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(shown[1].kind, ScriptedPrompter::Kind::OpenFile);
    EXPECT_EQ(shown[1].file.title, QStringLiteral("Please Find Database Path"));
    EXPECT_EQ(shown[1].file.filter,
              QStringLiteral("All Files (*.*)|*.*|MS Access Files (*.mdb)|*.mdb|dBase Files (*.dbf)|*.dbf"));
    // The filter string and index are checked as given to the file dialog.
    EXPECT_EQ(shown[1].file.filterIndex, 2);
    EXPECT_EQ(shown[2].text, locateQuestion()); // the wrongly named copy is questioned
    // The good file ends up both stored and bound; the rejected copy did not stay stored.
    EXPECT_EQ(stored(), good);
    EXPECT_EQ(startup().dbPath, good);
}

TEST_F(StartupTest, FileNameComparesWithoutCaseButMustExist)
{
    const QString path = m_env.createDatabase();
    const QString upper = m_env.file(QStringLiteral("vl50.MDB"));
    QFile::rename(path, upper);
    // The name matches VL50.mdb ignoring case, and the renamed file exists.
    EXPECT_TRUE(DatabaseLocator::pathLooksValid(upper, QStringLiteral("VL50.mdb")));
    EXPECT_FALSE(
        DatabaseLocator::pathLooksValid(m_env.file(QStringLiteral("copy of VL50.mdb")), QStringLiteral("VL50.mdb")));
    // "Unset" is refused even when it equals the expected name.
    EXPECT_FALSE(DatabaseLocator::pathLooksValid(QStringLiteral("Unset"), QStringLiteral("Unset")));
    remember(QStringLiteral("unset")); // lower case is a path, and no file is there
    m_env.prompter().answer(Answer::No);
    // One prompt, the locate question, answered No.
    EXPECT_FALSE(DatabaseLocator::locate(m_env.prompter()));
    EXPECT_EQ(m_env.prompter().shown().size(), 1);
}

TEST_F(StartupTest, CancelOrUnopenableFileAsksAgain)
{
    const QString junk = m_env.file(QStringLiteral("VL50.mdb"));
    QFile f(junk);
    f.open(QIODevice::WriteOnly);
    // 2048 bytes of 'x' form no database, so opening it fails with a format error.
    f.write(QByteArray(2048, 'x'));
    f.close();
    remember(junk);
    // Queued answers: the create choice, Yes, cancel in the file dialog, No. Messages shown with
    // OK take no queued answer.
    m_env.prompter().answerText(DatabaseLocator::createChoice()); // never made over the file that is there
    m_env.prompter().answer(Answer::Yes);
    m_env.prompter().answerCancel();
    m_env.prompter().answer(Answer::No);
    EXPECT_FALSE(DatabaseLocator::locate(m_env.prompter()));
    const auto& shown = m_env.prompter().shown();
    // Seven prompts: format error, question (create), already exists, format error again, question
    // (Yes), open dialog (cancelled), question (No).
    ASSERT_EQ(shown.size(), 7);
    EXPECT_TRUE(shown[0].text.contains(QStringLiteral("Unrecognized database format"))) << shown[0].text.toStdString();
    EXPECT_EQ(shown[1].text, locateQuestion());
    EXPECT_EQ(shown[2].text, junk + QStringLiteral(" already exists. Locate it, or move it away first."));
    // Choosing create did not overwrite the existing file; it still has 2048 bytes.
    EXPECT_EQ(QFileInfo(junk).size(), 2048);
    EXPECT_EQ(shown[3].text, shown[0].text);
    EXPECT_EQ(shown[4].text, locateQuestion());
    EXPECT_EQ(shown[5].kind, ScriptedPrompter::Kind::OpenFile);
    EXPECT_EQ(shown[6].text, locateQuestion());
}

TEST_F(StartupTest, WrongDatabasePasswordIsAnEngineError)
{
    const QString path = m_env.createDatabase();
    remember(path);
    writeIni("dbPassword:something else\n");
    // The changed password takes effect only after the ini is read again.
    StartupRoutine::readConfiguration();
    m_env.prompter().answer(Answer::No);
    EXPECT_FALSE(DatabaseLocator::locate(m_env.prompter()));
    // The first prompt is the error from opening with the wrong password.
    EXPECT_EQ(m_env.prompter().shown()[0].text, QStringLiteral("Not a valid password."));
}

TEST_F(StartupTest, IniNamesTheDatabaseAndRevision)
{
    writeIni("DBNAME:Other.mdb\ndbVer:VL7\n");
    StartupRoutine::readConfiguration();
    EXPECT_EQ(startup().dbName, QStringLiteral("Other.mdb"));
    EXPECT_EQ(startup().dbRevision, QStringLiteral("VL7"));
    // The version and build text do not come from this ini.
    EXPECT_EQ(startup().versionText, QStringLiteral("6.3"));
    EXPECT_EQ(startup().buildText, QStringLiteral("63031"));
    // The trailing slash lets other paths be built by appending a file name.
    EXPECT_TRUE(startup().appDir.endsWith(u'/'));
}

TEST_F(StartupTest, StaleSystemFileGoesOnlyFromTheProgramFolder)
{
    const QString inApp = m_env.places().appDir + QStringLiteral("system");
    const QString inHome = m_env.places().workDir + QStringLiteral("/system");
    for (const QString& p : {inApp, inHome}) {
        QFile f(p);
        f.open(QIODevice::WriteOnly);
    }
    // The current directory holds a file of the same name, so removing by a relative name would
    // delete the wrong one.
    QDir::setCurrent(m_env.places().workDir);
    StartupRoutine::removeStaleSystemFile();
    EXPECT_FALSE(QFile::exists(inApp));
    EXPECT_TRUE(QFile::exists(inHome));
}

TEST_F(StartupTest, RunGoesFromSplashToMainWindowOrStopsWithoutALogin)
{
    remember(m_env.createDatabase());
    RecordingWindows windows;
    EXPECT_TRUE(StartupRoutine::run(windows));
    EXPECT_EQ(windows.calls, (QStringList{QStringLiteral("loadSplash"), QStringLiteral("showSplash"),
                                          QStringLiteral("pause 300"), QStringLiteral("loadSettingsHidden"),
                                          QStringLiteral("showLogin"), QStringLiteral("showMainWindow"),
                                          QStringLiteral("showDatabaseInitialized"), QStringLiteral("unloadSplash")}));
    // Reset so the second run starts like the first; the previous run's showMainWindow set it.
    startup().firstRecordCreated = false;
    RecordingWindows nobody;
    nobody.loggedIn = false;
    EXPECT_FALSE(StartupRoutine::run(nobody));
    // Without a sign-in the run returns false right after showLogin, without showing the main
    // window.
    EXPECT_EQ(nobody.calls.last(), QStringLiteral("showLogin"));
}

// A placement stored at another scale or on a larger screen is shrunk, then moved, until the whole window,
// its frame included, lies in the available area; one that fits stays where it is.
TEST(WindowPlacementFit, TheWholeWindowStaysInsideTheAvailableArea)
{
    // The frame adds 8 to the width and 36 to the height. For the second case, x = 1280 - (800 +
    // 8) = 472 and y = 760 - (600 + 36) = 124.
    const QRect available(0, 0, 1280, 760); // a 1280 by 800 screen less its panel
    const QMargins frame(4, 32, 4, 4);
    const struct {
        QRect window;
        QRect kept;
    } cases[] = {
        {{100, 50, 800, 600}, {100, 50, 800, 600}},    // fits
        {{900, 400, 800, 600}, {472, 124, 800, 600}},  // off the right and the bottom
        {{-300, -20, 800, 600}, {0, 0, 800, 600}},     // off the left and the top
        {{200, 100, 2400, 1500}, {0, 0, 1272, 724}},   // larger than the screen at a larger scale
        {{1500, 900, 300, 200}, {972, 524, 300, 200}}, // wholly off the screen
    };
    // For the oversized case the window shrinks to 1280 - 8 = 1272 by 760 - 36 = 724 at the
    // origin.
    for (const auto& c : cases) {
        const QRect kept = WindowPlacement::keptInside(c.window, available, frame);
        EXPECT_EQ(kept, c.kept) << c.window.x() << "," << c.window.y();
        // marginsAdded grows the rect by the frame on each side. The shift by the left and top
        // margins then puts the frame's top-left at the window's own position, so the frame
        // extends only right and down.
        EXPECT_TRUE(available.contains(kept.marginsAdded(frame).translated(frame.left(), frame.top())));
    }
    // A screen placed right of another.
    EXPECT_EQ(WindowPlacement::keptInside({0, 0, 800, 600}, {1280, 0, 1920, 1040}, frame), QRect(1280, 0, 800, 600));
}

// The sign-in leaves the splash's text in view: below it where there is room, else above or beside it.
TEST(WindowPlacementFit, TheSignInGoesClearOfTheSplash)
{
    const QSize login(400, 250);
    const struct {
        QRect splash;
        QRect available;
        QPoint at;
    } cases[] = {
        {{440, 200, 400, 260}, {0, 0, 1280, 760}, {439, 468}}, // below, centred
        {{440, 250, 400, 260}, {0, 0, 1280, 760}, {439, 510}}, // below, in part of the gap
        {{440, 450, 400, 260}, {0, 0, 1280, 760}, {439, 192}}, // no room below: above
        {{100, 150, 400, 460}, {0, 0, 1280, 760}, {508, 254}}, // a tall splash: to its right
        {{0, 0, 1280, 760}, {0, 0, 1280, 760}, {439, 254}},    // no room anywhere: centred over it
    };
    for (const auto& c : cases) {
        // The first case puts the sign-in 8 below the splash bottom of 460, at 468. Its x, 439,
        // centres its width on QRect::center's 639. In the second, the gap below is exactly 250,
        // so it sits flush at 510. The tall splash has room on neither side vertically, so it goes
        // 8 right of its edge at 500, at 508.
        const QPoint at = WindowPlacement::clearOf(c.splash, login, c.available);
        EXPECT_EQ(at, c.at) << c.splash.y();
        // Every placement found must fit wholly inside the available area.
        EXPECT_TRUE(c.available.contains(QRect(at, login)));
    }
}

} // namespace
