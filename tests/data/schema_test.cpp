/*
 * Checks the database schema that Schema and Connection build and keep up to date. It covers the
 * columns of each table, what a new file holds, and how NewCheckID numbers drafts. It covers how
 * opening a file of an older schema migrates it while a newer one is refused, and how amounts
 * stored in several older forms become Money. It also checks that creation and backup leave a
 * whole file or nothing. Most tests rewrite the fixture's file into an older shape with plain SQL,
 * close it, and open it again so that openFile runs the migration. Raw Session and Statement calls
 * then show what the file itself holds.
 */
#include "common/money.h"
#include "common/passwordhash.h"
#include "data/connection.h"
#include "data/dberror.h"
#include "data/maintenance.h"
#include "data/newcheckid.h"
#include "data/recordset.h"
#include "data/schema.h"
#include "data/session.h"
#include "data/statement.h"
#include "migrationcheck.h"
#include "smalldisk.h"
#include "testenv.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vellora;

namespace {

// Each test gets its own file from m_env, already open in m_db with the test password. Tests that
// reopen the file close m_db first, then open it again through m_db or a new Connection.
class SchemaTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_path = m_env.createDatabase();
        m_db.openFile(m_path, test::TestEnv::password());
    }
    // Keeps the order tableColumns gives, so comparing with a QStringList checks column order as
    // well as membership.
    QStringList columns(const QString& table)
    {
        QStringList names;
        for (const ColumnInfo& c : m_db.tableColumns(table))
            names.append(c.name);
        return names;
    }
    // Declared before m_db, so it is destroyed after it: the connection closes before the test
    // environment goes away.
    test::TestEnv m_env;
    QString m_path;
    Connection m_db;
};

TEST_F(SchemaTest, TablesHaveTheirColumnsInOrder)
{
    // Checks_Deleted must match the drafts' columns exactly, because the tests below move rows
    // into it with insert ... select *.
    EXPECT_EQ(columns(QStringLiteral("Checks")), Schema::checksColumns());
    EXPECT_EQ(columns(QStringLiteral("Checks_Deleted")), Schema::checksColumns());
    // TChecks is the drafts' columns followed by nine more. The last of them, JobID, is what the
    // migration test looks for after TChecks is rebuilt.
    QStringList tchecks = Schema::checksColumns();
    tchecks << QStringLiteral("numamnt") << QStringLiteral("CheckName") << QStringLiteral("MICR")
            << QStringLiteral("SigLine") << QStringLiteral("BankCS") << QStringLiteral("SigColor")
            << QStringLiteral("ChkColor") << QStringLiteral("DataSect") << QStringLiteral("JobID");
    EXPECT_EQ(columns(QStringLiteral("TChecks")), tchecks);
    // Users has five fixed columns and then one column per permission flag, in permissionFlags
    // order: 5 + 41 = 46 columns.
    QStringList users{QStringLiteral("UserID"), QStringLiteral("UserName"), QStringLiteral("Password"),
                      QStringLiteral("Deleted"), QStringLiteral("LoggedIn")};
    users += Schema::permissionFlags();
    EXPECT_EQ(columns(QStringLiteral("Users")), users);
    EXPECT_EQ(Schema::permissionFlags().size(), 41);
    EXPECT_EQ(columns(QStringLiteral("UserLogs")),
              (QStringList{QStringLiteral("UserID"), QStringLiteral("LogAction"), QStringLiteral("CheckID"),
                           QStringLiteral("LogDate"), QStringLiteral("Workstation"), QStringLiteral("TriedName"),
                           QStringLiteral("Changes")}));
    EXPECT_EQ(columns(QStringLiteral("SignInFailures")),
              (QStringList{QStringLiteral("UserName"), QStringLiteral("Failures"), QStringLiteral("LastFailure")}));
    EXPECT_EQ(columns(QStringLiteral("Maps")), (QStringList{QStringLiteral("MapID"), QStringLiteral("MapName")}));
    EXPECT_EQ(columns(QStringLiteral("MapFields")),
              (QStringList{QStringLiteral("MapID"), QStringLiteral("ColNum"), QStringLiteral("ImportCol"),
                           QStringLiteral("DBCol")}));
    // System is checked only by its first column and its count of 25, not column by column.
    EXPECT_EQ(columns(QStringLiteral("System")).first(), QStringLiteral("dbVersion"));
    EXPECT_EQ(columns(QStringLiteral("System")).size(), 25);
    // UserLogs_Query must be a view. The migration tests below read the log through it.
    EXPECT_EQ(m_db.objectType(QStringLiteral("UserLogs_Query")), QStringLiteral("view"));
    // A freshly made file already records the current schema version, so opening it needs no
    // migration step.
    EXPECT_EQ(Schema::storedVersion(m_db), Schema::kVersion);
}

TEST_F(SchemaTest, NewFileIsOwnerOnlyWithSystemRowAndAdmin)
{
    // Builds a second file through Schema::createDatabase itself. The test chooses dbVersion and
    // templateDir so it can find them again in the System row.
    const QString fresh = m_env.file(QStringLiteral("fresh.mdb"));
    NewDatabaseOptions options;
    options.dbVersion = QStringLiteral("VL9999");
    options.databasePassword = test::TestEnv::password();
    options.templateDir = m_env.file(QStringLiteral("templates"));
    Schema::createDatabase(fresh, options);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(fresh).constData(), &info), 0);
    // Only the owner may read or write the new file: the mode, masked to its permission bits, must
    // be exactly 0600.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    Connection c;
    c.openFile(fresh, test::TestEnv::password());
    RecordSet system(c, QStringLiteral("System"));
    EXPECT_EQ(system.recordCount(), 1);
    EXPECT_EQ(system.value(QStringLiteral("dbVersion")).toString(), QStringLiteral("VL9999"));
    EXPECT_EQ(system.value(QStringLiteral("MICRFont")).toString(), QStringLiteral("MICR E13B"));
    // The report paths are built from templateDir, so each ends in templates/ followed by its file
    // name.
    EXPECT_TRUE(
        system.value(QStringLiteral("SingleCheckFile")).toString().endsWith(QStringLiteral("templates/check50.rpt")));
    EXPECT_TRUE(
        system.value(QStringLiteral("BatchCheckFile")).toString().endsWith(QStringLiteral("templates/register.rpt")));
    RecordSet admin(c, QStringLiteral("select * from Users"));
    ASSERT_EQ(admin.recordCount(), 1);
    EXPECT_EQ(admin.value(QStringLiteral("UserName")).toString(), QStringLiteral("admin"));
    EXPECT_TRUE(admin.value(QStringLiteral("Password")).isNull()); // chooses one at the first sign-in
    // Every permission flag of the first user holds -1. The streamed flag name tells which one
    // failed.
    for (const QString& flag : Schema::permissionFlags())
        EXPECT_EQ(admin.value(flag).toInt(), -1) << flag.toStdString();
    // A real database keeps its password at the full cost; only the tests' master copy is made cheaply.
    const QString dbHash = c.scalar(QStringLiteral("select Value from DbInfo where Name = 'PasswordHash'")).toString();
    // The file's own password hash must start with this argon2id prefix and verify against the
    // password the file was made with.
    EXPECT_TRUE(dbHash.startsWith(QStringLiteral("$argon2id$v=19$m=65536,t=2,p=1$"))) << dbHash.toStdString();
    EXPECT_TRUE(PasswordHash::verify(dbHash, test::TestEnv::password()));
}

TEST_F(SchemaTest, AdminPasswordIsStoredAsHash)
{
    // The stored value differs from the plain text yet verifies against it. A single trailing
    // space is enough to fail, so verify compares the exact text.
    const QString stored = m_db.scalar(QStringLiteral("select Password from Users")).toString();
    EXPECT_NE(stored, QStringLiteral("admin-pass"));
    EXPECT_TRUE(PasswordHash::verify(stored, QStringLiteral("admin-pass")));
    EXPECT_FALSE(PasswordHash::verify(stored, QStringLiteral("admin-pass ")));
}

TEST_F(SchemaTest, NewCheckIdNeverReusesANumber)
{
    // An empty file starts at 1000. After that, each call gives one more than the largest CheckID
    // found, so inserting 1041 makes the next number 1042.
    EXPECT_EQ(NewCheckID(m_db), 1000);
    m_db.execute(QStringLiteral("insert into Checks (CheckID) values (1041)"));
    EXPECT_EQ(NewCheckID(m_db), 1042);
    // A deleted draft keeps its number: the archive counts too.
    m_db.execute(QStringLiteral("insert into Checks_Deleted select * from Checks where CheckID = 1041"));
    m_db.execute(QStringLiteral("delete from Checks where CheckID = 1041"));
    EXPECT_EQ(NewCheckID(m_db), 1042);
    // 1005 lies below the largest number, so the result stays 1042: gaps are never filled, only
    // the maximum counts.
    m_db.execute(QStringLiteral("insert into Checks (CheckID) values (1005)"));
    EXPECT_EQ(NewCheckID(m_db), 1042);
}

TEST_F(SchemaTest, LogDateFilledWhenOmittedAndPaddedNumberSurvives)
{
    // LogDate is left out, so the column's default fills it. The check allows five seconds between
    // that default and the current local time.
    m_db.execute(QStringLiteral("insert into UserLogs (UserID, LogAction, CheckID)  select 1, 'LOGIN', 0"));
    const QDateTime logged = m_db.scalar(QStringLiteral("select LogDate from UserLogs")).toDateTime();
    EXPECT_LE(std::abs(logged.secsTo(QDateTime::currentDateTime())), 5);
    // CheckNumber is given as the text '0007' and must come back with its leading zeros, not as
    // the number 7.
    m_db.execute(QStringLiteral("insert into TChecks (CheckID, CheckNumber) values (1000, '0007')"));
    EXPECT_EQ(m_db.scalar(QStringLiteral("select CheckNumber from TChecks")).toString(), QStringLiteral("0007"));
}

TEST_F(SchemaTest, OlderSchemaIsMigratedAtOpenNewerIsRefused)
{
    // A file from before the version was recorded, before the name indexes and before print jobs kept
    // their own rows.
    m_db.execute(QStringLiteral("delete from DbInfo where Name = 'SchemaVersion'"));
    // A missing Checks_Payee and a two-column TChecks stand for that older file. The reopen must
    // recreate the index and rebuild TChecks up to JobID.
    m_db.execute(QStringLiteral("drop index Checks_Payee"));
    m_db.execute(QStringLiteral("drop table TChecks"));
    m_db.execute(QStringLiteral("create table TChecks (CheckID integer, MICR text)"));
    // Closing and opening through a new Connection makes openFile find no recorded version and
    // migrate the file before the checks below.
    m_db.close();
    Connection c;
    c.openFile(m_path, test::TestEnv::password());
    EXPECT_EQ(Schema::storedVersion(c), Schema::kVersion);
    EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from sqlite_master where name = 'Checks_Payee'")).toInt(), 1);
    EXPECT_EQ(c.tableColumns(QStringLiteral("TChecks")).last().name, QStringLiteral("JobID"));

    // Recording kVersion + 1 makes the file look like one written by a later program.
    c.execute(QStringLiteral("update DbInfo set Value = ? where Name = 'SchemaVersion'"), {Schema::kVersion + 1});
    c.close();
    try {
        c.openFile(m_path, test::TestEnv::password());
        // openFile must throw here. Reaching FAIL means the newer file was accepted.
        FAIL() << "a newer schema was opened";
    } catch (const DbError& e) {
        // The refusal is UnrecognizedFormat, and its description names the schema number the file
        // records.
        EXPECT_EQ(e.number(), dberr::UnrecognizedFormat);
        EXPECT_TRUE(
            e.description().contains(QStringLiteral("newer version of Vellora (schema %1)").arg(Schema::kVersion + 1)))
            << e.description().toStdString();
    }
    // A refused open leaves the Connection closed. isCompleteDatabase refuses the file too and
    // gives the same reason through why.
    EXPECT_FALSE(c.isOpen());
    QString why;
    EXPECT_FALSE(isCompleteDatabase(m_path, test::TestEnv::password(), &why));
    EXPECT_TRUE(why.contains(QStringLiteral("newer version")));
}

TEST_F(SchemaTest, AFileOfSchema10GainsTheImportChecksumAndTheGuardIndexesAndKeepsItsRuns)
{
    // Rebuilds ImportRuns without ContentHash, drops the three guard indexes and marks the file as
    // schema 10. One run row is kept for the migration to carry over.
    m_db.executeScript(QStringLiteral(
        "DROP INDEX ImportRuns_ContentHash;\nDROP INDEX Checks_CheckNumber;\nDROP INDEX UserLogs_CheckID;\n"
        "DROP TABLE ImportRuns;\nCREATE TABLE ImportRuns (RunID INTEGER PRIMARY KEY AUTOINCREMENT, UserID INTEGER, "
        "RunDate DATETIME, FileName TEXT, UndoneDate DATETIME);\n"
        "INSERT INTO ImportRuns (UserID, RunDate, FileName) VALUES (1, '2026-12-13 10:00:00', 'a.csv');\n"
        "UPDATE DbInfo SET Value = '10' WHERE Name = 'SchemaVersion';"));
    m_db.close();

    Connection c;
    c.openFile(m_path, test::TestEnv::password());
    EXPECT_EQ(Schema::storedVersion(c), Schema::kVersion);
    // ContentHash is added as the last column. The old run keeps RunID 1 and its file name, and
    // its hash is null, which ifnull shows as '-'.
    EXPECT_EQ(c.tableColumns(QStringLiteral("ImportRuns")).last().name, QStringLiteral("ContentHash"));
    EXPECT_EQ(c.scalar(QStringLiteral("select RunID || '|' || FileName || '|' || ifnull(ContentHash, '-') from "
                                      "ImportRuns"))
                  .toString(),
              QStringLiteral("1|a.csv|-"));
    // The run numbers go on from the last one.
    c.execute(QStringLiteral("insert into ImportRuns (UserID, FileName) values (1, 'b.csv')"));
    EXPECT_EQ(c.scalar(QStringLiteral("select max(RunID) from ImportRuns")).toInt(), 2);
    // All three indexes come back, so the count over their three names must be 3.
    EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from sqlite_master where name in ('ImportRuns_ContentHash', "
                                      "'Checks_CheckNumber', 'UserLogs_CheckID')"))
                  .toInt(),
              3);
}

TEST_F(SchemaTest, AFileOfSchema6GainsTheCountOfFailedSignInsAndKeepsItsLog)
{
    // One sign-in is logged before the rewrite, so the migration has a row to carry through the
    // rebuilt log and view.
    m_db.execute(QStringLiteral("insert into UserLogs (UserID, LogAction, CheckID) values (1, 'LOGIN', 0)"));
    // The log and its view as schema 6 had them.
    m_db.executeScript(QStringLiteral(
        "DROP VIEW UserLogs_Query;\nDROP TABLE SignInFailures;\nALTER TABLE UserLogs RENAME TO UserLogs_7;\n"
        "DROP INDEX UserLogs_LogDate;\n"
        "CREATE TABLE UserLogs (UserID INTEGER, LogAction TEXT(20) COLLATE NOCASE, CheckID INTEGER, LogDate DATETIME "
        "DEFAULT (datetime('now', 'localtime')));\nCREATE INDEX UserLogs_LogDate ON UserLogs (LogDate);\n"
        "INSERT INTO UserLogs SELECT UserID, LogAction, CheckID, LogDate FROM UserLogs_7;\nDROP TABLE UserLogs_7;\n"
        "CREATE VIEW UserLogs_Query AS SELECT UserLogs.LogDate AS LogDate, Users.UserName AS UserName, "
        "UserLogs.LogAction AS LogAction, UserLogs.CheckID AS CheckID, UserLogs.UserID AS UserID FROM UserLogs "
        "LEFT JOIN Users ON Users.UserID = UserLogs.UserID;\n"
        "UPDATE DbInfo SET Value = '6' WHERE Name = 'SchemaVersion';"));
    m_db.close();

    Connection c;
    c.openFile(m_path, test::TestEnv::password());
    EXPECT_EQ(Schema::storedVersion(c), Schema::kVersion);
    const QList<ColumnInfo> columns = c.tableColumns(QStringLiteral("UserLogs"));
    // The migration appends TriedName and then Changes, so they are the last two columns of
    // UserLogs.
    EXPECT_EQ(columns.at(columns.size() - 2).name, QStringLiteral("TriedName"));
    EXPECT_EQ(columns.last().name, QStringLiteral("Changes"));
    EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from sqlite_master where name = 'UserLogs_LogDate'")).toInt(),
              1);
    // The rebuilt view still joins Users, so the row logged for user 1 reads as admin LOGIN.
    EXPECT_EQ(c.scalar(QStringLiteral("select UserName || ' ' || LogAction from UserLogs_Query")).toString(),
              QStringLiteral("admin LOGIN"));
    // SignInFailures was dropped above, so this insert succeeds only if the migration made it
    // again.
    c.execute(QStringLiteral("insert into SignInFailures (UserName, Failures) values ('Admin', 1)"));
    // One count per name, whatever its case.
    EXPECT_EQ(test::engineErrorOf([&] {
                  c.execute(QStringLiteral("insert into SignInFailures (UserName, Failures) values ('ADMIN', 1)"));
              }),
              dberr::DuplicateKey);
}

TEST_F(SchemaTest, AFileOfSchema12KeepsItsLogAndGainsTheFieldsAChangeChanged)
{
    // CheckID 7 and Workstation 'desk' are the values that must survive the schema-12 rebuild.
    m_db.execute(QStringLiteral("insert into UserLogs (UserID, LogAction, CheckID, Workstation) values (1, 'MODIFY', "
                                "7, 'desk')"));
    // The log as schema 12 had it: no Changes.
    m_db.executeScript(QStringLiteral(
        "DROP VIEW UserLogs_Query;\nALTER TABLE UserLogs RENAME TO UserLogs_12;\nDROP INDEX UserLogs_LogDate;\n"
        "DROP INDEX UserLogs_CheckID;\n"
        "CREATE TABLE UserLogs (UserID INTEGER, LogAction TEXT(20) COLLATE NOCASE, CheckID INTEGER, LogDate DATETIME "
        "DEFAULT (datetime('now', 'localtime')), Workstation TEXT(255), TriedName TEXT(50) COLLATE NOCASE);\n"
        "INSERT INTO UserLogs SELECT UserID, LogAction, CheckID, LogDate, Workstation, TriedName FROM UserLogs_12;\n"
        "DROP TABLE UserLogs_12;\nCREATE INDEX UserLogs_LogDate ON UserLogs (LogDate);\n"
        "CREATE INDEX UserLogs_CheckID ON UserLogs (CheckID);\n"
        "CREATE VIEW UserLogs_Query AS SELECT UserLogs.LogDate AS LogDate, Users.UserName AS UserName, "
        "UserLogs.LogAction AS LogAction, UserLogs.CheckID AS CheckID, UserLogs.UserID AS UserID, "
        "UserLogs.Workstation AS Workstation FROM UserLogs LEFT JOIN Users ON Users.UserID = UserLogs.UserID;\n"
        "UPDATE DbInfo SET Value = '12' WHERE Name = 'SchemaVersion';"));
    m_db.close();

    Connection c;
    c.openFile(m_path, test::TestEnv::password());
    EXPECT_EQ(Schema::storedVersion(c), Schema::kVersion);
    // The view gains Changes, which is null for the old row. coalesce shows it as '-', giving
    // admin MODIFY 7 desk -.
    EXPECT_EQ(c.scalar(QStringLiteral("select UserName || ' ' || LogAction || ' ' || CheckID || ' ' || Workstation || "
                                      "' ' || coalesce(Changes, '-') from UserLogs_Query"))
                  .toString(),
              QStringLiteral("admin MODIFY 7 desk -"));
    // Both log indexes are recreated after the table is rebuilt: the count must be 2.
    EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from sqlite_master where name in ('UserLogs_LogDate', "
                                      "'UserLogs_CheckID')"))
                  .toInt(),
              2);
}

// The sqlite3 shell stands for every tool that writes a file without the program's functions: it adds and
// changes drafts in dollars, and the program reads those dollars.
TEST_F(SchemaTest, AnySqliteToolWritesAndReadsAmountsInDollars)
{
    // Draft 1 gets a Money amount of 12.3456 through the program. The file is then closed before
    // the shell opens it.
    test::insertDraft(m_db, 1, {}, {{QStringLiteral("Payee"), QStringLiteral("Kept")}});
    m_db.execute(QStringLiteral("update Checks set Amount = ? where CheckID = 1"),
                 {QVariant::fromValue(*Money::parse(QStringLiteral("12.3456")))});
    m_db.close();

    QProcess shell;
    // -bail stops the shell at the first failing statement, so any refused write shows as a
    // nonzero exit code with its message on standard error.
    shell.start(QStringLiteral("sqlite3"),
                {QStringLiteral("-bail"), m_path,
                 QStringLiteral("INSERT INTO Checks (CheckID, Payee, Amount) VALUES (101, 'Whole', 25), "
                                "(102, 'Decimal', 25.5), (103, 'Text', '1,234.56'), (104, 'Dollar sign', ' $7 '), "
                                "(105, 'Long decimal', 0.123456);"
                                "UPDATE Checks SET Payee = 'Renamed' WHERE CheckID = 1;"
                                "INSERT INTO Checks (CheckID, Payee, Amount) VALUES (106, 'Changed', 1);"
                                "UPDATE Checks SET Amount = Amount * 3 WHERE CheckID = 106;"
                                "INSERT INTO Checks_Deleted SELECT * FROM Checks WHERE CheckID = 1;"
                                "SELECT Amount FROM Checks WHERE CheckID = 1;")});
    // Waits up to 30 seconds for the shell to finish.
    ASSERT_TRUE(shell.waitForFinished(30000));
    EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
    EXPECT_EQ(shell.readAllStandardOutput().trimmed(), QByteArray("12.3456")); // the tool reads dollars too

    m_db.openFile(m_path, test::TestEnv::password());
    // The file itself turns text into amounts: '1,234.56' becomes 1234.56 and ' $7 ' becomes 7. It
    // keeps four places, so 0.123456 becomes 0.1235. Case 106 shows an update computing on the
    // stored dollars: 1 * 3 = 3.
    const struct {
        qint64 id;
        const char* amount;
    } cases[] = {{1, "12.3456"}, {101, "25"}, {102, "25.5"}, {103, "1234.56"}, {104, "7"}, {105, "0.1235"}, {106, "3"}};
    for (const auto& c : cases)
        EXPECT_EQ(
            Money::fromVariant(m_db.scalar(QStringLiteral("select Amount from Checks where CheckID = ?"), {c.id})),
            Money::parse(QString::fromLatin1(c.amount)))
            << c.id;
    // The shell's copy into Checks_Deleted keeps the program's 12.3456 unchanged.
    EXPECT_EQ(Money::fromVariant(m_db.scalar(QStringLiteral("select Amount from Checks_Deleted where CheckID = 1"))),
              Money::parse(QStringLiteral("12.3456")));
    // No trigger, default or view calls a function only the program has.
    EXPECT_EQ(m_db.scalar(QStringLiteral("select count(*) from sqlite_master where instr(sql, 'vl_') > 0")).toInt(), 0);
}

// A file of schema 7 kept whole ten-thousandths; opened, its amounts are dollars, each the same amount.
TEST_F(SchemaTest, AmountsKeptInTenThousandthsBecomeDollars)
{
    // Three drafts give the three amounts below a row each.
    test::insertDraft(m_db, 1, {}, {});
    test::insertDraft(m_db, 2, {}, {});
    test::insertDraft(m_db, 3, {}, {});
    // In the engine's own SQL, as that schema's program wrote them.
    QString script;
    // Each table's two normalize triggers are dropped before the raw values are written. The check
    // at the end wants all six back after the reopen.
    for (const char* table : {"Checks", "Checks_Deleted", "TChecks"})
        script += QStringLiteral("DROP TRIGGER \"%1_normalize_insert\"; DROP TRIGGER \"%1_normalize_update\";\n")
                      .arg(QString::fromLatin1(table));
    // Values are in ten-thousandths: 255000 / 10000 = 25.5, 1234 / 10000 = 0.1234, and the last
    // gives 99999999999999.75 for draft 3, the ELSE branch.
    script += QStringLiteral("UPDATE Checks SET Amount = CASE CheckID WHEN 1 THEN 255000 WHEN 2 THEN 1234 ELSE "
                             "999999999999997500 END;\n"
                             "INSERT INTO Checks_Deleted SELECT * FROM Checks WHERE CheckID = 2;\n"
                             "UPDATE DbInfo SET Value = '7' WHERE Name = 'SchemaVersion';\n");
    m_db.executeScript(script);
    m_db.close();

    m_db.openFile(m_path, test::TestEnv::password());
    EXPECT_EQ(Schema::storedVersion(m_db), Schema::kVersion);
    const std::pair<qint64, const char*> cases[] = {{1, "25.5"}, {2, "0.1234"}, {3, "99999999999999.75"}};
    for (const auto& [id, amount] : cases)
        EXPECT_EQ(Money::fromVariant(m_db.scalar(QStringLiteral("select Amount from Checks where CheckID = ?"), {id})),
                  Money::parse(QString::fromLatin1(amount)))
            << id;
    // Draft 2 was copied into Checks_Deleted, so that table's amount must be converted too:
    // 0.1234.
    EXPECT_EQ(Money::fromVariant(m_db.scalar(QStringLiteral("select Amount from Checks_Deleted"))),
              Money::parse(QStringLiteral("0.1234")));
    // The triggers are back, in plain SQL.
    EXPECT_EQ(m_db.scalar(QStringLiteral("select count(*) from sqlite_master where type = 'trigger' and name like "
                                         "'%normalize%' and tbl_name in ('Checks', 'Checks_Deleted', 'TChecks') and "
                                         "instr(sql, 'vl_') = 0"))
                  .toInt(),
              6);
}

// Turns the test's file into one of schema 4, whose amounts were doubles of dollars in a column of numeric
// affinity, and writes the given amounts there as such a file held them.
void makeSchema4(Connection& db, const QList<std::pair<qint64, QVariant>>& checks)
{
    // Recreates each table from its own CREATE statement with MONEY BLOB changed to MONEY. The
    // engine gives MONEY numeric affinity, while a type containing BLOB has blob affinity. The
    // renamed old table is dropped, so none of its rows are carried over.
    for (const char* table : {"Checks", "Checks_Deleted", "TChecks"}) {
        const QString name = QString::fromLatin1(table);
        QString create =
            db.scalar(QStringLiteral("select sql from sqlite_master where type = 'table' and name = ?"), {name})
                .toString();
        create.replace(QLatin1String("MONEY BLOB"), QLatin1String("MONEY"));
        db.executeScript(QStringLiteral("ALTER TABLE \"%1\" RENAME TO \"%1_units\";\n%2;\nDROP TABLE \"%1_units\";")
                             .arg(name, create));
    }
    // Rows go in through a Statement on the session, in the engine's own SQL, so each QVariant is
    // bound as it stands.
    Statement insert(db.session(), QStringLiteral("INSERT INTO Checks (CheckID, Payee, Amount) VALUES (?, 'P', ?)"));
    for (const auto& [id, amount] : checks)
        insert.run({id, amount});
    // Checks_Deleted and TChecks each get one row, 12.345 and 0.00015. The test checks them after
    // migration.
    Statement(db.session(), QStringLiteral("INSERT INTO Checks_Deleted (CheckID, Amount) VALUES (7, 12.345)")).run();
    Statement(db.session(), QStringLiteral("INSERT INTO TChecks (CheckID, Amount, JobID) VALUES (7, 0.00015, 'j')"))
        .run();
    // Recording schema 4 is what makes the next open run the conversion of amounts.
    db.execute(QStringLiteral("update DbInfo set Value = '4' where Name = 'SchemaVersion'"));
}

TEST_F(SchemaTest, AmountsKeptAsDollarsOpenAsExactAmounts)
{
    const struct {
        qint64 id;
        QVariant stored;
        // Amounts keep four decimal places with halves rounded away from zero. That is why 0.00015
        // reads 0.0002 and -0.00005 reads -0.0001.
        const char* expected; // empty: Null
    } cases[] = {
        {1, 0.1, "0.1"},
        {2, 12.345, "12.345"},
        {3, 0.00015, "0.0002"}, // the double nearest 0.00015 lies just below it; the amount meant does not
        {4, 1234567.891, "1234567.891"},
        {5, 99999999999999.75, "99999999999999.75"},
        {6, -0.00005, "-0.0001"},
        {8, 5.0, "5"}, // numeric affinity kept it as the whole number 5: still dollars
        {9, QVariant(), ""},
        {10, QStringLiteral("12.5"), "12.5"},
    };
    QList<std::pair<qint64, QVariant>> rows;
    for (const auto& c : cases)
        rows.append({c.id, c.stored});
    makeSchema4(m_db, rows);
    // Read in the engine's own SQL, where a column is what the file holds.
    const auto storedType = [](const DatabasePtr& db, const QString& where) {
        Statement st(db, QStringLiteral("SELECT group_concat(DISTINCT typeof(Amount)) FROM Checks WHERE ") + where);
        return st.step() ? st.value(0).toString() : QString();
    };
    // Checks the premise of case 8 before migrating: the raw file must really hold an integer
    // there.
    ASSERT_EQ(storedType(m_db.session(), QStringLiteral("CheckID = 8")), QStringLiteral("integer"));
    m_db.close();

    Connection c;
    c.openFile(m_path, test::TestEnv::password());
    EXPECT_EQ(Schema::storedVersion(c), Schema::kVersion);
    for (const auto& k : cases) {
        const QVariant read = c.scalar(QStringLiteral("select Amount from Checks where CheckID = ?"), {k.id});
        // An empty expected string means the stored null must stay null.
        if (*k.expected == 0) {
            EXPECT_TRUE(read.isNull()) << k.id;
            continue;
        }
        // Each migrated amount reads back as a Money inside the QVariant, not as a double or text.
        EXPECT_EQ(read.metaType(), QMetaType::fromType<Money>()) << k.id;
        EXPECT_EQ(read.value<Money>(), *Money::parse(QString::fromLatin1(k.expected))) << k.id;
    }
    EXPECT_EQ(Money::fromVariant(c.scalar(QStringLiteral("select Amount from Checks_Deleted"))),
              Money::parse(QStringLiteral("12.345")));
    EXPECT_EQ(Money::fromVariant(c.scalar(QStringLiteral("select Amount from TChecks"))),
              Money::parse(QStringLiteral("0.0002")));
    // Numbers of dollars, as any tool reads them.
    for (const QString& type : storedType(c.session(), QStringLiteral("Amount IS NOT NULL")).split(u','))
        EXPECT_TRUE(type == QLatin1String("integer") || type == QLatin1String("real")) << type.toStdString();
    // The rebuilt tables keep their indexes and triggers.
    EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from sqlite_master where name in ('Checks_Payee', "
                                      "'Checks_leave_import_run', 'Checks_normalize_insert', "
                                      "'Checks_Deleted_normalize_update', 'TChecks_JobID')"))
                  .toInt(),
              5);
    // The later steps ran too: the deposit tables are there.
    EXPECT_EQ(c.objectType(QStringLiteral("DepositProfiles")), QStringLiteral("table"));
    EXPECT_EQ(c.objectType(QStringLiteral("DepositedDrafts")), QStringLiteral("table"));
    // A double written after migration is rounded in the same way: 0.00015 reads 0.0002.
    c.execute(QStringLiteral("insert into Checks (CheckID, Amount) values (11, ?)"), {0.00015});
    EXPECT_EQ(Money::fromVariant(c.scalar(QStringLiteral("select Amount from Checks where CheckID = 11"))),
              Money::parse(QStringLiteral("0.0002")));
}

TEST_F(SchemaTest, AFailedAmountConversionLeavesTheFileAsItWas)
{
    makeSchema4(m_db, {{1, 0.1}, {2, 1e300}}); // no amount: beyond what the program holds
    m_db.close();
    Connection c;
    // Opening fails with some engine error, and the Connection stays closed.
    EXPECT_NE(test::engineErrorOf([&] { c.openFile(m_path, test::TestEnv::password()); }), 0);
    EXPECT_FALSE(c.isOpen());

    // A raw Session and Statements show the file untouched: the version is still 4, row 1 still
    // holds the real 0.1, and Amount is still declared MONEY.
    const auto raw = Session::open(m_path, test::TestEnv::password());
    Statement version(raw, QStringLiteral("SELECT Value FROM DbInfo WHERE Name = 'SchemaVersion'"));
    ASSERT_TRUE(version.step());
    EXPECT_EQ(version.value(0).toString(), QStringLiteral("4"));
    Statement amount(raw, QStringLiteral("SELECT typeof(Amount), Amount + 0 FROM Checks WHERE CheckID = 1"));
    ASSERT_TRUE(amount.step());
    EXPECT_EQ(amount.value(0).toString(), QStringLiteral("real"));
    EXPECT_DOUBLE_EQ(amount.value(1).toDouble(), 0.1);
    Statement type(raw, QStringLiteral("SELECT type FROM pragma_table_info('Checks') WHERE name = 'Amount'"));
    ASSERT_TRUE(type.step());
    EXPECT_EQ(type.value(0).toString(), QStringLiteral("MONEY"));
}

TEST_F(SchemaTest, MigrationStepsRunInOrderAndAllOrNothing)
{
    // The shared helper checks the order of the steps and that a failing step leaves nothing
    // behind.
    test::expectMigrationsInOrderWholeOrNotAtAll(m_db);
}

TEST_F(SchemaTest, CreationLeavesAWholeDatabaseOrNothing)
{
    NewDatabaseOptions options;
    options.databasePassword = test::TestEnv::password();
    QDir dir(m_env.root());
    // Lists every name, hidden ones included, so a journal or staging file left behind would
    // change the list.
    const auto entries = [&] { return dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); };
    const QStringList before = entries();

    // A name the engine cannot keep a journal beside.
    const QString longName = m_env.file(QString(251, u'a') + QStringLiteral(".mdb"));
    // 251 characters plus .mdb make 255, the usual limit for one name, so appending -journal would
    // go past it.
    EXPECT_EQ(test::engineErrorOf([&] { Schema::createDatabase(longName, options); }), dberr::General);
    // A failure halfway through the build.
    NewDatabaseOptions tooBig = options;
    // A dbVersion one byte over Session::kMaxValueBytes makes the build fail partway, after
    // writing has started.
    tooBig.dbVersion = QString(Session::kMaxValueBytes + 1, u'v');
    EXPECT_EQ(test::engineErrorOf([&] { Schema::createDatabase(m_env.file(QStringLiteral("big.mdb")), tooBig); }),
              dberr::General);
    // Neither failure may leave a file, a journal or a staging name in the directory.
    EXPECT_EQ(entries(), before);

    // An existing file is never replaced.
    const QByteArray original = [&] {
        QFile f(m_path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    m_db.close();
    // Creating over an existing path fails with General. The bytes and the directory listing stay
    // as before.
    EXPECT_EQ(test::engineErrorOf([&] { Schema::createDatabase(m_path, options); }), dberr::General);
    QFile f(m_path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), original);
    EXPECT_EQ(entries(), before);
}

TEST_F(SchemaTest, StagingLeftByDeadProcessesGoesAtTheNextBackupOrCreation)
{
    // A process that has ended, and one that runs (the one that started this test).
    const pid_t child = ::fork();
    // The child exits at once, and waitpid reaps it, so its pid names no running process.
    if (child == 0)
        ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    const QString dead = QString::number(child);
    // The parent of this process is still running, so its pid stands for live staging.
    const QString live = QString::number(::getppid());

    QDir dir(m_env.root());
    ASSERT_TRUE(dir.mkpath(QStringLiteral("out")));
    dir.cd(QStringLiteral("out"));
    const auto touch = [&](const QString& name) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("left over");
    };
    // Names ending in a dead pid after .partial- or .vellora-new- must go, journals and a -raw.mdb
    // included.
    const QStringList gone{QStringLiteral("VL50.mdb.partial-") + dead,
                           QStringLiteral("VL50.mdb.partial-") + dead + QStringLiteral("-journal"),
                           QStringLiteral(".vellora-new-") + dead + QStringLiteral("-Ab12Cd"),
                           QStringLiteral(".vellora-new-") + dead + QStringLiteral("-Ab12Cd-journal"),
                           QStringLiteral(".vellora-new-") + dead + QStringLiteral("-raw.mdb")};
    // Kept: names with a live pid, names with no pid where one belongs, and a name with text after
    // the dead pid.
    const QStringList kept{QStringLiteral("other.mdb.partial-") + live,
                           QStringLiteral(".vellora-new-") + live + QStringLiteral("-Zz9"),
                           QStringLiteral("notes.partial-draft"), QStringLiteral(".vellora-new-Ab12Cd"),
                           QStringLiteral("VL50.mdb.partial-") + dead + QStringLiteral(".txt")};
    const auto entries = [&] {
        QStringList names = dir.entryList(QDir::Files | QDir::Hidden);
        names.sort();
        return names;
    };
    const auto sorted = [](QStringList names) {
        names.sort();
        return names;
    };

    for (const QString& name : gone + kept)
        touch(name);
    m_db.close();
    // The backup sweeps the dead process's staging and leaves only the kept names plus copy.mdb.
    maintenance::backupDatabase(m_path, dir.filePath(QStringLiteral("copy.mdb")), false);
    EXPECT_EQ(entries(), sorted(kept + QStringList{QStringLiteral("copy.mdb")}));

    // The staging names are made again to show that createDatabase sweeps them as well.
    for (const QString& name : gone)
        touch(name);
    NewDatabaseOptions options;
    options.databasePassword = test::TestEnv::password();
    Schema::createDatabase(dir.filePath(QStringLiteral("new.mdb")), options);
    EXPECT_EQ(entries(), sorted(kept + QStringList{QStringLiteral("copy.mdb"), QStringLiteral("new.mdb")}));
}

TEST_F(SchemaTest, ABackupOntoAFullDiskLeavesNothingAndSaysSo)
{
    m_db.close();
    // A 16 KiB file system. The test is skipped where none can be made.
    const test::SmallDisk disk(m_env.file(QStringLiteral("full")), 16 * 1024);
    if (!disk.ok())
        GTEST_SKIP() << "no small file system to fill: " << disk.why().toStdString();
    // The source must be larger than the disk, so the copy cannot fit.
    ASSERT_GT(QFileInfo(m_path).size(), 16 * 1024);
    const QString dest = disk.path() + QStringLiteral("/VL50.mdb");
    try {
        maintenance::backupDatabase(m_path, dest, false);
        FAIL() << "a backup larger than the disk was made";
    } catch (const DbError& e) {
        // The error is DiskFull, and its description carries the system's own message.
        EXPECT_EQ(e.number(), dberr::DiskFull);
        EXPECT_TRUE(e.description().contains(QStringLiteral("No space left on device")))
            << e.description().toStdString();
    }
    // Nothing may remain on the small disk: no partial copy and no staging file.
    EXPECT_TRUE(QDir(disk.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty())
        << QDir(disk.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(u' ').toStdString();
}

TEST_F(SchemaTest, OnlyAWholeDatabaseWithItsPasswordIsComplete)
{
    EXPECT_TRUE(isCompleteDatabase(m_path, test::TestEnv::password()));
    QString why;
    // A wrong password makes the file incomplete and fills why.
    EXPECT_FALSE(isCompleteDatabase(m_path, QStringLiteral("wrong"), &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_FALSE(isCompleteDatabase(m_env.file(QStringLiteral("none.mdb")), test::TestEnv::password()));

    // What a creation that stopped after the password used to leave behind.
    const QString partial = m_env.file(QStringLiteral("partial.mdb"));
    {
        // openPrivate creates the file. The block ends the session before the checks, leaving
        // DbInfo holding only the password hash.
        auto db = Session::openPrivate(partial);
        db->executeScript(QStringLiteral("CREATE TABLE DbInfo (Name TEXT PRIMARY KEY, Value TEXT)"));
        Statement(db, QStringLiteral("INSERT INTO DbInfo (Name, Value) VALUES ('PasswordHash', ?)"))
            .run({PasswordHash::hash(test::TestEnv::password())});
    }
    EXPECT_FALSE(isCompleteDatabase(partial, test::TestEnv::password(), &why));
    EXPECT_TRUE(why.contains(QStringLiteral("not a complete Vellora database"))) << why.toStdString();
    Connection c;
    // Opening such a file is refused as UnrecognizedFormat rather than accepted as a database.
    EXPECT_EQ(test::engineErrorOf([&] { c.openFile(partial, test::TestEnv::password()); }), dberr::UnrecognizedFormat);
}

// A field stops at its column's declared length; other kinds and unlimited text have none.
TEST(SchemaColumns, TextLengthsOfTheDraftsColumns)
{
    const struct {
        const char* column;
        int length;
    } cases[] = {{"Payee", 100}, {"payee", 100}, {"CompanyName", 100}, {"State", 3}, {"RoutingNumber", 20},
                 {"Notes", 0},   {"Amount", 0},  {"CheckNumber", 0},   {"Date", 0},  {"NoSuchColumn", 0}};
    // The lookup ignores case, so payee gives 100 like Payee. Columns that are not text, unlimited
    // text and unknown names all give 0.
    for (const auto& c : cases)
        EXPECT_EQ(Schema::checksTextLength(QString::fromLatin1(c.column)), c.length) << c.column;
    EXPECT_EQ(Schema::systemTextLength(QStringLiteral("DefaultPayee")), 100);
    EXPECT_EQ(Schema::systemTextLength(QStringLiteral("Password")), 0);
    // systemTextLength knows only the settings' columns, so a drafts column gives 0 there.
    EXPECT_EQ(Schema::systemTextLength(QStringLiteral("Payee")), 0) << "a column of the drafts, not the settings";
}

} // namespace
