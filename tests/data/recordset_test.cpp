#include "data/connection.h"
#include "data/dberror.h"
#include "data/recordset.h"
#include "data/transaction.h"
#include "testenv.h"

#include <gtest/gtest.h>

using namespace vellora;

namespace {

class RecordSetTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_env.createDatabase();
        m_db.open(QStringLiteral("Data Source=") + m_env.file(QStringLiteral("VL50.mdb")));
    }
    void addChecks(int n, int firstId = 1000)
    {
        Transaction tx(m_db);
        auto st = m_db.prepare(QStringLiteral("insert into Checks (CheckID, CompanyName, Amount, [Date]) values (?, ?, "
                                              "?, ?)"));
        for (int i = 0; i < n; ++i)
            st->run({firstId + i, QStringLiteral("Company %1").arg(n - i, 4, 10, QLatin1Char('0')), i * 1.5,
                     QStringLiteral("2026-01-31 10:00:00")});
        tx.commit();
    }
    test::TestEnv m_env;
    Connection m_db;
};

TEST_F(RecordSetTest, EmptySetHasNoPositionAndMovesToEndsDoNothing)
{
    RecordSet rs(m_db, QStringLiteral("select * from checks;"));
    EXPECT_TRUE(rs.bof());
    EXPECT_TRUE(rs.eof());
    EXPECT_EQ(rs.recordCount(), 0);
    EXPECT_LE(rs.absolutePosition(), 0);
    rs.moveFirst();
    rs.moveLast();
    EXPECT_EQ(test::engineErrorOf([&] { rs.moveNext(); }), dberr::NoCurrentRecord);
    EXPECT_EQ(test::engineErrorOf([&] { rs.value(QStringLiteral("CheckID")); }), dberr::NoCurrentRecord);
    EXPECT_EQ(rs.fieldName(0), QStringLiteral("CheckID"));
    EXPECT_EQ(rs.fieldCount(), 39);
}

TEST_F(RecordSetTest, MovesAcrossPagesKeepOrderAndPosition)
{
    addChecks(300);
    RecordSet rs(m_db, QStringLiteral("SELECT * FROM checks ORDER BY CompanyName;"));
    ASSERT_EQ(rs.recordCount(), 300);
    EXPECT_EQ(rs.absolutePosition(), 1);
    EXPECT_EQ(rs.value(QStringLiteral("CheckID")).toInt(), 1299); // "Company 0001"
    rs.moveLast();
    EXPECT_EQ(rs.absolutePosition(), 300);
    EXPECT_EQ(rs.value(QStringLiteral("companyname")).toString(), QStringLiteral("Company 0300"));
    rs.moveNext();
    EXPECT_TRUE(rs.eof());
    EXPECT_EQ(rs.absolutePosition(), RecordSet::PosEOF);
    rs.setAbsolutePosition(65); // second page
    EXPECT_EQ(rs.value(QStringLiteral("CheckID")).toInt(), 1299 - 64);
    rs.movePrevious();
    EXPECT_EQ(rs.absolutePosition(), 64);
    EXPECT_DOUBLE_EQ(rs.valueAt(299, rs.fieldIndex(QStringLiteral("Amount"))).toDouble(), 0.0);
    rs.moveFirst();
    rs.movePrevious();
    EXPECT_TRUE(rs.bof());
    EXPECT_EQ(rs.absolutePosition(), RecordSet::PosBOF);
}

TEST_F(RecordSetTest, EditIsWrittenOnUpdateOrMove)
{
    addChecks(3);
    RecordSet rs(m_db, QStringLiteral("select * from checks;"));
    rs.setValue(QStringLiteral("Payee"), QStringLiteral("Acme"));
    rs.setValue(QStringLiteral("Amount"), QStringLiteral("$1,234.50"));
    rs.setValue(QStringLiteral("Date"), QStringLiteral("2/3/26"));
    rs.setValue(QStringLiteral("Printed"), true);
    EXPECT_EQ(rs.value(QStringLiteral("Payee")).toString(), QStringLiteral("Acme"));
    EXPECT_EQ(m_db.scalar(QStringLiteral("select Payee from Checks where CheckID = 1000")).toString(), QString());
    rs.moveNext(); // bound fields: moving on saves the row
    EXPECT_EQ(m_db.scalar(QStringLiteral("select Payee from Checks where CheckID = 1000")).toString(),
              QStringLiteral("Acme"));
    rs.moveFirst();
    EXPECT_DOUBLE_EQ(rs.value(QStringLiteral("Amount")).toDouble(), 1234.5);
    EXPECT_EQ(rs.value(QStringLiteral("Date")).toDateTime(), QDateTime(QDate(2026, 2, 3), QTime(0, 0)));
    EXPECT_EQ(rs.value(QStringLiteral("Printed")).toInt(), -1);

    rs.setValue(QStringLiteral("Memo"), QStringLiteral("typed"));
    rs.cancelUpdate();
    EXPECT_TRUE(rs.value(QStringLiteral("Memo")).isNull());
}

TEST_F(RecordSetTest, ValuesTheColumnCannotHoldAreRefusedAndStayPending)
{
    addChecks(1);
    RecordSet rs(m_db, QStringLiteral("select * from checks;"));
    rs.setValue(QStringLiteral("Amount"), QStringLiteral("12x"));
    EXPECT_EQ(test::engineErrorOf([&] { rs.update(); }), dberr::TypeMismatch);
    EXPECT_EQ(rs.value(QStringLiteral("Amount")).toString(), QStringLiteral("12x"));
    EXPECT_EQ(test::engineErrorOf([&] { rs.moveLast(); }), dberr::TypeMismatch);
    rs.setValue(QStringLiteral("Amount"), 5);
    rs.setValue(QStringLiteral("State"), QStringLiteral("TEXS"));
    EXPECT_EQ(test::engineErrorOf([&] { rs.update(); }), dberr::FieldTooSmall);
    rs.setValue(QStringLiteral("State"), QStringLiteral("TX"));
    rs.setValue(QStringLiteral("DeliveryDate"), QString()); // an emptied date is Null
    rs.update();
    EXPECT_EQ(m_db.scalar(QStringLiteral("select State from Checks")).toString(), QStringLiteral("TX"));
    EXPECT_TRUE(m_db.scalar(QStringLiteral("select DeliveryDate from Checks")).isNull());
}

TEST_F(RecordSetTest, AddNewJoinsTheEndAndDeleteKeepsPlace)
{
    addChecks(3);
    RecordSet rs(m_db, QStringLiteral("select * from checks;"));
    rs.addNew();
    rs.setValue(QStringLiteral("CheckID"), 2000);
    rs.setValue(QStringLiteral("CompanyName"), QStringLiteral("New"));
    rs.update();
    EXPECT_EQ(rs.recordCount(), 4);
    EXPECT_EQ(rs.absolutePosition(), 4);
    EXPECT_EQ(rs.value(QStringLiteral("CompanyName")).toString(), QStringLiteral("New"));
    EXPECT_DOUBLE_EQ(rs.value(QStringLiteral("Amount")).toDouble(), 0.0); // column default

    rs.setAbsolutePosition(2);
    rs.deleteCurrent();
    EXPECT_EQ(rs.recordCount(), 3);
    EXPECT_EQ(test::engineErrorOf([&] { rs.value(QStringLiteral("CheckID")); }), dberr::NoCurrentRecord);
    rs.moveNext(); // from a deleted row: the one after it
    EXPECT_EQ(rs.value(QStringLiteral("CheckID")).toInt(), 1002);
    EXPECT_EQ(m_db.scalar(QStringLiteral("select count(*) from Checks where CheckID = 1001")).toInt(), 0);
}

TEST_F(RecordSetTest, BookmarksSurviveRequeryAndFindLocatesRows)
{
    addChecks(200);
    RecordSet rs(m_db, QStringLiteral("select * from checks;"));
    rs.setAbsolutePosition(150);
    const QVariant mark = rs.bookmark();
    m_db.execute(QStringLiteral("delete from Checks where CheckID < 1010"));
    rs.requery();
    EXPECT_EQ(rs.recordCount(), 190);
    rs.setBookmark(mark);
    EXPECT_EQ(rs.value(QStringLiteral("CheckID")).toInt(), 1149);
    EXPECT_EQ(rs.absolutePosition(), 140);

    EXPECT_FALSE(rs.find(QStringLiteral("CheckID"), 1042)); // searches on from the current row
    rs.moveFirst();
    EXPECT_TRUE(rs.find(QStringLiteral("CheckID"), 1042));
    EXPECT_EQ(rs.absolutePosition(), 33);
    rs.moveFirst();
    EXPECT_TRUE(rs.find(QStringLiteral("CompanyName"), QStringLiteral("company 0005")));
    EXPECT_EQ(rs.value(QStringLiteral("CheckID")).toInt(), 1195);
    EXPECT_FALSE(rs.find(QStringLiteral("CompanyName"), QStringLiteral("nobody")));
    EXPECT_TRUE(rs.eof());
}

TEST_F(RecordSetTest, TablesQueriesAndJoinsOpen)
{
    addChecks(2);
    RecordSet system(m_db, QStringLiteral("System"));
    EXPECT_EQ(system.recordCount(), 1);
    system.setValue(QStringLiteral("User1Label"), QStringLiteral("Region"));
    system.update();
    EXPECT_EQ(m_db.scalar(QStringLiteral("select User1Label from System")).toString(), QStringLiteral("Region"));

    m_db.execute(QStringLiteral("insert into UserLogs (UserID, LogAction, CheckID) select 1, 'NEW', 1000"));
    RecordSet logs(m_db, QStringLiteral("select * from UserLogs_Query order by LogDate desc"), CursorType::Static,
                   LockType::BatchOptimistic);
    EXPECT_EQ(logs.recordCount(), 1);
    EXPECT_EQ(logs.value(QStringLiteral("UserName")).toString(), QStringLiteral("admin"));
    EXPECT_FALSE(logs.isUpdatable());
    EXPECT_EQ(test::engineErrorOf([&] { logs.setValue(QStringLiteral("LogAction"), QStringLiteral("X")); }),
              dberr::NotUpdatable);

    RecordSet total(m_db, QStringLiteral("select max(UserID) as MaxID from Users"));
    EXPECT_EQ(total.value(QStringLiteral("MaxID")).toInt(), 1);
}

TEST_F(RecordSetTest, OperatorConditionRunsAsOneReadOnlyQuery)
{
    addChecks(2);
    EXPECT_EQ(test::engineErrorOf(
                  [&] { RecordSet(m_db, QStringLiteral("SELECT * FROM checks WHERE 1=1; delete from Checks;")); }),
              dberr::ReadOnlyRefused);
    EXPECT_EQ(test::engineErrorOf([&] { RecordSet(m_db, QStringLiteral("delete from Checks")); }),
              dberr::ReadOnlyRefused);
    EXPECT_EQ(m_db.scalar(QStringLiteral("select count(*) from Checks")).toInt(), 2);
    RecordSet rs(m_db, QStringLiteral("SELECT * FROM checks WHERE Printed = 0;"));
    EXPECT_EQ(rs.recordCount(), 2);
}

TEST_F(RecordSetTest, KeepsWorkingAfterItsConnectionCloses)
{
    addChecks(3);
    Connection own;
    own.open(QStringLiteral("Data Source=") + m_env.file(QStringLiteral("VL50.mdb")));
    RecordSet rs(own, QStringLiteral("select * from checks;"));
    own.close();
    rs.moveLast();
    EXPECT_EQ(rs.value(QStringLiteral("CheckID")).toInt(), 1002);
}

} // namespace
