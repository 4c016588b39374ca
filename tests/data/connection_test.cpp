#include "common/startupvalues.h"
#include "data/connection.h"
#include "data/dberror.h"
#include "data/statement.h"
#include "data/transaction.h"
#include "testenv.h"

#include <gtest/gtest.h>
#include <QFile>

using namespace vellora;

namespace {

class ConnectionTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_path = m_env.createDatabase();
        m_db.openFile(m_path, test::TestEnv::password());
    }
    void addCheck(int id, const QString& company, const QString& date, double amount = 0, int printed = 0)
    {
        m_db.execute(QStringLiteral("insert into Checks (CheckID, CompanyName, [Date], Amount, Printed) values (?, ?, "
                                    "?, ?, ?)"),
                     {id, company, date, amount, printed});
    }
    QList<int> ids(const QString& sql)
    {
        QList<int> out;
        auto st = m_db.prepare(sql);
        while (st->step())
            out.append(st->value(0).toInt());
        return out;
    }

    test::TestEnv m_env;
    QString m_path;
    Connection m_db;
};

TEST_F(ConnectionTest, OpenFailuresCarryEngineNumbers)
{
    Connection other;
    EXPECT_EQ(test::engineErrorOf([&] { other.openFile(m_path, QStringLiteral("wrong")); }), dberr::NotValidPassword);
    EXPECT_FALSE(other.isOpen());
    EXPECT_EQ(test::engineErrorOf([&] { other.openFile(m_env.file(QStringLiteral("none.mdb")), QStringLiteral("x")); }),
              dberr::FileNotFound);
    QFile junk(m_env.file(QStringLiteral("junk.mdb")));
    junk.open(QIODevice::WriteOnly);
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    EXPECT_EQ(test::engineErrorOf([&] { other.openFile(junk.fileName(), test::TestEnv::password()); }),
              dberr::UnrecognizedFormat);
    EXPECT_EQ(test::engineErrorOf([&] { other.close(); }), dberr::NotAllowedClosed);
}

TEST_F(ConnectionTest, TextComparesWithoutRegardToCase)
{
    EXPECT_EQ(m_db.scalar(QStringLiteral("select count(*) from Users where UserName = 'ADMIN'")).toInt(), 1);
    addCheck(1000, QStringLiteral("JOHNSON"), QStringLiteral("2026-01-31 00:00:00"));
    addCheck(1001, QStringLiteral("Joans"), QStringLiteral("2026-01-31 00:00:00"));
    addCheck(1002, QStringLiteral("Smith"), QStringLiteral("2026-01-31 00:00:00"));
    EXPECT_EQ(ids(QStringLiteral("select CheckID from checks where [CompanyName] LIKE 'jo%' order by CompanyName")),
              (QList<int>{1001, 1000}));
}

// A prefix search reads the name index, and finds exactly what the LIKE alone finds: any case, letters
// outside ASCII that fold onto ASCII ones, quotes and wildcards in the pattern.
TEST_F(ConnectionTest, PrefixSearchUsesTheIndexAndFindsWhatLikeFinds)
{
    const QStringList names{QStringLiteral("JOHNSON"),    QStringLiteral("joans"),      QStringLiteral("Jo"),
                            QStringLiteral("J\u00f6rg"),  QStringLiteral("\u017fmith"), QStringLiteral("Smith"),
                            QStringLiteral("\u212Aate"),  QStringLiteral("kate"),       QStringLiteral("AZ Corp"),
                            QStringLiteral("a{b"),        QStringLiteral("A_b"),        QStringLiteral("O'Brien"),
                            QStringLiteral("o'brien jr"), QStringLiteral("\u00c9mile"), QStringLiteral("~tilde"),
                            QStringLiteral("@home"),      QStringLiteral("[bracket]"),  QString()};
    int id = 1000;
    for (const QString& name : names)
        m_db.execute(QStringLiteral("insert into Checks (CheckID, CompanyName) values (?, ?)"),
                     {id++, name.isNull() ? QVariant() : QVariant(name)});
    const char* patterns[] = {"jo%",   "JO%",         "j%",      "sm%", "K%", "az%", "a_%", "A!_%",
                              "o''b%", "o''brien j%", "\u00e9%", "~%",  "@%", "[%",  "%",   "Z%"};
    for (const char* p : patterns) {
        const QString pattern = QString::fromUtf8(p);
        const QList<int> plain =
            ids(QStringLiteral("select CheckID from checks where CompanyName || '' like '%1' order by CheckID")
                    .arg(pattern));
        const QList<int> ranged = ids(
            QStringLiteral("select CheckID from checks where [CompanyName] like '%1' order by CheckID").arg(pattern));
        EXPECT_EQ(ranged, plain) << p;
    }
    EXPECT_EQ(ids(QStringLiteral("select CheckID from checks where [CompanyName] like 'sm%' order by CheckID")),
              (QList<int>{1004, 1005}));

    auto plan = m_db.prepare(QStringLiteral(
        "EXPLAIN QUERY PLAN select * from checks where [ContactName] like 'Contact 77%' order by ContactName"));
    QString detail;
    while (plan->step())
        detail += plan->value(3).toString() + u'\n';
    EXPECT_TRUE(detail.contains(QLatin1String("USING INDEX Checks_ContactName"))) << detail.toStdString();
    EXPECT_FALSE(detail.contains(QLatin1String("TEMP B-TREE"))) << detail.toStdString();
}

TEST_F(ConnectionTest, YesNoAndMoneyAreNormalizedWhateverIsWritten)
{
    m_db.execute(QStringLiteral("update Users set LoggedIn = 1 where UserName = 'admin'"));
    EXPECT_EQ(m_db.scalar(QStringLiteral("select LoggedIn from Users where UserName = 'admin'")).toInt(), -1);
    EXPECT_EQ(m_db.scalar(QStringLiteral("select count(*) from Users where LoggedIn = TRUE")).toInt(), 1);
    m_db.execute(QStringLiteral("update Users set FileImport = ? where UserName = 'admin'"), {QStringLiteral("0")});
    EXPECT_EQ(m_db.scalar(QStringLiteral("select FileImport from Users")).toInt(), 0);
    m_db.execute(QStringLiteral("update Users set FileImport = ? where UserName = 'admin'"), {QStringLiteral("1")});
    EXPECT_EQ(m_db.scalar(QStringLiteral("select FileImport from Users")).toInt(), -1);
    addCheck(1000, QStringLiteral("A"), QStringLiteral("2026-01-31 00:00:00"), 12.345678, 1);
    EXPECT_DOUBLE_EQ(m_db.scalar(QStringLiteral("select Amount from Checks")).toDouble(), 12.3457);
    EXPECT_EQ(m_db.scalar(QStringLiteral("select Printed from Checks")).toInt(), -1);
}

TEST_F(ConnectionTest, DatesCompareAndMatchAsDisplayed)
{
    addCheck(1000, QStringLiteral("A"), QStringLiteral("2026-01-15 09:00:00"));
    addCheck(1001, QStringLiteral("B"), QStringLiteral("2026-01-31 00:00:00"));
    addCheck(1002, QStringLiteral("C"), QStringLiteral("2026-02-01 00:00:00"));
    EXPECT_EQ(ids(QStringLiteral("SELECT CheckID FROM checks WHERE date BETWEEN #1/1/26# AND #1/31/26#;")),
              (QList<int>{1000, 1001}));
    EXPECT_EQ(ids(QStringLiteral("SELECT CheckID FROM checks WHERE [Date] LIKE '1/15%';")), (QList<int>{1000}));
    EXPECT_EQ(ids(QStringLiteral("SELECT CheckID FROM checks WHERE [Date] LIKE '%9:00:00 AM';")), (QList<int>{1000}));
    const QVariant d = m_db.scalar(QStringLiteral("select [Date] from checks where CheckID = 1000"));
    EXPECT_EQ(d.toDateTime(), QDateTime(QDate(2026, 1, 15), QTime(9, 0)));
}

TEST_F(ConnectionTest, ProgramStatementFormsRun)
{
    addCheck(1000, QStringLiteral("A"), QStringLiteral("2026-01-15 09:00:00"));
    m_db.execute(QStringLiteral("insert into UserLogs (UserID, LogAction, CheckID)  select 1, 'LOGIN', 0"));
    EXPECT_FALSE(m_db.scalar(QStringLiteral("select LogDate from UserLogs")).isNull());
    m_db.execute(QStringLiteral("insert into Checks_Deleted select * from Checks where CheckID = 1000"));
    EXPECT_EQ(m_db.scalar(QStringLiteral("select CompanyName from Checks_Deleted")).toString(), QStringLiteral("A"));
    m_db.execute(QStringLiteral("insert into TChecks (CheckID) values (1)"));
    m_db.execute(QStringLiteral("DELETE * From TChecks"));
    EXPECT_EQ(m_db.scalar(QStringLiteral("select count(*) from TChecks")).toInt(), 0);
    EXPECT_EQ(m_db.scalar(QStringLiteral("select max(UserID) as MaxID from Users")).toInt(), 1);
    EXPECT_FALSE(m_db.scalar(QStringLiteral("select * from Checks where 0=1")).isValid());
}

TEST_F(ConnectionTest, SecondStatementIsRefused)
{
    EXPECT_EQ(test::engineErrorOf([&] { m_db.execute(QStringLiteral("select 1; delete from Users")); }),
              dberr::ReadOnlyRefused);
    EXPECT_EQ(m_db.scalar(QStringLiteral("select count(*) from Users")).toInt(), 1);
    EXPECT_EQ(test::engineErrorOf([&] { m_db.execute(QStringLiteral("selec * from x")); }), dberr::SyntaxError);
}

TEST_F(ConnectionTest, TransactionRollsBackUnlessCommitted)
{
    {
        Transaction tx(m_db);
        addCheck(1000, QStringLiteral("A"), QStringLiteral("2026-01-15 09:00:00"));
    }
    EXPECT_EQ(m_db.scalar(QStringLiteral("select count(*) from Checks")).toInt(), 0);
    {
        Transaction tx(m_db);
        addCheck(1000, QStringLiteral("A"), QStringLiteral("2026-01-15 09:00:00"));
        tx.commit();
    }
    EXPECT_EQ(m_db.scalar(QStringLiteral("select count(*) from Checks")).toInt(), 1);
}

TEST_F(ConnectionTest, DuplicateKeyIsReported)
{
    addCheck(1000, QStringLiteral("A"), QStringLiteral("2026-01-15 09:00:00"));
    EXPECT_EQ(test::engineErrorOf([&] { addCheck(1000, QStringLiteral("B"), QStringLiteral("2026-01-15 09:00:00")); }),
              dberr::DuplicateKey);
}

} // namespace
