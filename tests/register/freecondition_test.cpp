#include "app/commandline.h"
#include "commandrun.h"
#include "commandtest.h"
#include "data/session.h"
#include "programrun.h"
#include "testenv.h"

#include <csignal>
#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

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

// One call of a function that runs long: the program itself, on its command line, within its time limit and
// at a signal.
TEST_F(FreeConditionCommandTest, OneLongCallOfAFunctionStopsAtTheTimeLimitAndAtASignal)
{
    const QProcessEnvironment env = test::programEnvironment(m_env);
    ASSERT_FALSE(env.isEmpty());
    const auto built = [](int powerOfTen, const char* seed) {
        QString text = QStringLiteral("'%1'").arg(QLatin1String(seed));
        for (int i = 0; i < powerOfTen; ++i)
            text = QStringLiteral("replace(%1, 'a', 'aaaaaaaaaa')").arg(text);
        return text;
    };
    // Ten million characters, past what a condition may build; and under that bound, a search of a long
    // text for a long text that is almost in it, which takes minutes in one call.
    const QString tooLarge = QStringLiteral("instr(%1, 'b') = 0").arg(built(6, "aaaaaaaaaa"));
    const QString quadratic =
        QStringLiteral("instr(%1 || CheckID, %2 || 'b') > 0").arg(built(5, "aaaaaaaa"), built(5, "aaaa"));
    const auto start = [&](QProcess& p, const QString& condition, const char* timeout) {
        p.setProcessEnvironment(env);
        p.start(test::programPath(),
                {QStringLiteral("export"), m_file, QStringLiteral("--columns"), QStringLiteral("CheckID"),
                 QStringLiteral("--where"), condition, QStringLiteral("--timeout"), QLatin1String(timeout),
                 QStringLiteral("--db"), m_path, QStringLiteral("--user"), QStringLiteral("admin")});
    };
    const auto started = std::chrono::steady_clock::now();
    for (const QString& condition : {tooLarge, quadratic}) {
        QProcess p;
        start(p, condition, "2");
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 1);
        if (condition == quadratic) {
            EXPECT_TRUE(p.readAllStandardError().contains("ran past its time limit of 2 seconds"));
        }
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    EXPECT_FALSE(QFile::exists(m_file));

    // With a long limit, a signal stops the same call at once.
    QProcess p;
    start(p, quadratic, "600");
    ASSERT_TRUE(p.waitForStarted());
    QElapsedTimer waited;
    waited.start();
    while (signedIn() == 0) {
        ASSERT_EQ(p.state(), QProcess::Running) << p.readAllStandardError().toStdString();
        ASSERT_LT(waited.elapsed(), 30000);
        QThread::msleep(5);
    }
    QThread::msleep(300);
    const auto signalled = std::chrono::steady_clock::now();
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(5));
    EXPECT_EQ(p.exitCode(), 128 + SIGTERM);
    EXPECT_EQ(signedIn(), 0);
}

TEST_F(FreeConditionCommandTest, TheEnginesTextFunctionsKeepTheirResults)
{
    m_db.execute(QStringLiteral("update Checks set Memo = 'xxabcxx' where CheckID = 1000"));
    // The program's own instr, replace and trim stand in for the engine's: the same results.
    const struct {
        const char* expression;
        QVariant expected;
    } cases[] = {
        {"instr('  Zoë Café  ', 'Café')", 7},
        {"instr(Memo, '')", 1},
        {"instr(Memo, 'none')", 0},
        {"instr(Memo, NULL)", QVariant()},
        {"instr(CAST('abcé' AS BLOB), CAST('é' AS BLOB))", 4},
        {"instr(12345, 34)", 3},
        {"replace(Memo, 'x', 'yy')", QStringLiteral("yyyyabcyyyy")},
        {"replace(Memo, '', 'q')", QStringLiteral("xxabcxx")},
        {"replace(Memo, 'x', NULL)", QVariant()},
        {"replace(Memo, 'xx', 'x')", QStringLiteral("xabcx")},
        {"replace('Zoë Café', 'é', 'e')", QStringLiteral("Zoë Cafe")},
        {"trim('  Zoë Café  ')", QStringLiteral("Zoë Café")},
        {"ltrim('  Zoë Café  ')", QStringLiteral("Zoë Café  ")},
        {"rtrim('  Zoë Café  ')", QStringLiteral("  Zoë Café")},
        {"trim(Memo, 'x')", QStringLiteral("abc")},
        {"trim('  Zoë Café  ', ' éZ')", QStringLiteral("oë Caf")},
        {"ltrim(Memo, 'xa')", QStringLiteral("bcxx")},
        {"rtrim(Memo, NULL)", QVariant()},
        {"trim(Memo, '')", QStringLiteral("xxabcxx")},
    };
    for (const auto& c : cases) {
        const QVariant got = m_db.scalar(
            QStringLiteral("select %1 from Checks where CheckID = 1000").arg(QString::fromUtf8(c.expression)));
        EXPECT_EQ(got.isNull(), c.expected.isNull()) << c.expression;
        if (!c.expected.isNull()) {
            EXPECT_EQ(got.toString(), c.expected.toString()) << c.expression;
        }
    }
}

} // namespace
