/*
 * Tests of RecordSet, the cursor the program reads and edits query results through, and of the
 * pieces it builds on: SelectShape, which splits a selection into its parts, RowWriter's
 * statements, and the reader for stored date-times. Each fixture test starts from a freshly
 * created database file, opens one Connection on it and seeds the Checks table through addChecks.
 * Edits made with setValue stay pending on the RecordSet until update() or a move writes them.
 * Statements opened with StatementOrigin::Operator are held to read-only access to the drafts; the
 * program's own statements are not.
 */
#include "common/money.h"
#include "data/connection.h"
#include "data/dberror.h"
#include "data/recordset.h"
#include "data/rowwriter.h"
#include "data/selectshape.h"
#include "data/statement.h"
#include "data/transaction.h"
#include "testenv.h"

#include <gtest/gtest.h>

using namespace vellora;

namespace {

// Fixture shared by the RecordSet tests; m_env owns the test database files and m_db is the
// connection every RecordSet in a test opens on.
class RecordSetTest : public testing::Test {
protected:
    // The database file has to be created before it is opened, so these two steps keep this order.
    void SetUp() override
    {
        m_env.createDatabase();
        m_db.open(QStringLiteral("Data Source=") + m_env.file(QStringLiteral("VL50.mdb")));
    }
    // Inserts n checks with ids firstId to firstId+n-1. Company names count down, zero-padded to
    // four digits: with n = 300, id 1000 is "Company 0300" and id 1299 is "Company 0001", so name
    // order is the reverse of id order. Amount is i * 1.5, so id 1000 holds 0 and id 1002 holds
    // 3.0.
    void addChecks(int n, int firstId = 1000)
    {
        // All inserts share one transaction, committed after the loop.
        Transaction tx(m_db);
        // Prepared once and run for each row.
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

// An empty result is both before the first row and after the last. The moves to either end are
// allowed, but a step or a read raises NoCurrentRecord, while the column list stays readable.
TEST_F(RecordSetTest, EmptySetHasNoPositionAndMovesToEndsDoNothing)
{
    RecordSet rs(m_db, QStringLiteral("select * from checks;"));
    EXPECT_TRUE(rs.bof());
    EXPECT_TRUE(rs.eof());
    EXPECT_EQ(rs.recordCount(), 0);
    // Only not positive is required here; the exact marker for no position is not pinned.
    EXPECT_LE(rs.absolutePosition(), 0);
    rs.moveFirst();
    rs.moveLast();
    EXPECT_EQ(test::engineErrorOf([&] { rs.moveNext(); }), dberr::NoCurrentRecord);
    EXPECT_EQ(test::engineErrorOf([&] { rs.value(QStringLiteral("CheckID")); }), dberr::NoCurrentRecord);
    EXPECT_EQ(rs.fieldName(0), QStringLiteral("CheckID"));
    EXPECT_EQ(rs.fieldCount(), 39);
}

// Without an ORDER BY the drafts come as they were stored, whichever name index the engine would find cheapest.
TEST_F(RecordSetTest, UnorderedSelectionKeepsTheStoredOrder)
{
    // Names run 9 down to 5 while ids rise, so any name index would give an order different from
    // the stored one.
    for (int i = 0; i < 5; ++i)
        m_db.execute(
            QStringLiteral("insert into Checks (CheckID, CompanyName, ContactName, Payee) values (?, ?, ?, ?)"),
            {1000 + i, QStringLiteral("Company %1").arg(9 - i), QStringLiteral("Contact %1").arg(9 - i),
             QStringLiteral("Payee %1").arg(9 - i)});
    RecordSet rs(m_db, QStringLiteral("select * from checks;"));
    QList<int> ids;
    for (; !rs.eof(); rs.moveNext())
        ids.append(rs.value(QStringLiteral("CheckID")).toInt());
    EXPECT_EQ(ids, (QList<int>{1000, 1001, 1002, 1003, 1004}));
}

// Positions are 1-based and pages hold 64 rows, so position 65 is the first row of the second
// page.
TEST_F(RecordSetTest, MovesAcrossPagesKeepOrderAndPosition)
{
    addChecks(300);
    RecordSet rs(m_db, QStringLiteral("SELECT * FROM checks ORDER BY CompanyName;"));
    ASSERT_EQ(rs.recordCount(), 300);
    EXPECT_EQ(rs.absolutePosition(), 1);
    // Name order puts "Company 0001", id 1299, first.
    EXPECT_EQ(rs.value(QStringLiteral("CheckID")).toInt(), 1299); // "Company 0001"
    rs.moveLast();
    EXPECT_EQ(rs.absolutePosition(), 300);
    EXPECT_EQ(rs.value(QStringLiteral("companyname")).toString(), QStringLiteral("Company 0300"));
    rs.moveNext();
    EXPECT_TRUE(rs.eof());
    // Stepping past the last row leaves the PosEOF marker rather than a row number.
    EXPECT_EQ(rs.absolutePosition(), RecordSet::PosEOF);
    rs.setAbsolutePosition(65); // second page
    // Position 65 is the 65th name, "Company 0065", which is id 1299 - 64 = 1235.
    EXPECT_EQ(rs.value(QStringLiteral("CheckID")).toInt(), 1299 - 64);
    rs.movePrevious();
    EXPECT_EQ(rs.absolutePosition(), 64);
    // valueAt takes a 0-based row: row 299 is the last in name order, id 1000, whose amount is 0.
    EXPECT_DOUBLE_EQ(rs.valueAt(299, rs.fieldIndex(QStringLiteral("Amount"))).toDouble(), 0.0);
    rs.moveFirst();
    rs.movePrevious();
    EXPECT_TRUE(rs.bof());
    EXPECT_EQ(rs.absolutePosition(), RecordSet::PosBOF);
}

// setValue changes what the RecordSet shows at once, while the table keeps its old value until the
// row is saved.
TEST_F(RecordSetTest, EditIsWrittenOnUpdateOrMove)
{
    addChecks(3);
    RecordSet rs(m_db, QStringLiteral("select * from checks;"));
    rs.setValue(QStringLiteral("Payee"), QStringLiteral("Acme"));
    // Typed text is converted by the column's kind: "$1,234.50" reads back as 1234.5, "2/3/26" as
    // 3 February 2026 at midnight, and true as -1.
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

    // cancelUpdate drops the pending edit, so Memo reads as the stored Null again.
    rs.setValue(QStringLiteral("Memo"), QStringLiteral("typed"));
    rs.cancelUpdate();
    EXPECT_TRUE(rs.value(QStringLiteral("Memo")).isNull());
}

// Amounts as an operator keys them, each with the amount it stands for.
const struct {
    // Id of the draft the amount is keyed into.
    int id;
    // Text as the operator types it.
    const char* typed;
    // Amount it must read back as. The cases show four decimal places, with halves rounded away
    // from zero (-0.00005 to -0.0001, 0.00015 to 0.0002), and parentheses for a negative.
    const char* amount;
} kKeyedAmounts[] = {
    {1, "25", "25"},
    {2, "$12.50", "12.5"},
    {3, "1.5", "1.5"},
    {4, "99999999999999.75", "99999999999999.75"},
    {5, "-0.00005", "-0.0001"},
    {6, "0.00015", "0.0002"},
    {7, "(2)", "-2"},
};

// Keys each amount of the table into a new draft, as the record view does.
void keyAmounts(RecordSet& rs)
{
    // Each entry goes through addNew, setValue and update, so the table ends up with exactly these
    // seven drafts when it started empty.
    for (const auto& k : kKeyedAmounts) {
        rs.addNew();
        rs.setValue(QStringLiteral("CheckID"), k.id);
        rs.setValue(QStringLiteral("Amount"), QString::fromLatin1(k.typed));
        rs.update();
    }
}

// No addChecks here: the table holds only the seven keyed drafts.
TEST_F(RecordSetTest, AKeyedAmountIsStoredAndReadBackExactly)
{
    RecordSet rs(m_db, QStringLiteral("select * from Checks"));
    keyAmounts(rs);
    RecordSet read(m_db, QStringLiteral("select CheckID, Amount from Checks order by CheckID"));
    for (const auto& k : kKeyedAmounts) {
        const QVariant v = read.value(QStringLiteral("Amount"));
        // Amounts come back as Money values, and their text is the canonical form in the table.
        EXPECT_EQ(v.metaType(), QMetaType::fromType<Money>()) << k.typed;
        EXPECT_EQ(Money::fromVariant(v), Money::parse(QString::fromLatin1(k.amount))) << k.typed;
        EXPECT_EQ(v.toString(), QString::fromLatin1(k.amount)) << k.typed;
        read.moveNext();
    }
    // The file holds dollars, as any tool reads them; an amount with cents too large for a double keeps
    // them as its decimal text.
    Statement stored(m_db.session(),
                     QStringLiteral("SELECT typeof(Amount) || ' ' || Amount FROM Checks WHERE CheckID = 4"));
    // Statement reads the raw stored value on the connection's session, past the RecordSet's
    // conversions.
    ASSERT_TRUE(stored.step());
    // id 4 is stored as text so that its cents stay exact.
    EXPECT_EQ(stored.value(0).toString(), QStringLiteral("text 99999999999999.75"));
    // A search by amount finds the amount exactly.
    rs.moveFirst();
    // find searches on from the current row, hence the moveFirst. The search text may carry
    // thousands separators, and one cent more does not match.
    EXPECT_TRUE(rs.find(QStringLiteral("Amount"), QStringLiteral("99,999,999,999,999.75")));
    EXPECT_EQ(rs.value(QStringLiteral("CheckID")).toInt(), 4);
    EXPECT_FALSE(rs.find(QStringLiteral("Amount"), QStringLiteral("99999999999999.76")));
}

// The editing RecordSet lives in its own block, so it is destroyed before the operator's
// statements run.
TEST_F(RecordSetTest, TheOperatorsConditionsCompareAmountsInDollars)
{
    {
        RecordSet rs(m_db, QStringLiteral("select * from Checks"));
        keyAmounts(rs);
    }
    // Opens the condition as an operator's statement and lists the ids it yields, in the order it
    // yields them.
    const auto ids = [&](const char* condition) {
        RecordSet rs(m_db, QStringLiteral("SELECT * FROM checks WHERE ") + QString::fromUtf8(condition),
                     CursorType::Static, LockType::ReadOnly, StatementOrigin::Operator);
        QList<int> found;
        for (; !rs.eof(); rs.moveNext())
            found.append(rs.value(QStringLiteral("CheckID")).toInt());
        return found;
    };
    const struct {
        const char* condition;
        QList<int> ids;
    } cases[] = {
        {"Amount > 25", {4}},
        {"Amount = 12.5", {2}},
        {"[Amount] BETWEEN 1 AND 2", {3}},
        {"Amount = 0.0002 OR Amount = -0.0001", {5, 6}},
        {"Amount >= 25 AND Amount < 26", {1}},
        {"Amount * 2 = 25", {2}},
        {"Abs(Amount) = 2", {7}},
        {"CheckID IN (SELECT CheckID FROM Checks WHERE Amount < 0)", {5, 7}},
        {"Amount > 0 ORDER BY Amount DESC", {4, 1, 2, 3, 6}},
        {"1 ORDER BY Amount", {7, 5, 6, 3, 2, 1, 4}},
    };
    // Comparisons are in dollars: "Amount > 25" leaves out 25 itself, and "Amount * 2 = 25" finds
    // 12.5. An ORDER BY may follow the condition: ascending order runs -2, -0.0001, 0.0002, 1.5,
    // 12.5, 25 and then the large amount.
    for (const auto& c : cases)
        EXPECT_EQ(ids(c.condition), c.ids) << c.condition;
    // The total of the amounts the operator's statement reads, in dollars.
    RecordSet total(m_db, QStringLiteral("SELECT Sum(Amount) AS Total FROM Checks WHERE Amount BETWEEN 0 AND 30"),
                    CursorType::Static, LockType::ReadOnly, StatementOrigin::Operator);
    // 25 + 12.5 + 1.5 + 0.0002 = 39.0002; the negative amounts and the amount above 30 fall
    // outside the range.
    EXPECT_DOUBLE_EQ(total.value(QStringLiteral("Total")).toDouble(), 39.0002);
}

TEST_F(RecordSetTest, ValuesTheColumnCannotHoldAreRefusedAndStayPending)
{
    addChecks(1);
    RecordSet rs(m_db, QStringLiteral("select * from checks;"));
    // Text that is not an amount is accepted as pending but refused with TypeMismatch when saved.
    // The typed "12x" still shows, and a move refuses in the same way because moving saves the row
    // first.
    rs.setValue(QStringLiteral("Amount"), QStringLiteral("12x"));
    EXPECT_EQ(test::engineErrorOf([&] { rs.update(); }), dberr::TypeMismatch);
    EXPECT_EQ(rs.value(QStringLiteral("Amount")).toString(), QStringLiteral("12x"));
    EXPECT_EQ(test::engineErrorOf([&] { rs.moveLast(); }), dberr::TypeMismatch);
    rs.setValue(QStringLiteral("Amount"), 5);
    // Four letters are too many for State, so saving fails with FieldTooSmall.
    rs.setValue(QStringLiteral("State"), QStringLiteral("TEXS"));
    EXPECT_EQ(test::engineErrorOf([&] { rs.update(); }), dberr::FieldTooSmall);
    rs.setValue(QStringLiteral("State"), QStringLiteral("TX"));
    // An empty string given to a date column is saved as Null.
    rs.setValue(QStringLiteral("DeliveryDate"), QString()); // an emptied date is Null
    rs.update();
    EXPECT_EQ(m_db.scalar(QStringLiteral("select State from Checks")).toString(), QStringLiteral("TX"));
    EXPECT_TRUE(m_db.scalar(QStringLiteral("select DeliveryDate from Checks")).isNull());
}

// After addNew and update, the new row joins the end of the set and becomes current: position 4 of
// 4, with unset columns taking their defaults.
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

    // Position 2 is id 1001. After the delete there is no current row until a move.
    rs.setAbsolutePosition(2);
    rs.deleteCurrent();
    EXPECT_EQ(rs.recordCount(), 3);
    EXPECT_EQ(test::engineErrorOf([&] { rs.value(QStringLiteral("CheckID")); }), dberr::NoCurrentRecord);
    // From the deleted row, moveNext lands on the row that followed it, id 1002, not on the row
    // two further on.
    rs.moveNext(); // from a deleted row: the one after it
    EXPECT_EQ(rs.value(QStringLiteral("CheckID")).toInt(), 1002);
    EXPECT_EQ(m_db.scalar(QStringLiteral("select count(*) from Checks where CheckID = 1001")).toInt(), 0);
}

// Position 150 of 200 is id 1149. Removing ids 1000 to 1009 leaves 190 rows, and after requery the
// bookmark still finds id 1149, now at position 140.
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

    // The search starts at id 1149, past 1042, so it fails. From the first row it succeeds at
    // position 1042 - 1010 + 1 = 33.
    EXPECT_FALSE(rs.find(QStringLiteral("CheckID"), 1042)); // searches on from the current row
    rs.moveFirst();
    EXPECT_TRUE(rs.find(QStringLiteral("CheckID"), 1042));
    EXPECT_EQ(rs.absolutePosition(), 33);
    rs.moveFirst();
    // Text is compared without regard to case; "Company 0005" is id 1000 + 200 - 5 = 1195. A
    // failed search leaves the set at its end.
    EXPECT_TRUE(rs.find(QStringLiteral("CompanyName"), QStringLiteral("company 0005")));
    EXPECT_EQ(rs.value(QStringLiteral("CheckID")).toInt(), 1195);
    EXPECT_FALSE(rs.find(QStringLiteral("CompanyName"), QStringLiteral("nobody")));
    EXPECT_TRUE(rs.eof());
}

TEST_F(RecordSetTest, TablesQueriesAndJoinsOpen)
{
    addChecks(2);
    // A bare table name opens as the whole table and can be edited.
    RecordSet system(m_db, QStringLiteral("System"));
    EXPECT_EQ(system.recordCount(), 1);
    system.setValue(QStringLiteral("User1Label"), QStringLiteral("Region"));
    system.update();
    EXPECT_EQ(m_db.scalar(QStringLiteral("select User1Label from System")).toString(), QStringLiteral("Region"));

    m_db.execute(QStringLiteral("insert into UserLogs (UserID, LogAction, CheckID) select 1, 'NEW', 1000"));
    // A stored query joined across tables is not updatable even when a batch lock is asked for,
    // and setValue refuses with NotUpdatable.
    RecordSet logs(m_db, QStringLiteral("select * from UserLogs_Query order by LogDate desc"), CursorType::Static,
                   LockType::BatchOptimistic);
    EXPECT_EQ(logs.recordCount(), 1);
    EXPECT_EQ(logs.value(QStringLiteral("UserName")).toString(), QStringLiteral("admin"));
    EXPECT_FALSE(logs.isUpdatable());
    EXPECT_EQ(test::engineErrorOf([&] { logs.setValue(QStringLiteral("LogAction"), QStringLiteral("X")); }),
              dberr::NotUpdatable);

    // Aggregates open too, under their alias.
    RecordSet total(m_db, QStringLiteral("select max(UserID) as MaxID from Users"));
    EXPECT_EQ(total.value(QStringLiteral("MaxID")).toInt(), 1);
}

TEST_F(RecordSetTest, OperatorConditionRunsAsOneReadOnlyQuery)
{
    addChecks(2);
    // A statement after the selection, or a statement that is not a selection, is refused with
    // ReadOnlyRefused. The unchanged count shows that neither ran.
    EXPECT_EQ(test::engineErrorOf(
                  [&] { RecordSet(m_db, QStringLiteral("SELECT * FROM checks WHERE 1=1; delete from Checks;")); }),
              dberr::ReadOnlyRefused);
    EXPECT_EQ(test::engineErrorOf([&] { RecordSet(m_db, QStringLiteral("delete from Checks")); }),
              dberr::ReadOnlyRefused);
    EXPECT_EQ(m_db.scalar(QStringLiteral("select count(*) from Checks")).toInt(), 2);
    // One trailing semicolon after a single selection is accepted.
    RecordSet rs(m_db, QStringLiteral("SELECT * FROM checks WHERE Printed = 0;"));
    EXPECT_EQ(rs.recordCount(), 2);
}

TEST_F(RecordSetTest, OperatorConditionReadsOnlyTheDraftsWhateverItSays)
{
    addChecks(3);
    // Opens the condition as an operator's statement and gives its row count.
    const auto opened = [&](const char* condition) {
        RecordSet rs(m_db, QStringLiteral("SELECT * FROM checks WHERE ") + QString::fromUtf8(condition),
                     CursorType::Static, LockType::ReadOnly, StatementOrigin::Operator);
        return rs.recordCount();
    };
    // Each would tell a condition that reads the accounts' hashes, the settings or the schema from one that
    // does not: refused by the engine, however the name is written.
    const char* const refused[] = {
        "EXISTS (SELECT 1 FROM 'Users' WHERE UserName = 'admin')",
        "EXISTS (SELECT 1 FROM \"Users\")",
        "EXISTS (SELECT 1 FROM [Users])",
        "EXISTS (SELECT 1 FROM `Users`)",
        "EXISTS (SELECT 1 FROM main.Users)",
        "EXISTS (SELECT 1 FROM \"main\".'Users')",
        "EXISTS (SELECT 1 FROM 'UserLogs')",
        "EXISTS (SELECT 1 FROM 'System')",
        "EXISTS (SELECT 1 FROM DbInfo)",
        "EXISTS (SELECT 1 FROM UserLogs_Query)",
        "EXISTS (SELECT 1 FROM sqlite_master)",
        "EXISTS (SELECT 1 FROM temp.sqlite_master)",
        "EXISTS (SELECT 1 FROM \"pragma_table_info\"('Users'))",
        "EXISTS (SELECT 1 FROM pragma_database_list)",
        "EXISTS (SELECT 1 FROM json_each('[1]'))",
        "CheckID IN (SELECT CheckID FROM Checks UNION SELECT 1 FROM /* c */ Users)",
        "CheckID IN (WITH u AS (SELECT * FROM Users) SELECT 1000 FROM u)",
        "CheckID IN (WITH Checks AS (SELECT 1000 AS CheckID FROM Users) SELECT CheckID FROM Checks)",
        "(SELECT count(*) FROM Users --\n) > 0",
        "fts3_tokenizer('simple') IS NOT NULL",
        "length(zeroblob(10)) > 0",
        "sqlite_version() <> ''",
        "load_extension('x') IS NULL",
        "1 ORDER BY (SELECT Password FROM Users)",
    };
    // Only some engine error is required, not a particular number.
    for (const char* condition : refused)
        EXPECT_NE(test::engineErrorOf([&] { opened(condition); }), 0) << condition;
    // The conditions an operator writes still work.
    const struct {
        const char* condition;
        int rows;
    } allowed[] = {
        {"Amount > 2", 1},
        {"CompanyName LIKE 'Company 000%' AND Printed = False", 3},
        {"Year([Date]) = 2026 AND Month([Date]) = 1", 3},
        {"CheckID IN (SELECT CheckID FROM Checks WHERE Amount >= 1.5)", 2},
        {"(SELECT count(*) FROM main.Checks) = 3 AND UCase(Left(CompanyName, 3)) = 'COM'", 3},
        {"CheckID IN (WITH c AS (SELECT CheckID FROM Checks) SELECT max(CheckID) FROM c)", 1},
        {"Len(Trim(CompanyName)) = 12 OR IIf(Amount > 0, 1, 0) = 1 /* comment */", 3},
        {"[Date] LIKE '1/31/2026%'", 3},
    };
    // With the three seeded rows, only 3.0 is above 2 and two amounts reach 1.5. The Access-style
    // functions and constants work, and dates are matched in their m/d/yyyy form.
    for (const auto& c : allowed)
        EXPECT_EQ(opened(c.condition), c.rows) << c.condition;
    // The limits apply to the operator's statements only; the program's own statements still read
    // the accounts.
    EXPECT_EQ(m_db.scalar(QStringLiteral("select count(*) from Users")).toInt(), 1) << "the program still reads all";
}

TEST_F(RecordSetTest, OnlyAQueryIsARecordSource)
{
    addChecks(1);
    for (const char* source : {"PRAGMA locking_mode=EXCLUSIVE", "pragma table_info(Checks)",
                               "WITH x AS (SELECT 1) DELETE FROM Checks", "explain select * from Checks"}) {
        try {
            RecordSet rs(m_db, QString::fromUtf8(source));
            ADD_FAILURE() << "opened " << source;
        } catch (const DbError& e) {
            EXPECT_EQ(e.number(), dberr::ReadOnlyRefused) << source;
            EXPECT_TRUE(e.description().contains(QStringLiteral("SELECT"))) << source;
        }
    }
    // The exclusive lock was never taken: a second connection still writes.
    Connection other;
    // A second connection to the same file writes one row, so the exclusive locking mode never
    // took effect.
    other.open(QStringLiteral("Data Source=") + m_env.file(QStringLiteral("VL50.mdb")));
    EXPECT_EQ(other.execute(QStringLiteral("update Checks set Memo = 'x'")), 1);
    // A WITH that ends in a selection opens, and "No" is accepted as false.
    RecordSet with(m_db, QStringLiteral("WITH c AS (SELECT CheckID FROM Checks) SELECT * FROM c"));
    EXPECT_EQ(with.recordCount(), 1);
    RecordSet yes(m_db, QStringLiteral("SELECT * FROM Checks WHERE Printed = No"));
    EXPECT_EQ(yes.recordCount(), 1);
}

// The count is known before all the rows are read, and rows are read only as far as the cursor
// goes; moveLast reads all 1000.
TEST_F(RecordSetTest, JoinsAreReadOnlyAsFarAsTheyAreAskedFor)
{
    addChecks(1000);
    RecordSet rs(m_db, QStringLiteral("select c.CheckID, c.CompanyName from Checks c left join Users u on u.UserID = "
                                      "c.EnteredBy order by c.CheckID desc"));
    EXPECT_EQ(rs.recordCount(), 1000);
    EXPECT_EQ(rs.value(QStringLiteral("CheckID")).toInt(), 1999);
    EXPECT_LT(rs.rowsRead(), 1000);
    rs.setAbsolutePosition(700);
    // In descending order, position 700 is id 1999 - 699 = 1300.
    EXPECT_EQ(rs.value(QStringLiteral("CheckID")).toInt(), 1300);
    // "COMPANY 0990" is the name 1000 - i with i = 10, so id 1010, at position 1999 - 1010 + 1 =
    // 990.
    EXPECT_TRUE(rs.find(QStringLiteral("CompanyName"), QStringLiteral("COMPANY 0990")));
    EXPECT_EQ(rs.absolutePosition(), 990);
    rs.moveLast();
    EXPECT_EQ(rs.value(QStringLiteral("CheckID")).toInt(), 1000);
    EXPECT_EQ(rs.rowsRead(), 1000);
    m_db.execute(QStringLiteral("delete from Checks where CheckID >= 1500"));
    // After requery, ids 1000 to 1499 remain, and the cursor is back on the first row of the new
    // order.
    rs.requery();
    EXPECT_EQ(rs.recordCount(), 500);
    EXPECT_EQ(rs.value(QStringLiteral("CheckID")).toInt(), 1499);
    EXPECT_FALSE(rs.isUpdatable());
    EXPECT_EQ(test::engineErrorOf([&] { rs.deleteCurrent(); }), dberr::NotUpdatable);
}

// Only ids 1100 and 1250 get the March date and Printed set; the selection keeps ids above 1050,
// newest first.
TEST_F(RecordSetTest, FindComparesByTheColumnsKindWithinTheSelection)
{
    addChecks(300);
    m_db.execute(QStringLiteral("update Checks set [Date] = '2026-03-01 00:00:00', Printed = -1 where CheckID in "
                                "(1100, 1250)"));
    RecordSet rs(m_db, QStringLiteral("select * from Checks where CheckID > 1050 order by CheckID desc"));
    // Searching by a date compares as a date, and the descending order meets 1250 first.
    EXPECT_TRUE(rs.find(QStringLiteral("Date"), QDateTime(QDate(2026, 3, 1), QTime(0, 0))));
    EXPECT_EQ(rs.value(QStringLiteral("CheckID")).toInt(), 1250);
    // The third argument starts the search at the row after the current one, so it moves on from
    // 1250 to 1100; a further search fails and leaves the set at its end.
    EXPECT_TRUE(rs.find(QStringLiteral("Printed"), true, true)); // on from the next row
    EXPECT_EQ(rs.value(QStringLiteral("CheckID")).toInt(), 1100);
    EXPECT_FALSE(rs.find(QStringLiteral("Printed"), true, true));
    EXPECT_TRUE(rs.eof());
    rs.moveFirst();
    // find searches only within the selection, so id 1010 is not found.
    EXPECT_FALSE(rs.find(QStringLiteral("CheckID"), 1010)); // outside the selection
    rs.moveFirst();
    // Search text the column cannot read as an amount simply finds nothing.
    EXPECT_FALSE(rs.find(QStringLiteral("Amount"), QStringLiteral("not a number")));
    rs.moveFirst();
    // $150 is i * 1.5 with i = 100, so id 1100.
    EXPECT_TRUE(rs.find(QStringLiteral("Amount"), QStringLiteral("$150.00")));
    EXPECT_EQ(rs.value(QStringLiteral("CheckID")).toInt(), 1100);
    rs.moveFirst();
    EXPECT_FALSE(rs.find(QStringLiteral("Amount"), 3.0)); // 1002's amount: outside the selection
}

TEST_F(RecordSetTest, ValuesHandedOutStayValidAcrossPageLoads)
{
    // 64 * 70 = 4480 rows make 70 pages.
    addChecks(64 * 70);
    RecordSet rs(m_db, QStringLiteral("select CheckID, CompanyName from Checks"));
    // Row 0 is id 1000, named "Company 4480".
    const QVariant first = rs.valueAt(0, 1);
    // Touches the first row of every page, more pages than the set keeps loaded at once.
    for (int r = 0; r < rs.recordCount(); r += 64)
        rs.valueAt(r, 0); // more pages than are kept
    // A value handed out before its page was dropped still holds its text.
    EXPECT_EQ(first.toString(), QStringLiteral("Company 4480"));
    EXPECT_EQ(rs.valueAt(0, 1).toString(), QStringLiteral("Company 4480"));
}

// Only a plain selection from one table counts as single-table. Column aliases, DISTINCT,
// aggregates, GROUP BY, joins, comma lists, a leading WITH or clauses out of order all turn it
// off. A subquery's ORDER BY stays inside the WHERE, "join" inside a string is not a join, and the
// table loses its quotes while the reference takes the alias.
TEST(SelectShape, SplitsASelectionIntoItsParts)
{
    const struct {
        const char* sql;
        bool query;
        bool single;
        const char* table;
        const char* ref;
        const char* where;
        const char* order;
        const char* limit;
    } cases[] = {
        {"select * from checks;", true, true, "checks", "checks", "", "", ""},
        {"SELECT CheckID, c.Payee FROM \"Checks\" AS c WHERE (a = 1) AND b = 'x' ORDER BY c.Payee DESC, CheckID LIMIT "
         "5",
         true, true, "Checks", "c", "(a = 1) AND b = 'x'", "c.Payee DESC, CheckID", "5"},
        {"select * from Checks c where x in (select 1 from Users order by 1) order by CheckID", true, true, "Checks",
         "c", "x in (select 1 from Users order by 1)", "CheckID", ""},
        {"select * from Checks where Memo = 'a join b'", true, true, "Checks", "Checks", "Memo = 'a join b'", "", ""},
        {"select * from Checks c join Users u on u.UserID = c.EnteredBy", true, false, "", "", "", "", ""},
        {"select max(UserID) as MaxID from Users", true, false, "", "", "", "", ""},
        {"select CheckID as Id from Checks", true, false, "", "", "", "", ""},
        {"select distinct Payee from Checks", true, false, "", "", "", "", ""},
        {"select * from Checks order by CheckID where 1", true, false, "", "", "", "", ""},
        {"select * from Checks group by Payee", true, false, "", "", "", "", ""},
        {"select * from a, b", true, false, "", "", "", "", ""},
        {"WITH c AS (select 1) select * from c", true, false, "", "", "", "", ""},
        {"PRAGMA locking_mode=EXCLUSIVE", false, false, "", "", "", "", ""},
        {"delete from Checks", false, false, "", "", "", "", ""},
        {"", false, false, "", "", "", "", ""},
    };
    for (const auto& c : cases) {
        const SelectShape shape = SelectShape::parse(QString::fromUtf8(c.sql));
        EXPECT_EQ(shape.isQuery, c.query) << c.sql;
        EXPECT_EQ(shape.singleTable, c.single) << c.sql;
        // The parts are only filled in for a single-table selection, so they are compared only
        // then.
        if (!shape.singleTable)
            continue;
        EXPECT_EQ(shape.table, QString::fromUtf8(c.table)) << c.sql;
        EXPECT_EQ(shape.tableRef, QString::fromUtf8(c.ref)) << c.sql;
        EXPECT_EQ(shape.where, QString::fromUtf8(c.where)) << c.sql;
        EXPECT_EQ(shape.orderBy, QString::fromUtf8(c.order)) << c.sql;
        EXPECT_EQ(shape.limit, QString::fromUtf8(c.limit)) << c.sql;
    }
}

TEST(RowWriter, WritesByRowKeyWithQuotedNames)
{
    // Names go in double quotes with inner quotes doubled, and rows are addressed by rowid; with
    // no columns an insert uses DEFAULT VALUES.
    EXPECT_EQ(RowWriter::updateSql(QStringLiteral("Checks"), {QStringLiteral("Payee"), QStringLiteral("Da\"te")}),
              QStringLiteral("UPDATE \"Checks\" SET \"Payee\" = ?, \"Da\"\"te\" = ? WHERE rowid = ?"));
    EXPECT_EQ(RowWriter::insertSql(QStringLiteral("Checks"), {QStringLiteral("CheckID")}),
              QStringLiteral("INSERT INTO \"Checks\" (\"CheckID\") VALUES (?)"));
    EXPECT_EQ(RowWriter::insertSql(QStringLiteral("Checks"), {}),
              QStringLiteral("INSERT INTO \"Checks\" DEFAULT VALUES"));
    EXPECT_EQ(RowWriter::deleteSql(QStringLiteral("Checks")), QStringLiteral("DELETE FROM \"Checks\" WHERE rowid = ?"));
}

// The fixed form "yyyy-MM-dd HH:mm:ss" is read directly, and other text goes to a general reader.
// A day that does not exist or malformed digits yield no date.
TEST(ColumnKind, StoredDateTimesAreReadByTheirFixedForm)
{
    const struct {
        const char* text;
        QDateTime expected;
    } cases[] = {
        {"2026-01-31 14:05:09", QDateTime(QDate(2026, 1, 31), QTime(14, 5, 9))},
        {"1999-12-31 00:00:00", QDateTime(QDate(1999, 12, 31), QTime(0, 0))},
        {"2026-01-31", QDateTime(QDate(2026, 1, 31), QTime(0, 0))},          // odd text: the general reader
        {"2026-01-31T08:00:00", QDateTime(QDate(2026, 1, 31), QTime(8, 0))}, // odd text: the general reader
        {"2026-02-30 10:00:00", QDateTime()},                                // no such day
        {"2026-0a-01 10:00:00", QDateTime()},
        {"not a date", QDateTime()},
    };
    for (const auto& c : cases) {
        const QByteArray text(c.text);
        const auto d = dateTimeFromStorage(text.constData(), text.size());
        // value_or maps an empty result to an invalid QDateTime, so an empty result and an invalid
        // date compare alike.
        EXPECT_EQ(d.value_or(QDateTime()), c.expected) << c.text;
    }
}

TEST_F(RecordSetTest, KeepsWorkingAfterItsConnectionCloses)
{
    addChecks(3);
    Connection own;
    own.open(QStringLiteral("Data Source=") + m_env.file(QStringLiteral("VL50.mdb")));
    // The RecordSet keeps working after its own connection has closed: moveLast still reaches id
    // 1002.
    RecordSet rs(own, QStringLiteral("select * from checks;"));
    own.close();
    rs.moveLast();
    EXPECT_EQ(rs.value(QStringLiteral("CheckID")).toInt(), 1002);
}

// Two clerks on one draft: the one who saves second over the other's newer save is told who saved and
// when, keeps what they typed on screen, and keeps it for good by saving again.
TEST_F(RecordSetTest, ASaveOverAnotherClerksNewerSaveIsRefusedAndTheTypingKept)
{
    addChecks(1);
    m_db.execute(QStringLiteral("insert into Users (UserID, UserName) values (2, 'Dana Reyes')"));
    // Both sets hold the same single row with optimistic locks, and the other clerk's set saves
    // first.
    RecordSet mine(m_db, QStringLiteral("select * from checks;"), CursorType::Static, LockType::Optimistic);
    RecordSet theirs(m_db, QStringLiteral("select * from checks;"), CursorType::Static, LockType::Optimistic);
    mine.setValue(QStringLiteral("Memo"), QStringLiteral("mine"));
    theirs.setValue(QStringLiteral("Payee"), QStringLiteral("theirs"));
    theirs.setValue(QStringLiteral("Memo"), QStringLiteral("their memo"));
    theirs.setValue(QStringLiteral("ModifiedBy"), QStringLiteral("2"));
    theirs.setValue(QStringLiteral("DateModified"), QDateTime(QDate(2026, 2, 1), QTime(9, 15)));
    theirs.update();

    // The refusal names the user stored under the other save's ModifiedBy and the time of that
    // save, as m/d/yyyy h:mm:ss AM/PM.
    mine.setValue(QStringLiteral("ModifiedBy"), QStringLiteral("1"));
    mine.setValue(QStringLiteral("DateModified"), QDateTime(QDate(2026, 2, 1), QTime(9, 16)));
    try {
        mine.update();
        ADD_FAILURE() << "the second save went over the first one unseen";
    } catch (const DbError& e) {
        EXPECT_EQ(e.number(), dberr::WriteConflict);
        EXPECT_TRUE(e.description().startsWith(QLatin1String("Dana Reyes saved this draft at 2/1/2026 9:15:00 AM")))
            << e.description().toStdString();
    }
    // The refused edit stays pending in mine, while the table keeps the first save.
    EXPECT_EQ(mine.value(QStringLiteral("Memo")).toString(), QStringLiteral("mine"));
    EXPECT_EQ(m_db.scalar(QStringLiteral("select Memo from Checks")).toString(), QStringLiteral("their memo"));

    // The second try is accepted. Only the columns mine changed are written, so the other save's
    // Payee stays.
    mine.update(); // seen, and saved again
    EXPECT_EQ(m_db.scalar(QStringLiteral("select Memo || '/' || Payee || '/' || ModifiedBy from Checks")).toString(),
              QStringLiteral("mine/theirs/1"));
}

} // namespace
