#include "app/commandline.h"
#include "commandrun.h"
#include "data/sharedconnection.h"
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
        ImportTest::SetUp();
        ResetUserLogMemory();
        userSession().clear();
        qputenv("VELLORA_PASSWORD", "admin-pass");
    }
    void TearDown() override
    {
        qunsetenv("VELLORA_PASSWORD");
        userSession().clear();
    }
    // What the command said on standard error.
    QString errors() const { return m_errors; }
    int run(QStringList args, QString* output = nullptr)
    {
        args.prepend(QStringLiteral("import"));
        args << QStringLiteral("--db") << m_path << QStringLiteral("--user") << QStringLiteral("admin");
        testing::internal::CaptureStderr();
        const int code = test::runCommand(addTransferCommands, args, output);
        m_errors = QString::fromStdString(testing::internal::GetCapturedStderr());
        return code;
    }
    QString m_errors;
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
    ASSERT_EQ(run({file, QStringLiteral("--columns"), QStringLiteral("CompanyName,payee,,Notes"),
                   QStringLiteral("--skip-header")},
                  &out),
              0);
    EXPECT_EQ(out, QStringLiteral("Data imported successfully.\n2 records imported.\n"));
    EXPECT_EQ(value(1001, QStringLiteral("CompanyName")).toString(), QStringLiteral("Hartwell Supply, Inc"));
    EXPECT_EQ(value(1001, QStringLiteral("Payee")).toString(), QStringLiteral("Bob \"Ace\" Smith"));
    EXPECT_DOUBLE_EQ(value(1001, QStringLiteral("Amount")).toDouble(), 0); // its column was left out
    EXPECT_EQ(value(1001, QStringLiteral("Notes")).toString(), QStringLiteral("two\r\nlines"));
    EXPECT_EQ(value(1002, QStringLiteral("Payee")).toString(), QStringLiteral("Ann Lee"));
    EXPECT_EQ(value(1002, QStringLiteral("EnteredBy")).toString(), QStringLiteral("1"));
    // The sign-in is logged; the import itself writes no entries.
    EXPECT_EQ(logEntries("LOGIN"), 1);
    EXPECT_EQ(m_db.scalar(QStringLiteral("select count(*) from UserLogs where LogAction <> 'LOGIN'")).toInt(), 0);
}

TEST_F(ImportCommandTest, ImportsThroughASavedMapOrRefusesOneThatDoesNotMatch)
{
    const QString file = writeFile(kSpreadsheet);
    ImportMap map = ImportMap::fromNames(
        {QStringLiteral("Company"), QStringLiteral("Payee"), QStringLiteral("Amount"), QStringLiteral("Notes")});
    map.setTarget(0, QStringLiteral("CompanyName"));
    map.setTarget(2, QStringLiteral("Amount"));
    ASSERT_EQ(ImportMapStore(m_db).save(QStringLiteral("Spreadsheet"), map), ImportMapStore::Saved::Done);
    ASSERT_EQ(ImportMapStore(m_db).save(QStringLiteral("Three"), ImportMap::fromNames({"a", "b", "c"})),
              ImportMapStore::Saved::Done);

    EXPECT_EQ(run({file, QStringLiteral("--map"), QStringLiteral("Three")}), 1);
    EXPECT_TRUE(errors().contains(QStringLiteral("The import file and the mapping you selected does not match.")))
        << errors().toStdString();
    EXPECT_EQ(count(), 0);
    userSession().clear();

    ASSERT_EQ(run({file, QStringLiteral("--map"), QStringLiteral("Spreadsheet"), QStringLiteral("--skip-header")}), 0);
    EXPECT_DOUBLE_EQ(value(1001, QStringLiteral("Amount")).toDouble(), 250.75);
    EXPECT_TRUE(value(1001, QStringLiteral("Payee")).isNull());
}

TEST_F(ImportCommandTest, TooLongValuesFollowTheOption)
{
    const QString file = writeFile("Short Co\n" + QByteArray(101, 'L') + "\nLast Co\n");
    const QStringList base{file, QStringLiteral("--columns"), QStringLiteral("CompanyName")};

    // Without the option the run is cancelled and the table left as it was.
    EXPECT_EQ(run(base), 1);
    EXPECT_TRUE(errors().contains(QStringLiteral("The information in the field mapped to COMPANYNAME in Row 2 is "
                                                 "larger than the data allows.")))
        << errors().toStdString();
    EXPECT_TRUE(errors().contains(QStringLiteral("The import was cancelled. No records were imported.")));
    EXPECT_EQ(count(), 0);
    userSession().clear();

    QString out;
    ASSERT_EQ(run(base + QStringList{QStringLiteral("--on-too-long"), QStringLiteral("skip-record")}, &out), 0);
    EXPECT_EQ(out, QStringLiteral("Data imported successfully.\n2 records imported.\n1 record skipped.\n"));
    EXPECT_EQ(count(), 2);
}

TEST_F(ImportCommandTest, RefusesWrongUseAndMissingRight)
{
    const QString file = writeFile("a\n");
    for (const QStringList& args :
         {QStringList{file}, QStringList{file, QStringLiteral("--columns"), QStringLiteral("CheckID")},
          QStringList{file, QStringLiteral("--columns"), QStringLiteral("Nonsense")},
          QStringList{file, QStringLiteral("--columns"), QStringLiteral("Payee"), QStringLiteral("--delimiter"),
                      QStringLiteral(";")},
          QStringList{file, QStringLiteral("--columns"), QStringLiteral("Payee"), QStringLiteral("--map"),
                      QStringLiteral("m")}})
        EXPECT_EQ(run(args), 2) << args.join(u' ').toStdString();

    m_db.execute(QStringLiteral("update Users set FileImport = 0 where UserName = 'admin'"));
    EXPECT_EQ(run({file, QStringLiteral("--columns"), QStringLiteral("Payee")}), 1);
    EXPECT_EQ(count(), 0);
}

} // namespace
