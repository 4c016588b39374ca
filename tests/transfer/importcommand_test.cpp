/*
 * Tests the import command line against the fixture's database: each run prepends "import",
 * appends the database and the admin user, captures standard error and returns the exit code,
 * optionally collecting standard output. The tests check 0 for a whole import or undo, 1 for a
 * refused, cancelled or partial run, and 2 for wrong use of the options. SetUp supplies the admin
 * password through the environment, and the account is cleared in SetUp, TearDown and between runs
 * within a test. Imports are driven by column lists or saved maps, repeats of the same content are
 * refused without --again, and runs are taken back by number with --undo.
 */
#include "app/commandline.h"
#include "commandrun.h"
#include "common/startupvalues.h"
#include "importfixture.h"
#include "security/userlog.h"
#include "security/usersession.h"
#include "transfer/importmapstore.h"

using namespace vellora;

namespace {

// A spreadsheet's CSV: a header, quoted fields with commas and doubled quotes, one notes field over two lines.
const QByteArray kSpreadsheet = "\xEF\xBB\xBF"
                                "Company,Payee,Amount,Notes\r\n"
                                "\"Hartwell Supply, Inc\",\"Bob \"\"Ace\"\" Smith\",250.75,\"two\r\nlines\"\r\n"
                                "Ostrander Farms,Ann Lee,99,\r\n";

class ImportCommandTest : public test::ImportTest {
protected:
    void SetUp() override
    {
        // Runs the base fixture's setup first, which provides m_db, m_path, writeFile, value and
        // count used below.
        ImportTest::SetUp();
        m_env.account().clear();
        // The command reads the password from this variable, so no run waits on a prompt; TearDown
        // unsets it so later tests don't inherit it.
        qputenv("VELLORA_PASSWORD", "admin-pass");
    }
    void TearDown() override
    {
        qunsetenv("VELLORA_PASSWORD");
        m_env.account().clear();
    }
    // What the command said on standard error.
    QString errors() const { return m_errors; }
    // args is taken by value, so the caller's list is left as it was while "import" and the
    // database options are added.
    int run(QStringList args, QString* output = nullptr)
    {
        args.prepend(QStringLiteral("import"));
        args << QStringLiteral("--db") << m_path << QStringLiteral("--user") << QStringLiteral("admin");
        // Capture starts just before the command and is read back right after, so m_errors holds
        // only the latest run's standard error.
        testing::internal::CaptureStderr();
        const int code = test::runCommand(addTransferCommands, args, output);
        m_errors = QString::fromStdString(testing::internal::GetCapturedStderr());
        return code;
    }
    QString m_errors;
    // LogAction is bound as a parameter, not pasted into the SQL.
    qint64 logEntries(const char* action)
    {
        return m_db
            .scalar(QStringLiteral("select count(*) from UserLogs where LogAction = ?"), {QString::fromLatin1(action)})
            .toLongLong();
    }
};

TEST_F(ImportCommandTest, ImportsASpreadsheetFileByColumns)
{
    const QString file = writeFile(kSpreadsheet);
    QString out;
    // Targets are given by file column position: the empty third entry leaves Amount unimported,
    // "payee" in lower case still lands in Payee, and --skip-header drops the header row.
    ASSERT_EQ(run({file, QStringLiteral("--columns"), QStringLiteral("CompanyName,payee,,Notes"),
                   QStringLiteral("--skip-header")},
                  &out),
              0);
    // Two records from three data lines, because the quoted notes field spans two lines; the
    // message names the undo command with the run number.
    EXPECT_EQ(out, QStringLiteral("Data imported successfully.\n2 records imported.\nImport run 1 (vellora import "
                                  "--undo 1 takes it back).\n"));
    EXPECT_EQ(value(1001, QStringLiteral("CompanyName")).toString(), QStringLiteral("Hartwell Supply, Inc"));
    EXPECT_EQ(value(1001, QStringLiteral("Payee")).toString(), QStringLiteral("Bob \"Ace\" Smith"));
    EXPECT_DOUBLE_EQ(value(1001, QStringLiteral("Amount")).toDouble(), 0); // its column was left out
    // The line break inside the quoted field is kept as CR LF.
    EXPECT_EQ(value(1001, QStringLiteral("Notes")).toString(), QStringLiteral("two\r\nlines"));
    EXPECT_EQ(value(1002, QStringLiteral("Payee")).toString(), QStringLiteral("Ann Lee"));
    EXPECT_EQ(value(1002, QStringLiteral("EnteredBy")).toString(), QStringLiteral("1"));
    // The sign-in is logged; the import itself writes no entries.
    EXPECT_EQ(logEntries("LOGIN"), 1);
    EXPECT_EQ(m_db.scalar(QStringLiteral("select count(*) from UserLogs where LogAction <> 'LOGIN'")).toInt(), 0);
}

TEST_F(ImportCommandTest, TheSameContentAgainIsRefusedUnlessAgainIsGiven)
{
    const QString file = writeFile(kSpreadsheet);
    const QStringList args{file, QStringLiteral("--columns"), QStringLiteral("CompanyName,Payee"),
                           QStringLiteral("--skip-header")};
    // The second identical run is refused with exit 1 and nothing imported; the message dates the
    // earlier run by the test clock in MM/dd/yyyy form.
    ASSERT_EQ(run(args), 0);
    EXPECT_EQ(run(args), 1);
    EXPECT_TRUE(errors().contains(
        QStringLiteral("drafts.csv was imported on %1 as run 1 (2 drafts). Nothing was imported: give --again "
                       "to import it again.")
            .arg(m_env.clock().now().toString(QStringLiteral("MM/dd/yyyy")))))
        << errors().toStdString();
    // Still two drafts after the refusal; --again then adds the same two rows for four.
    EXPECT_EQ(m_db.scalar(QStringLiteral("select count(*) from Checks")).toInt(), 2);
    ASSERT_EQ(run(args + QStringList{QStringLiteral("--again")}), 0);
    EXPECT_EQ(m_db.scalar(QStringLiteral("select count(*) from Checks")).toInt(), 4);
}

TEST_F(ImportCommandTest, ImportsThroughASavedMapOrRefusesOneThatDoesNotMatch)
{
    const QString file = writeFile(kSpreadsheet);
    // fromNames makes one entry per file column; only columns 0 and 2 get targets, so Payee and
    // Notes are not imported and Payee reads back as null.
    ImportMap map = ImportMap::fromNames(
        {QStringLiteral("Company"), QStringLiteral("Payee"), QStringLiteral("Amount"), QStringLiteral("Notes")});
    map.setTarget(0, QStringLiteral("CompanyName"));
    map.setTarget(2, QStringLiteral("Amount"));
    ASSERT_EQ(ImportMapStore(m_db).save(QStringLiteral("Spreadsheet"), map), ImportMapStore::Saved::Done);
    // A map of three columns cannot match the four-column file, which the first run below shows.
    ASSERT_EQ(ImportMapStore(m_db).save(QStringLiteral("Three"), ImportMap::fromNames({"a", "b", "c"})),
              ImportMapStore::Saved::Done);

    EXPECT_EQ(run({file, QStringLiteral("--map"), QStringLiteral("Three")}), 1);
    EXPECT_TRUE(errors().contains(QStringLiteral("The import file and the mapping you selected does not match.")))
        << errors().toStdString();
    // The mismatched map imported nothing.
    EXPECT_EQ(count(), 0);
    m_env.account().clear();

    // Through the saved map, the file's third column, 250.75, goes to Amount.
    ASSERT_EQ(run({file, QStringLiteral("--map"), QStringLiteral("Spreadsheet"), QStringLiteral("--skip-header")}), 0);
    EXPECT_DOUBLE_EQ(value(1001, QStringLiteral("Amount")).toDouble(), 250.75);
    EXPECT_TRUE(value(1001, QStringLiteral("Payee")).isNull());
    m_env.account().clear();

    // A misspelled map name is refused and the count stays at the two drafts from the previous
    // run.
    EXPECT_EQ(run({file, QStringLiteral("--map"), QStringLiteral("Spreadsheat")}), 1);
    EXPECT_TRUE(errors().contains(QStringLiteral("There is no saved map named \"Spreadsheat\".")))
        << errors().toStdString();
    EXPECT_EQ(count(), 2);
    m_env.account().clear();

    // A saved target the drafts have no column for is named, and the run says it was not whole.
    map.setTarget(3, QStringLiteral("Remarks"));
    ASSERT_EQ(ImportMapStore(m_db).save(QStringLiteral("Old"), map), ImportMapStore::Saved::Done);
    QString out;
    // The same file once more, on purpose.
    EXPECT_EQ(run({file, QStringLiteral("--map"), QStringLiteral("Old"), QStringLiteral("--skip-header"),
                   QStringLiteral("--again")},
                  &out),
              1);
    EXPECT_EQ(out, QStringLiteral("Data imported successfully.\n2 records imported.\n"
                                  "Not imported, as the drafts have no such column: Remarks (column 4).\nImport run 2 "
                                  "(vellora import --undo 2 takes it back).\n"));
    EXPECT_EQ(count(), 4);
}

TEST_F(ImportCommandTest, AnEmptyQualifierReadsFieldsAsTheyStand)
{
    // Lines end in CR alone; with an empty qualifier the quotes stay part of the values, and the
    // unquoted Ann reads as Ann.
    const QString file = writeFile("\"Hartwell\",\"Bob\"\r\"Ostrander\",Ann\r");
    QString out;
    ASSERT_EQ(run({file, QStringLiteral("--columns"), QStringLiteral("CompanyName,Payee"),
                   QStringLiteral("--qualifier"), QString()},
                  &out),
              0)
        << errors().toStdString();
    EXPECT_EQ(out, QStringLiteral("Data imported successfully.\n2 records imported.\nImport run 1 (vellora import "
                                  "--undo 1 takes it back).\n"));
    EXPECT_EQ(value(1001, QStringLiteral("CompanyName")).toString(), QStringLiteral("\"Hartwell\""));
    EXPECT_EQ(value(1002, QStringLiteral("Payee")).toString(), QStringLiteral("Ann"));
}

TEST_F(ImportCommandTest, TooLongValuesFollowTheOption)
{
    // The second line is 101 characters, too long for CompanyName as the messages below show; no
    // header, so rows count from 1.
    const QString file = writeFile("Short Co\n" + QByteArray(101, 'L') + "\nLast Co\n");
    const QStringList base{file, QStringLiteral("--columns"), QStringLiteral("CompanyName")};

    // Without the option the run is cancelled and the table left as it was.
    EXPECT_EQ(run(base), 1);
    EXPECT_TRUE(errors().contains(QStringLiteral("The information in the field mapped to COMPANYNAME in Row 2 is "
                                                 "larger than the data allows.")))
        << errors().toStdString();
    EXPECT_TRUE(errors().contains(QStringLiteral("The import was cancelled. No records were imported.")));
    EXPECT_EQ(count(), 0);
    m_env.account().clear();

    // Not all of the file was imported: the exit code says so and the message names what was left out.
    QString out;
    // No --again is needed, since the cancelled run did not count as an import of this content;
    // skipping row 2 imports the other two but exits 1.
    EXPECT_EQ(run(base + QStringList{QStringLiteral("--on-too-long"), QStringLiteral("skip-record")}, &out), 1);
    EXPECT_EQ(out, QStringLiteral("Data imported successfully.\n2 records imported.\n1 record skipped, in row "
                                  "2.\nImport run 1 (vellora import --undo 1 takes it back).\n"));
    EXPECT_EQ(count(), 2);
    m_env.account().clear();

    // skip-field keeps row 2 without its CompanyName, giving three records; --again is needed
    // because the previous run did import this content, and the total becomes 2 + 3 = 5.
    EXPECT_EQ(run(base + QStringList{QStringLiteral("--on-too-long"), QStringLiteral("skip-field"),
                                     QStringLiteral("--again")},
                  &out),
              1);
    EXPECT_EQ(out, QStringLiteral("Data imported successfully.\n3 records imported.\n"
                                  "1 value left out: row 2 CompanyName (too long).\nImport run 2 (vellora import "
                                  "--undo 2 takes it back).\n"));
    EXPECT_EQ(count(), 5);
    m_env.account().clear();

    // A value that is no number is named too, and the run fails.
    const QString amounts = writeFile("Acme,12.50 USD\nZenith,7\n", QStringLiteral("amounts.csv"));
    EXPECT_EQ(run({amounts, QStringLiteral("--columns"), QStringLiteral("CompanyName,Amount")}, &out), 1);
    EXPECT_EQ(
        out,
        QStringLiteral(
            "Data imported successfully.\n2 records imported.\n"
            "1 value left out: row 1 Amount (not a number).\nImport run 3 (vellora import --undo 3 takes it back).\n"));
}

TEST_F(ImportCommandTest, UndoTakesARunBackUnlessADraftWasPrintedSince)
{
    // The second run brings one draft in printed already; the first run's drafts sit between others.
    m_db.execute(QStringLiteral("insert into Checks (CheckID, CompanyName) values (1000, 'Before')"));
    const QString first = writeFile("A,x\nB,x\nC,x\n");
    const QString second = writeFile("D,True\nE,False\n", QStringLiteral("second.csv"));
    ASSERT_EQ(run({first, QStringLiteral("--columns"), QStringLiteral("CompanyName")}), 0);
    m_env.account().clear();
    // The second file's Printed values come in as True for D and False for E.
    ASSERT_EQ(run({second, QStringLiteral("--columns"), QStringLiteral("CompanyName,Printed")}), 0);
    m_env.account().clear();
    EXPECT_EQ(count(), 6);

    // A draft printed since the import holds the whole run back, and says which.
    m_db.execute(QStringLiteral("update Checks set Printed = TRUE where CheckID in (1002, 1003)"));
    EXPECT_EQ(run({QStringLiteral("--undo"), QStringLiteral("1")}), 1);
    EXPECT_TRUE(
        errors().contains(QStringLiteral("Import run 1 was not undone: drafts printed since the import: 1002, 1003.")))
        << errors().toStdString();
    EXPECT_EQ(count(), 6);
    m_env.account().clear();

    // One printed when it came in was not printed since.
    QString out;
    // D was printed when it came in, so run 2 is undone; both drafts move to Checks_Deleted and
    // each leaves a DELETE entry in UserLogs.
    EXPECT_EQ(run({QStringLiteral("--undo"), QStringLiteral("2")}, &out), 0) << errors().toStdString();
    EXPECT_EQ(out, QStringLiteral("Import run 2 undone: 2 drafts removed.\n"));
    EXPECT_EQ(count(), 4);
    EXPECT_EQ(m_db.scalar(QStringLiteral("select group_concat(CompanyName) from (select CompanyName from "
                                         "Checks_Deleted order by CheckID)"))
                  .toString(),
              QStringLiteral("D,E"));
    EXPECT_EQ(logEntries("DELETE"), 2);
    m_env.account().clear();

    // With Printed cleared, run 1 can be undone, leaving only draft 1000.
    m_db.execute(QStringLiteral("update Checks set Printed = FALSE"));
    EXPECT_EQ(run({QStringLiteral("--undo"), QStringLiteral("1")}, &out), 0) << errors().toStdString();
    EXPECT_EQ(out, QStringLiteral("Import run 1 undone: 3 drafts removed.\n"));
    EXPECT_EQ(m_db.scalar(QStringLiteral("select group_concat(CheckID) from Checks")).toString(),
              QStringLiteral("1000"));
    m_env.account().clear();

    // A run undone already and an unknown run number each exit 1 with their own message.
    EXPECT_EQ(run({QStringLiteral("--undo"), QStringLiteral("1")}), 1);
    EXPECT_TRUE(errors().contains(QStringLiteral("Import run 1 was undone already."))) << errors().toStdString();
    m_env.account().clear();
    EXPECT_EQ(run({QStringLiteral("--undo"), QStringLiteral("9")}), 1);
    EXPECT_TRUE(errors().contains(QStringLiteral("There is no import run 9."))) << errors().toStdString();
    m_env.account().clear();

    // A number given again to a new draft belongs to no run.
    ASSERT_EQ(run({first, QStringLiteral("--columns"), QStringLiteral("CompanyName")}), 0);
    // All three rows in ImportedDrafts belong to the new run 3, so the undone runs left no rows
    // there.
    EXPECT_EQ(m_db.scalar(QStringLiteral("select count(*) from ImportedDrafts where RunID = 3")).toInt(), 3);
    EXPECT_EQ(m_db.scalar(QStringLiteral("select count(*) from ImportedDrafts")).toInt(), 3);
}

TEST_F(ImportCommandTest, RefusesWrongUseAndMissingRight)
{
    const QString file = writeFile("a\n");
    // Each list is refused as wrong use with exit 2: no --columns or --map, CheckID as a target,
    // an unknown column, a delimiter of ";", and --columns together with --map.
    for (const QStringList& args :
         {QStringList{file}, QStringList{file, QStringLiteral("--columns"), QStringLiteral("CheckID")},
          QStringList{file, QStringLiteral("--columns"), QStringLiteral("Nonsense")},
          QStringList{file, QStringLiteral("--columns"), QStringLiteral("Payee"), QStringLiteral("--delimiter"),
                      QStringLiteral(";")},
          QStringList{file, QStringLiteral("--columns"), QStringLiteral("Payee"), QStringLiteral("--map"),
                      QStringLiteral("m")}})
        EXPECT_EQ(run(args), 2) << args.join(u' ').toStdString();

    // Without the FileImport right the same import is refused with exit 1 and no drafts are added.
    m_db.execute(QStringLiteral("update Users set FileImport = 0 where UserName = 'admin'"));
    EXPECT_EQ(run({file, QStringLiteral("--columns"), QStringLiteral("Payee")}), 1);
    EXPECT_EQ(count(), 0);
}

} // namespace
