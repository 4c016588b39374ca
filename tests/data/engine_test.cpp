#include "data/connection.h"
#include "data/dberror.h"
#include "data/session.h"
#include "data/sqliteengine.h"
#include "data/statement.h"
#include "testenv.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace vellora;

namespace {

class EngineTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_path = m_env.createDatabase();
        m_db.openFile(m_path, test::TestEnv::password());
    }

    test::TestEnv m_env;
    QString m_path;
    Connection m_db;
};

TEST_F(EngineTest, EveryValueKindBindsAndReadsBack)
{
    const QByteArray blob("\0\x01\xff bytes", 9);
    const QByteArray text = QStringLiteral("Émile “Zola” Ωmega").toUtf8();
    const struct {
        const char* name;
        QVariant bound;
        ValueType type;
        QVariant read;
    } cases[] = {
        {"null", QVariant(), ValueType::Null, QVariant()},
        {"small integer", 42, ValueType::Integer, 42},
        {"large integer", std::numeric_limits<qint64>::min(), ValueType::Integer, std::numeric_limits<qint64>::min()},
        {"yes", true, ValueType::Integer, -1},
        {"double", 1234.5678, ValueType::Double, 1234.5678},
        {"text", QString::fromUtf8(text), ValueType::Text, QString::fromUtf8(text)},
        {"empty text", QString(""), ValueType::Text, QString("")},
        {"blob", blob, ValueType::Blob, blob},
        {"empty blob", QByteArray(""), ValueType::Blob, QByteArray()},
    };
    auto st = m_db.prepare(QStringLiteral("select ?"));
    for (const auto& c : cases) {
        st->reset();
        st->bind(1, c.bound);
        ASSERT_TRUE(st->step()) << c.name;
        EXPECT_EQ(st->valueType(0), c.type) << c.name;
        EXPECT_EQ(st->isNull(0), c.type == ValueType::Null) << c.name;
        EXPECT_EQ(st->value(0), c.read) << c.name;
        switch (c.type) {
        case ValueType::Integer:
            EXPECT_EQ(st->int64(0), c.read.toLongLong()) << c.name;
            EXPECT_EQ(st->utf8(0), QByteArray::number(c.read.toLongLong())) << c.name;
            break;
        case ValueType::Double:
            EXPECT_EQ(st->real(0), c.read.toDouble()) << c.name;
            break;
        case ValueType::Text:
            EXPECT_EQ(st->utf8(0), c.read.toString().toUtf8()) << c.name;
            break;
        case ValueType::Blob:
            EXPECT_EQ(st->blob(0), c.read.toByteArray()) << c.name;
            break;
        case ValueType::Null:
            EXPECT_TRUE(st->utf8(0).isEmpty()) << c.name;
            break;
        }
        EXPECT_FALSE(st->step()) << c.name;
    }

    // Text bound without a copy, read back as bytes, and a column's name.
    auto named = m_db.prepare(QStringLiteral("select ? as Payee"));
    named->bindUtf8(1, text);
    ASSERT_TRUE(named->step());
    EXPECT_EQ(named->utf8(0), text);
    EXPECT_EQ(named->columnName(0), QStringLiteral("Payee"));
}

TEST_F(EngineTest, ErrorsKeepTheirNumbersAndWords)
{
    m_db.execute(QStringLiteral("insert into Checks (CheckID, Payee) values (1000, 'A')"));
    const struct {
        const char* sql;
        int number;
        const char* startsWith;
    } cases[] = {
        {"select from where", dberr::SyntaxError, "near"},
        {"select * from NoSuchTable", dberr::ItemNotFound, "no such table"},
        {"select NoSuchColumn from Checks", dberr::ItemNotFound, "no such column"},
        {"insert into Checks (CheckID, Payee) values (1000, 'B')", dberr::DuplicateKey,
         "The changes you requested were not successful because they would create duplicate values"},
        {"select printf('%d', 1)", dberr::General, "The statement uses a function that cannot be used here"},
        {"select zeroblob(200000000)", dberr::General, "The statement would make a value larger than 100 MB."},
    };
    for (const auto& c : cases) {
        try {
            m_db.execute(QString::fromUtf8(c.sql));
            ADD_FAILURE() << c.sql << " ran";
        } catch (const DbError& e) {
            EXPECT_EQ(e.number(), c.number) << c.sql << ": " << e.description().toStdString();
            EXPECT_TRUE(e.description().startsWith(QString::fromUtf8(c.startsWith)))
                << c.sql << ": " << e.description().toStdString();
        }
    }
    // The failed statements left the session as it was.
    EXPECT_EQ(m_db.scalar(QStringLiteral("select group_concat(Payee) from Checks")).toString(), QStringLiteral("A"));
}

// What befell a statement is told by its cause, never as a fault of the statement.
TEST(EngineErrors, NameTheirCause)
{
    const struct {
        int code;
        int number;
        const char* says;
        bool circumstance;
    } cases[] = {
        {SQLITE_FULL, dberr::DiskFull, "No space left on device", true},
        {SQLITE_BUSY, dberr::Busy, "currently locked by another user", true},
        {SQLITE_LOCKED, dberr::Busy, "currently locked by another user", true},
        {SQLITE_INTERRUPT, dberr::Cancelled, "the statement was stopped", true},
        {SQLITE_CORRUPT, dberr::UnrecognizedFormat, "Unrecognized database format", false},
        {SQLITE_CANTOPEN, dberr::FileNotFound, "Could not open the database file", false},
        {SQLITE_READONLY, dberr::General, "cannot be written", false},
        {SQLITE_ERROR, dberr::SyntaxError, "SQL logic error", false},
    };
    for (const auto& c : cases) {
        const DbError e = sqliteError(nullptr, c.code, QStringLiteral("VL50.mdb"));
        EXPECT_EQ(e.number(), c.number) << c.code;
        EXPECT_TRUE(e.description().contains(QString::fromLatin1(c.says))) << e.description().toStdString();
        EXPECT_EQ(dberr::isCircumstance(e.number()), c.circumstance) << c.code;
    }
    EXPECT_TRUE(dberr::isCircumstance(dberr::ConnectionLost));
    EXPECT_TRUE(dberr::isCircumstance(dberr::TimedOut));
}

TEST_F(EngineTest, AnOperatorsStatementReadsTheDraftsAndNothingElse)
{
    m_db.execute(QStringLiteral("insert into Checks (CheckID, Payee) values (1000, 'Émile')"));
    m_db.execute(QStringLiteral("create view Everyone as select UserName from Users"));
    const struct {
        const char* sql;
        bool allowed;
    } cases[] = {
        {"select CheckID from Checks where vl_left(Payee, 2) = 'ém' and Payee like 'é%'", true},
        {"with c(x) as (select CheckID from Checks) select x from c", true},
        {"select count(*) from Users", false},
        {"select * from Everyone", false},
        {"select CheckID from Checks where length(zeroblob(10)) > 0", false},
        {"pragma table_info(Checks)", false},
        {"delete from Checks", false},
        {"select * from sqlite_master", false},
    };
    for (const auto& c : cases) {
        const QString sql = QString::fromUtf8(c.sql);
        const int error = test::engineErrorOf([&] {
            auto st = m_db.prepare(sql, StatementOrigin::Operator);
            while (st->step()) {
            }
        });
        EXPECT_EQ(error, c.allowed ? 0 : dberr::General) << c.sql;
        // The program's own statement of the same text is not bound by those rules.
        if (!c.allowed && sql.startsWith(QLatin1String("select"))) {
            EXPECT_EQ(test::engineErrorOf([&] { m_db.prepare(sql); }), 0) << c.sql;
        }
    }
    EXPECT_EQ(m_db.scalar(QStringLiteral("select count(*) from Checks")).toInt(), 1);
}

} // namespace

namespace {

// What statements are made with is read from the catalog once and kept, until the schema changes: a date
// column made afterwards is matched as displayed all the same.
TEST_F(EngineTest, ALikeOnADateColumnMadeLaterMatchesTheDisplayedDate)
{
    m_db.execute(QStringLiteral("insert into Checks (CheckID, [Date]) values (1, ?)"),
                 {QDateTime(QDate(2026, 3, 4), QTime(9, 30))});
    EXPECT_EQ(m_db.scalar(QStringLiteral("select count(*) from Checks where [Date] like '3/4/2026%'")).toInt(), 1);
    m_db.execute(QStringLiteral("create table Later (Id integer primary key, Due DATETIME)"));
    m_db.execute(QStringLiteral("insert into Later (Id, Due) values (1, ?)"), {QDateTime(QDate(2026, 5, 6), QTime())});
    EXPECT_EQ(m_db.scalar(QStringLiteral("select count(*) from Later where Due like '5/6/2026%'")).toInt(), 1);
}

} // namespace
