/*
 * Exercises the command-line front end, mostly in-process through test::runCommand and once as a
 * real program started with QProcess. Each test builds a test::TestEnv, often writes a vl.ini line
 * with the database password, runs one or more commands, then checks the exit code, the printed
 * text and what changed on disk, in the registry or in the database. The tests hold the program to
 * one exit-code rule: 0 for success, 1 for a command that ran and failed, and 2 for a command line
 * that is refused before anything runs. The first anonymous namespace registers only the
 * foundation commands. The second registers all commands.
 */
#include "app/commandline.h"
#include "app/printoptions.h"
#include "commandrun.h"
#include "common/filename.h"
#include "common/machinestore.h"
#include "common/usformat.h"
#include "data/connection.h"
#include "data/maintenance.h"
#include "options/systemsettings.h"
#include "programrun.h"
#include "testenv.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <sys/stat.h>
#include <unistd.h>

using namespace vellora;

namespace {

// Registers only addFoundationCommands, so these tests reach nothing beyond the basic commands;
// when given, output receives what the command printed.
int run(const QStringList& args, QString* output = nullptr)
{
    return test::runCommand(addFoundationCommands, args, output);
}

TEST(CommandLine, VersionPrintsVersionAndBuild)
{
    QString out;
    // Needs no TestEnv: printing the version touches no file, registry value or database.
    EXPECT_EQ(run({QStringLiteral("--version")}, &out), 0);
    EXPECT_EQ(out, QStringLiteral("Vellora 6.3 (build 63031)\n"));
}

TEST(CommandLine, UnknownCommandOrMissingArgumentFails)
{
    test::TestEnv env;
    // Three ways to be refused with 2: a command name nobody registered, db create with its PATH
    // left out, and --db with no value after it.
    EXPECT_EQ(run({QStringLiteral("frobnicate")}), 2);
    EXPECT_EQ(run({QStringLiteral("db"), QStringLiteral("create")}), 2);
    EXPECT_EQ(run({QStringLiteral("--db")}), 2);
}

TEST(CommandLine, DbCreateMakesAnOpenableFileAndRefusesToOverwrite)
{
    test::TestEnv env;
    const QString path = env.file(QStringLiteral("VL50.mdb"));
    // Removed so that nothing set in the test process's environment reaches the command; the ini
    // line written next holds the database password the new file must open with.
    qunsetenv("VELLORA_PASSWORD");
    QFile ini(env.places().appDir + QStringLiteral("vl.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("dbPassword:" + test::TestEnv::password().toUtf8() + "\n");
    ini.close();
    // The templates folder under appDir is where printSettingsFrom looks for report files (see the
    // check just below), so it must exist before creation.
    QDir().mkpath(env.places().appDir + QStringLiteral("templates"));
    QString out;
    // ASSERT rather than EXPECT: every check after this one opens or inspects the file this call
    // creates.
    ASSERT_EQ(run({QStringLiteral("db"), QStringLiteral("create"), path}, &out), 0);
    EXPECT_TRUE(out.startsWith(QStringLiteral("Created ")));
    Connection c;
    c.openFile(path, test::TestEnv::password());
    // The new file carries the same dbVersion that DbCheckAndBackup expects of a freshly made
    // database.
    EXPECT_EQ(c.scalar(QStringLiteral("select dbVersion from System")).toString(), QStringLiteral("VL5103"));
    // The shipped templates by name, found wherever the program is when it prints.
    EXPECT_EQ(c.scalar(QStringLiteral("select SingleCheckFile || '|' || BatchCheckFile from System")).toString(),
              QStringLiteral("check50.rpt|register.rpt"));
    // Only bare names are stored; printSettingsFrom joins them to appDir + "templates/", e.g.
    // "check50.rpt" becomes appDir/templates/check50.rpt.
    SystemSettings stored;
    stored.singleCheckFile = QStringLiteral("check50.rpt");
    stored.batchCheckFile = QStringLiteral("register.rpt");
    const PrintSettings print = printSettingsFrom(stored);
    EXPECT_EQ(print.checkReportPath, env.places().appDir + QStringLiteral("templates/check50.rpt"));
    EXPECT_EQ(print.registerReportPath, env.places().appDir + QStringLiteral("templates/register.rpt"));
    // The same command a second time returns 1, not 2: the arguments are valid, but the file now
    // exists and creation never replaces it.
    EXPECT_EQ(run({QStringLiteral("db"), QStringLiteral("create"), path}), 1);
}

TEST(CommandLine, SetupAdoptsOnlyAWholeDatabase)
{
    test::TestEnv env;
    qunsetenv("VELLORA_PASSWORD");
    QFile ini(env.places().appDir + QStringLiteral("vl.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("dbPassword:" + test::TestEnv::password().toUtf8() + "\n");
    ini.close();
    // What a failed creation once left in the data folder.
    QDir().mkpath(env.places().dataDir);
    // dataDir/VL50.mdb is the file setup itself looks at, so the empty file stands exactly where
    // setup would put its database.
    const QString path = QDir(env.places().dataDir).absoluteFilePath(QStringLiteral("VL50.mdb"));
    // Opening for writing and closing at once leaves a zero-byte file.
    QFile empty(path);
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    QString out;
    // setup refuses to adopt the empty file (1). The registry read falls back to "Unset" only when
    // fdbPath was never written, so the second check proves that nothing was recorded.
    EXPECT_EQ(run({QStringLiteral("setup")}, &out), 1);
    EXPECT_EQ(GetRegistryString(QString::fromLatin1(kProgramKey), QStringLiteral("fdbPath"), QStringLiteral("Unset")),
              QStringLiteral("Unset"));

    // With the empty file gone, setup creates a database of its own at the same path and records
    // it under fdbPath.
    QFile::remove(path);
    ASSERT_EQ(run({QStringLiteral("setup")}, &out), 0);
    // The whole output is compared, so any extra or missing line of setup's report fails the test.
    EXPECT_EQ(out, QStringLiteral("Database: ") + path +
                       QStringLiteral("\nFirst sign-in: account admin, choose a password\n"));
    EXPECT_EQ(GetRegistryString(QString::fromLatin1(kProgramKey), QStringLiteral("fdbPath"), QStringLiteral("Unset")),
              path);
}

} // namespace

namespace {

// Registers every command, so help output and option parsing here see the full command set.
int runAll(const QStringList& args, QString* output = nullptr)
{
    return test::runCommand(addAllCommands, args, output);
}

// The QFile is closed when it goes out of scope at return, so the password line is on disk before
// the caller runs any command.
void writeIni(const test::TestEnv& env)
{
    QFile ini(env.places().appDir + QStringLiteral("vl.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("dbPassword:" + test::TestEnv::password().toUtf8() + "\n");
}

TEST(CommandLine, HelpFitsItsLinesAndEachCommandHasItsOwn)
{
    test::TestEnv env;
    QString full;
    // -h and --help must give identical text.
    ASSERT_EQ(runAll({QStringLiteral("--help")}, &full), 0);
    QString shortForm;
    ASSERT_EQ(runAll({QStringLiteral("-h")}, &shortForm), 0);
    EXPECT_EQ(shortForm, full);
    // Each printed line stays within 100 characters; the failure message names the line that is
    // too long.
    for (const QString& line : full.split(u'\n'))
        EXPECT_LE(line.size(), 100) << line.toStdString();
    // --version is an option, not a command; export says what --yes does.
    const QString commands = full.mid(full.indexOf(QLatin1String("\nCommands:\n")));
    EXPECT_GT(commands.size(), 20);
    EXPECT_FALSE(commands.contains(QLatin1String("--version")));
    EXPECT_TRUE(full.contains(QLatin1String("  --version ")));
    EXPECT_TRUE(commands.contains(QLatin1String(
        "  export FILE --columns C1,C2,... [--where COND [--timeout SECONDS]] [--raw] [--bom] [--yes]\n")));

    // Three spellings of a request for one command's help: the option after the command, "help
    // COMMAND", and -h after other options of that command. Each must print only export's usage.
    const QStringList asked[] = {
        {QStringLiteral("export"), QStringLiteral("--help")},
        {QStringLiteral("help"), QStringLiteral("export")},
        {QStringLiteral("export"), QStringLiteral("--where"), QStringLiteral("x"), QStringLiteral("-h")}};
    for (const QStringList& args : asked) {
        QString one;
        EXPECT_EQ(runAll(args, &one), 0) << args.join(u' ').toStdString();
        EXPECT_TRUE(one.startsWith(QLatin1String("Usage: vellora export FILE --columns"))) << one.toStdString();
        // simplified() folds line breaks into spaces, so the sentence is found even when help
        // wraps it across lines.
        EXPECT_TRUE(one.simplified().contains(QLatin1String("--yes replaces an existing FILE")));
        // Another command's line in the output would mean the full help was printed instead of
        // export's own.
        EXPECT_FALSE(one.contains(QLatin1String("db backup")));
    }
    QString two;
    EXPECT_EQ(runAll({QStringLiteral("db"), QStringLiteral("create"), QStringLiteral("--help")}, &two), 0);
    EXPECT_TRUE(two.startsWith(QLatin1String("Usage: vellora db create PATH\n"))) << two.toStdString();
    // --help does not rescue an unknown command; the line is still refused with 2.
    EXPECT_EQ(runAll({QStringLiteral("frobnicate"), QStringLiteral("--help")}), 2);
    // After "--", --help is an argument like any other.
    EXPECT_EQ(runAll({QStringLiteral("words"), QStringLiteral("--"), QStringLiteral("--help")}), 1);
}

TEST(CommandLine, DoubleDashEndsTheOptions)
{
    test::TestEnv env;
    QString out;
    // After "--" the dashed number reaches routing as its value. routing judges it, prints
    // "invalid" and exits 1; a refused option would have exited 2.
    EXPECT_EQ(runAll({QStringLiteral("routing"), QStringLiteral("--"), QStringLiteral("-11000015")}, &out), 1);
    EXPECT_EQ(out, QStringLiteral("invalid\n"));
    QString dashed;
    QString plain;
    // A negative number is already taken as an argument without "--", so both runs must print the
    // same text.
    EXPECT_EQ(runAll({QStringLiteral("words"), QStringLiteral("--"), QStringLiteral("-5")}, &dashed), 0);
    EXPECT_EQ(runAll({QStringLiteral("words"), QStringLiteral("-5")}, &plain), 0);
    EXPECT_EQ(dashed, plain);
    // After "--" even an option's name is an argument.
    EXPECT_EQ(runAll({QStringLiteral("routing"), QStringLiteral("--"), QStringLiteral("--yes")}, &out), 1);
}

TEST(CommandLine, RefusesUnknownOptionsAndEmptyValues)
{
    test::TestEnv env;
    // Each line is refused with 2: an unknown option, --db with an empty value written both ways,
    // db create with nothing after "--", a PATH of only blanks, and a PATH ending in "/" that
    // names a folder.
    const QStringList refused[] = {
        {QStringLiteral("words"), QStringLiteral("--frobnicate"), QStringLiteral("5")},
        {QStringLiteral("sessions"), QStringLiteral("clear"), QStringLiteral("--db=")},
        {QStringLiteral("sessions"), QStringLiteral("clear"), QStringLiteral("--db"), QString()},
        {QStringLiteral("db"), QStringLiteral("create"), QStringLiteral("--")},
        {QStringLiteral("db"), QStringLiteral("create"), QStringLiteral("  ")},
        {QStringLiteral("db"), QStringLiteral("create"), env.file(QStringLiteral("folder/"))},
    };
    for (const QStringList& args : refused)
        EXPECT_EQ(runAll(args), 2) << args.join(u' ').toStdString();
    // A stored database is not used in place of an empty --db.
    SetRegistryValue(QStringLiteral("HKLM"), QString::fromLatin1(kProgramKey), QStringLiteral("fdbPath"),
                     env.createDatabase());
    // Even with a valid database recorded in the registry, an explicit empty --db is still a usage
    // error rather than a fallback to the stored path.
    EXPECT_EQ(runAll({QStringLiteral("sessions"), QStringLiteral("clear"), QStringLiteral("--db=")}), 2);
}

TEST(CommandLine, ArgumentBytesThatAreNotUtf8AreKept)
{
    QByteArray program("vellora");
    QByteArray raw("caf\xe9-\xff.mdb");
    QByteArray utf8("caf\xc3\xa9.mdb");
    char* argv[] = {program.data(), raw.data(), utf8.data()};
    // argv[0] is dropped, so three entries give two arguments.
    const QStringList args = argumentsFrom(3, argv);
    ASSERT_EQ(args.size(), 2);
    // The first argument is not valid UTF-8; encodeFileName must give back exactly the original
    // bytes, so such a file can still be opened by name.
    EXPECT_EQ(encodeFileName(args[0]), raw);
    // Valid UTF-8 is decoded normally and carries no marker of raw bytes.
    EXPECT_EQ(args[1], QStringLiteral("caf\u00e9.mdb"));
    EXPECT_FALSE(hasRawBytes(args[1]));
}

// Every start and every command refuses a file not named as configured, so creation refuses it first; the
// name is compared in upper case, as they compare it.
TEST(CommandLine, DbCreateRefusesANameTheProgramWouldNotOpen)
{
    test::TestEnv env;
    writeIni(env);
    const QString other = env.file(QStringLiteral("drafts.mdb"));
    // A name other than the configured one is refused with 2 before anything is written.
    EXPECT_EQ(runAll({QStringLiteral("db"), QStringLiteral("create"), other}), 2);
    // The exact refusal text, which names the path and the expected file name.
    EXPECT_EQ(maintenance::fileNameFault(other, QStringLiteral("VL50.mdb")),
              QStringLiteral("'%1' is not a database of this program: its file name must be VL50.mdb").arg(other));
    EXPECT_FALSE(QFileInfo::exists(other));
    // A name containing a byte that is not UTF-8, passed through decodeFileName as a real argument
    // would be. ::stat on the raw bytes confirms that no such file appeared.
    const QByteArray raw = QFile::encodeName(env.root()) + "/caf\xe9.mdb";
    EXPECT_EQ(runAll({QStringLiteral("db"), QStringLiteral("create"), decodeFileName(raw)}), 2);
    struct stat st {};
    EXPECT_NE(::stat(raw.constData(), &st), 0);

    // Different case from VL50.mdb, yet accepted, because the name is compared in upper case.
    const QString path = env.file(QStringLiteral("vl50.MDB"));
    ASSERT_EQ(runAll({QStringLiteral("db"), QStringLiteral("create"), path}), 0);
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // Only the owner may read or write the new database.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // No hidden file matching .vellora-new* may remain in the folder after creation.
    EXPECT_TRUE(QDir(env.root()).entryList({QStringLiteral(".vellora-new*")}, QDir::Files | QDir::Hidden).isEmpty());
    // The created file passes the same checks sessions clear applies, so a database that creation
    // accepts is one the program will also open.
    EXPECT_EQ(runAll({QStringLiteral("sessions"), QStringLiteral("clear"), QStringLiteral("--db"), path}), 0);
    EXPECT_EQ(runAll({QStringLiteral("db"), QStringLiteral("create"), path}), 1); // never over an existing file
}

TEST(CommandLine, AResultThatCannotBeWrittenFails)
{
    // Opening /dev/full succeeds, but every write to it fails for lack of space, so the version
    // text cannot be delivered.
    QFile full(QStringLiteral("/dev/full"));
    ASSERT_TRUE(full.open(QIODevice::WriteOnly));
    QTextStream out(&full);
    CommandLine commandLine;
    addAllCommands(commandLine);
    // The command itself succeeds; the failed write alone must turn the result into 1.
    EXPECT_EQ(commandLine.run({QStringLiteral("--version")}, out), 1);
}

TEST(CommandLine, NoDisplayIsOneClearLine)
{
    struct Case {
        const char* platform;
        const char* display;
        const char* wayland;
        bool refused;
    };
    // The program is refused only when QT_QPA_PLATFORM is empty, xcb or wayland and neither
    // DISPLAY nor WAYLAND_DISPLAY has a value. offscreen and minimal need no display. Variables
    // inserted with an empty value count as unset.
    const Case cases[] = {
        {"", "", "", true},           {"xcb", "", "", true},        {"wayland", "", "", true},  {"", ":0", "", false},
        {"", "", "wayland-0", false}, {"offscreen", "", "", false}, {"minimal", "", "", false},
    };
    for (const Case& c : cases) {
        QProcessEnvironment env;
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(c.platform));
        env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(c.display));
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), QString::fromLatin1(c.wayland));
        const QString reason = noDisplayReason(env);
        EXPECT_EQ(!reason.isEmpty(), c.refused) << c.platform << c.display << c.wayland;
        if (c.refused) {
            // Every refused case gives the same single line.
            EXPECT_EQ(reason, QStringLiteral("vellora: no display; use a command (vellora --help) or set DISPLAY"));
        }
    }
}

// The real program, as another user's `ps` would list it: an address with a password is refused before
// anything connects (nothing listens on port 1, so a connection would fail with another message).
TEST(CommandLine, APasswordInAnAddressIsRefusedBeforeAnythingConnects)
{
    test::TestEnv env;
    const QString file = env.createDatabase();
    // Three ways a password can sit in an address: in the URL's user part, as a keyword with a
    // quoted value, and as a URL query key written with percent-encoding.
    const QString url = QStringLiteral("postgresql://clerk:pw@127.0.0.1:1/drafts");
    const QString keywords = QStringLiteral("host=127.0.0.1 port=1 dbname=drafts password='p w'");
    const QString encoded = QStringLiteral("postgresql://127.0.0.1:1/drafts?passw%6Frd=pw");
    // The addresses reach the program through --db given separately, through --db=, and as
    // positional arguments of db create, db copy (as source and as target) and db check.
    const QStringList cases[] = {
        {QStringLiteral("--db"), url, QStringLiteral("db"), QStringLiteral("check")},
        {QStringLiteral("--db=") + keywords, QStringLiteral("sessions"), QStringLiteral("clear")},
        {QStringLiteral("db"), QStringLiteral("create"), encoded},
        {QStringLiteral("db"), QStringLiteral("copy"), file, keywords},
        {QStringLiteral("db"), QStringLiteral("copy"), url, env.file(QStringLiteral("copy.mdb"))},
        {QStringLiteral("db"), QStringLiteral("check"), encoded},
    };
    for (const QStringList& args : cases) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        QProcess p;
        p.setProcessEnvironment(test::programEnvironment(env));
        p.start(test::programPath(), args);
        // Each start waits up to 30 seconds. The exact stderr text and an empty stdout show that
        // the refusal came first and that no connection error followed it.
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 1);
        EXPECT_EQ(QString::fromUtf8(p.readAllStandardError()),
                  QStringLiteral("vellora: Do not put the password in the address: it is visible to every user of "
                                 "this machine. Use PGPASSWORD, a ~/.pgpass line or the terminal prompt.\n"));
        EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
    }
    // The refused copy to a file left no file behind.
    EXPECT_FALSE(QFile::exists(env.file(QStringLiteral("copy.mdb"))));
}

TEST(CommandLine, SessionsClearChecksTheFileAsStartUpDoes)
{
    test::TestEnv env;
    writeIni(env);
    const QString good = env.createDatabase();
    {
        Connection c;
        c.openFile(good, test::TestEnv::password());
        // Every user is marked signed in, so that a successful clear has something to undo
        // (checked at the end).
        c.execute(QStringLiteral("update Users set LoggedIn = -1"));
    }
    const QString wrongName = env.file(QStringLiteral("other.mdb"));
    // Same content as the good file, but under a name the program will not open.
    QFile::copy(good, wrongName);
    QDir().mkpath(env.file(QStringLiteral("old")));
    const QString oldRevision = env.createDatabase(QStringLiteral("old/VL50.mdb"));
    {
        Connection c;
        c.openFile(oldRevision, test::TestEnv::password());
        // Same name as configured, but with an older dbVersion.
        c.execute(QStringLiteral("update System set dbVersion = 'VL4000'"));
    }
    QDir().mkpath(env.file(QStringLiteral("text")));
    const QString text = env.file(QStringLiteral("text/VL50.mdb"));
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The right name, but the content is text that is no database.
    f.write("not a database at all, only some text long enough to be read as a header\n");
    f.close();
    // Each of the three files is refused with 1, as start-up would refuse it.
    for (const QString& path : {wrongName, oldRevision, text})
        EXPECT_EQ(runAll({QStringLiteral("sessions"), QStringLiteral("clear"), QStringLiteral("--db"), path}), 1)
            << path.toStdString();
    // The program now opens files with a different password, so even the good file fails. The next
    // line restores the password, because the rest of the test and later steps need it.
    setDatabasePassword(QStringLiteral("another password"));
    EXPECT_EQ(runAll({QStringLiteral("sessions"), QStringLiteral("clear"), QStringLiteral("--db"), good}), 1);
    setDatabasePassword(test::TestEnv::password());
    QString out;
    EXPECT_EQ(runAll({QStringLiteral("sessions"), QStringLiteral("clear"), QStringLiteral("--db"), good}, &out), 0);
    Connection c;
    c.openFile(good, test::TestEnv::password());
    // After a successful clear, no user remains marked as signed in.
    EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from Users where LoggedIn <> 0")).toInt(), 0);
}

TEST(CommandLine, DbCheckAndBackup)
{
    test::TestEnv env;
    writeIni(env);
    const QString db = env.createDatabase();
    QString out;
    EXPECT_EQ(runAll({QStringLiteral("db"), QStringLiteral("check"), db}, &out), 0);
    EXPECT_EQ(out, QStringLiteral("ok\n"));

    const QString copy = env.file(QStringLiteral("copy.mdb"));
    // Before any backup, the last-backup text is empty.
    EXPECT_EQ(lastBackupText(), QString());
    EXPECT_EQ(runAll({QStringLiteral("db"), QStringLiteral("backup"), copy, QStringLiteral("--db"), db}, &out), 0);
    // The copy may not be read by group or others, nor written by group.
    EXPECT_EQ(QFileInfo(copy).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup), 0);
    {
        Connection c;
        c.openFile(copy, test::TestEnv::password());
        EXPECT_EQ(c.scalar(QStringLiteral("select dbVersion from System")).toString(), QStringLiteral("VL5103"));
    }
    // The recorded text is the copy's absolute path, " on ", and the time from the test clock
    // formatted by us::generalDate.
    EXPECT_EQ(lastBackupText(),
              QFileInfo(copy).absoluteFilePath() + QStringLiteral(" on ") + us::generalDate(env.clock().now()));
    // An existing copy is kept unless --yes.
    EXPECT_EQ(runAll({QStringLiteral("db"), QStringLiteral("backup"), copy, QStringLiteral("--db"), db}), 1);
    EXPECT_EQ(runAll({QStringLiteral("db"), QStringLiteral("backup"), copy, QStringLiteral("--db"), db,
                      QStringLiteral("--yes")}),
              0);
    // No file with "partial" in its name remains in the folder after either backup run.
    EXPECT_EQ(QDir(env.root()).entryList({QStringLiteral("*partial*")}, QDir::Files).size(), 0);

    // Damage is reported, and the exit code says so.
    {
        QFile damaged(copy);
        ASSERT_TRUE(damaged.open(QIODevice::ReadWrite));
        // More than 8192 bytes means the last 4096 bytes start past byte 4096. For a file of 12288
        // bytes, bytes 8192–12287 are overwritten and the start of the file is untouched, so the
        // damage is found by the check rather than by a refusal to open.
        ASSERT_GT(damaged.size(), 8192);
        damaged.seek(damaged.size() - 4096);
        // All 4096 bytes are set to one repeated value.
        damaged.write(QByteArray(4096, '\x5a'));
    }
    out.clear();
    EXPECT_EQ(runAll({QStringLiteral("db"), QStringLiteral("check"), copy}, &out), 1);
    EXPECT_NE(out, QStringLiteral("ok\n"));
    // A file that is no database, and the wrong database password, are refused.
    const QString text = env.file(QStringLiteral("notes.txt"));
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));
    f.close();
    // 4096 bytes of text have the size of a page but are no database, so check fails with 1.
    EXPECT_EQ(runAll({QStringLiteral("db"), QStringLiteral("check"), text}), 1);
    setDatabasePassword(QStringLiteral("another password"));
    // Check with the wrong password fails; the next line restores the right one so the environment
    // is left as it was.
    EXPECT_EQ(runAll({QStringLiteral("db"), QStringLiteral("check"), db}), 1);
    setDatabasePassword(test::TestEnv::password());
}

} // namespace
