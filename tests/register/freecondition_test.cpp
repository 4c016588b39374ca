#include "app/commandline.h"
#include "commandrun.h"
#include "commandtest.h"
#include "data/session.h"
#include "testenv.h"

#include <gtest/gtest.h>
#include <QFile>

using namespace vellora;

namespace {

// The operator's condition on the command line (print --where, export --where).
class FreeConditionCommandTest : public test::CommandTest {
protected:
    void SetUp() override
    {
        CommandTest::SetUp();
        for (int i = 0; i < 12; ++i)
            m_db.execute(QStringLiteral("insert into Checks (CheckID, Payee, Amount) values (?, 'P', 10)"), {1000 + i});
        m_file = m_env.file(QStringLiteral("out.csv"));
    }
    void TearDown() override
    {
        Session::setOperatorTimeLimit(std::chrono::seconds(30));
        CommandTest::TearDown();
    }
    int exportWhere(const QString& condition, const QStringList& more = {}, QString* output = nullptr)
    {
        QFile::remove(m_file);
        QStringList args;
        args << QStringLiteral("export") << m_file << QStringLiteral("--columns") << QStringLiteral("CheckID")
             << QStringLiteral("--where") << condition << QStringLiteral("--db") << m_path << QStringLiteral("--user")
             << QStringLiteral("admin") << more;
        return test::runCommand(addExportCommands, args, output);
    }
    int printWhere(const QString& condition, const QStringList& more = {}, QString* output = nullptr)
    {
        QStringList args;
        args << QStringLiteral("print") << QStringLiteral("--kind") << QStringLiteral("register")
             << QStringLiteral("--pdf") << m_env.file(QStringLiteral("out.pdf")) << QStringLiteral("--where")
             << condition << QStringLiteral("--db") << m_path << QStringLiteral("--user") << QStringLiteral("admin")
             << more;
        return test::runCommand(addPrintingCommands, args, output);
    }
    int signedIn() { return m_db.scalar(QStringLiteral("select count(*) from Users where LoggedIn <> 0")).toInt(); }

    QString m_file;
};

TEST_F(FreeConditionCommandTest, ReadsNothingButTheDrafts)
{
    // A hash read a character at a time: with either guess the condition is refused, so nothing tells them
    // apart.
    for (const char* guess : {"$argon2id", "$argon2ix"}) {
        const QString condition =
            QStringLiteral("EXISTS (SELECT 1 FROM 'Users' WHERE UserName='admin' AND substr(Password,1,9)='%1')")
                .arg(QLatin1String(guess));
        EXPECT_EQ(exportWhere(condition), 1) << guess;
        EXPECT_FALSE(QFile::exists(m_file)) << guess;
        EXPECT_EQ(printWhere(condition), 1) << guess;
    }
    const char* const routes[] = {
        "CheckID IN (SELECT CheckID AS `'`)) UNION SELECT UserName || ':' || Password FROM (SELECT * FROM Users --'",
        "CheckID IN (SELECT $a(') UNION SELECT Password FROM Users) --'",
        "EXISTS (SELECT 1 FROM \"pragma_table_info\"('Users'))",
        "fts3_tokenizer('simple') IS NOT NULL",
    };
    for (const char* condition : routes) {
        EXPECT_EQ(exportWhere(QString::fromUtf8(condition)), 1) << condition;
        EXPECT_FALSE(QFile::exists(m_file)) << condition;
    }
    EXPECT_EQ(exportWhere(QStringLiteral("CheckID IN (SELECT max(CheckID) FROM Checks)")), 0);
    QFile written(m_file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("\"CheckID\"\r\n\"1011\"\r\n"));
    EXPECT_EQ(signedIn(), 0);
}

TEST_F(FreeConditionCommandTest, StopsAtItsTimeLimitAndFreesTheAccount)
{
    const QString endless = QStringLiteral("(SELECT count(*) FROM Checks a, Checks b, Checks c, Checks d, Checks e, "
                                           "Checks f, Checks g, Checks h, Checks i) > 0");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(exportWhere(endless, {QStringLiteral("--timeout"), QStringLiteral("1")}), 1);
    EXPECT_FALSE(QFile::exists(m_file));
    EXPECT_EQ(signedIn(), 0);
    EXPECT_EQ(printWhere(endless, {QStringLiteral("--timeout"), QStringLiteral("1")}), 1);
    EXPECT_EQ(signedIn(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    for (const char* bad : {"0", "x", "-3"})
        EXPECT_EQ(exportWhere(QStringLiteral("1=1"), {QStringLiteral("--timeout"), QLatin1String(bad)}), 2) << bad;
    // The account is free for the next command.
    EXPECT_EQ(exportWhere(QStringLiteral("CheckID = 1000")), 0);
}

} // namespace
