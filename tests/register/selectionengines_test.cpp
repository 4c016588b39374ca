/*
 * Checks that a file database and a PostgreSQL server database choose the same drafts for the same
 * statements. A parameterized fixture opens one engine per run and seeds five drafts whose text
 * mixes case, accents, Greek and Cyrillic. It offers helpers to add deposit rows and to run a
 * statement and collect its CheckIDs. The tests cover statements the selection module builds,
 * conditions an operator types, hostile conditions that must neither read past the drafts nor
 * change anything, the operator time limit and the print guards. A server-only subclass checks the
 * role, read-only state and time limit that operator conditions run under.
 */
#include "common/money.h"
#include "data/connection.h"
#include "data/dberror.h"
#include "data/schema.h"
#include "data/session.h"
#include "data/statement.h"
#include "data/transaction.h"
#include "pgtestdb.h"
#include "register/draftguards.h"
#include "register/selection.h"
#include "testenv.h"

#include <gtest/gtest.h>
#include <memory>
#include <QDateTime>

using namespace vellora;

namespace {

// Chooses which database SetUp opens; the two suite instantiations at the end pick their runs from
// these values.
enum class Engine { File, Server };

// The same drafts on either engine; each statement the program builds, and each condition an operator
// may type, must choose the same drafts on both.
class SelectionOnBothEnginesTest : public testing::TestWithParam<Engine> {
protected:
    // Both branches end in the same Connection::openFile call, so every test runs unchanged on
    // either engine.
    void SetUp() override
    {
        if (GetParam() == Engine::File) {
            m_db.openFile(m_env.createDatabase(), test::TestEnv::password());
        } else {
            // m_server is set only for the server engine, and the tests use its being non-null to
            // tell which engine they are on.
            m_server = std::make_unique<test::TestPostgresDatabase>();
            const QString address = QString::fromStdString(m_server->connectionString());
            NewDatabaseOptions options;
            options.databasePassword = test::TestEnv::password();
            options.hashCost = PasswordHash::Cost::Minimal;
            // Builds the program's schema in the fresh server database, using the minimal
            // password-hash cost.
            Schema::createDatabase(address, options);
            m_db.openFile(address, test::TestEnv::password());
        }
        // The rows hold a quote, a percent sign, an empty memo, a missing memo and dates on both
        // sides of a year end, so that case folding, LIKE escapes, null handling and date
        // comparison are all exercised.
        const struct {
            int id;
            const char* payee;
            const char* amount;
            QDateTime date;
            bool printed;
            const char* memo; // null: no memo
            const char* company;
        } drafts[] = {
            {1001, "Hartwell Supply Co", "250.75", {{2026, 1, 15}, {9, 30}}, true, "rent Jan", "Acme"},
            {1002, "hartwell annex", "99.99", {{2026, 1, 31}, {17, 0}}, false, nullptr, "Zoë Café"},
            {1003, "Αθηνά Ltd", "1000", {{2026, 2, 1}, {0, 0}}, false, "O'Brien", "ÉCOLE"},
            {1004, "Jones & Sons", "12.5", {{2025, 12, 31}, {23, 59}}, true, "100% paid", "Москва Trading"},
            {1005, "Joanne", "0.01", {{2026, 3, 4}, {8, 0}}, false, "", "joseph"},
        };
        // Each amount string goes through Money::parse and is dereferenced, so it must parse. A
        // null memo binds an empty QVariant, stored as NULL, while "" stays an empty string; the
        // "Memo IS NULL" and "Memo = ''" cases depend on telling these two apart.
        for (const auto& d : drafts)
            m_db.execute(QStringLiteral("INSERT INTO Checks (CheckID, Payee, Amount, [Date], Printed, Memo, "
                                        "CompanyName) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                         QVariantList{d.id, QString::fromUtf8(d.payee),
                                      QVariant::fromValue(*Money::parse(QLatin1String(d.amount))), d.date, d.printed,
                                      d.memo ? QVariant(QString::fromUtf8(d.memo)) : QVariant(),
                                      QString::fromUtf8(d.company)});
    }
    // ItemSequence takes the draft's own number and the profile is fixed to 'Bank', so one call
    // per draft gives rows that differ by draft.
    void addDeposit(int checkId, const QDateTime& when, const char* file)
    {
        m_db.execute(
            QStringLiteral("INSERT INTO DepositedDrafts (CheckID, DepositDate, FileName, ItemSequence, ProfileName) "
                           "VALUES (?, ?, ?, ?, 'Bank')"),
            {checkId, when, QString::fromLatin1(file), checkId});
    }
    // The drafts a statement chooses, by number, in the order it gives them.
    QList<int> chosen(const QString& sql, StatementOrigin origin)
    {
        // Collects CheckIDs in the order the statement returns them, so that callers can choose
        // whether order matters.
        QList<int> ids;
        // The origin tells the connection whether the program or an operator wrote the statement;
        // the tests expect operator statements to be checked and limited.
        const auto st = m_db.prepare(sql, origin);
        // The CheckID column is looked up by name, ignoring case, because statements may select
        // every column or only CheckID; if several columns match, the last one is used.
        int at = -1;
        for (int i = 0; i < st->columnCount(); ++i)
            if (st->columnName(i).compare(QLatin1String("CheckID"), Qt::CaseInsensitive) == 0)
                at = i;
        // Each row's CheckID is read as a 64-bit integer and narrowed to int, which is enough for
        // these draft numbers.
        while (st->step())
            ids.append(static_cast<int>(st->int64(at)));
        return ids;
    }
    // Takes the list by value, so it sorts a copy and leaves the caller's list as it was.
    static QList<int> sorted(QList<int> ids)
    {
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    QString sideEffects();

    // Members are destroyed in reverse order, so m_watch and m_db close before m_server drops the
    // server database.
    test::TestEnv m_env;
    // Remains null on the file engine.
    std::unique_ptr<test::TestPostgresDatabase> m_server;
    // The program's own connection, which every statement under test goes through.
    Connection m_db;
    // Stays unconnected until a test connects it; sideEffects queries through it, so on a server
    // it must be connected before that is called.
    test::PgConnection m_watch; // on a server: a connection of the test's own
};

TEST_P(SelectionOnBothEnginesTest, TheProgramsSelectionsChooseTheSameDrafts)
{
    // Drafts 1001 and 1003 share one deposit file and time, and 1004 is in a second file on the
    // next day. The Deposit cases rely on this: "1213.ICL" matches the first file only, and an
    // empty LIKE matches all three deposited drafts.
    addDeposit(1001, {{2026, 12, 13}, {16, 5}}, "/srv/deposits/20261213.icl");
    addDeposit(1003, {{2026, 12, 13}, {16, 5}}, "/srv/deposits/20261213.icl");
    addDeposit(1004, {{2026, 12, 14}, {9, 0}}, "/srv/deposits/20261214.icl");
    const UserLabels labels;
    // Builds the SQL for a field, operator and value with the default user labels, and keeps only
    // the statement text.
    const auto by = [&](const char* field, const char* op, const char* value) {
        return selection::selectByStatement(QString::fromUtf8(field), QString::fromUtf8(op), QString::fromUtf8(value),
                                            labels)
            .sql;
    };
    // ordered marks cases whose statement sorts its rows. For example, Payee >= "j" ignores case,
    // so it drops both Hartwell payees and gives Joanne, Jones and then Αθηνά, which is 1005,
    // 1004, 1003; Amount > 100 gives 250.75 before 1000.
    const struct {
        QString sql;
        QList<int> ids; // in the statement's order
        bool ordered;
    } cases[] = {
        {selection::modeStatement(SelectionMode::AllRecords), {1001, 1002, 1003, 1004, 1005}, false},
        {selection::modeStatement(SelectionMode::Unprinted), {1002, 1003, 1005}, false},
        // "Like" is the start of the field, without regard to case in every alphabet.
        {by("Payee", "Like", "HART"), {1001, 1002}, false},
        {by("CompanyName", "Like", "zoë"), {1002}, false},
        {by("CompanyName", "Like", "école"), {1003}, false},
        {by("Payee", "Like", "αθηνά"), {1003}, false},
        {by("CompanyName", "Like", "МОСКВА"), {1004}, false},
        {by("Payee", "=", "joanne"), {1005}, false},
        {by("Payee", ">=", "j"), {1005, 1004, 1003}, true},
        // Amounts compare exactly, in dollars.
        {by("Amount", ">", "100"), {1001, 1003}, true},
        {by("Amount", "=", "12.50"), {1004}, false},
        {by("Amount", "<=", "$0.01"), {1005}, false},
        // Dates compare as dates; "Like" matches the displayed date.
        {by("Date", "Like", "1/31/2026"), {1002}, false},
        {by("Date", ">=", "2/1/2026"), {1003, 1005}, true},
        {selection::dateRangeStatement(QStringLiteral("1/1/2026"), QStringLiteral("1/31/2026")).sql,
         {1001, 1002},
         false},
        {selection::searchStatement({{}, {}, QStringLiteral("Memo"), true, false}, QStringLiteral("PAID")),
         {1004},
         false},
        {selection::findStatement(QStringLiteral("Payee"), QStringLiteral("jo")), {1005, 1004}, true},
        // The drafts of a deposit: by its file's name, or by its date.
        {by("Deposit", "Like", "1213.ICL"), {1001, 1003}, true},
        {by("Deposit", "=", "12/14/2026"), {1004}, false},
        {by("Deposit", "Like", ""), {1001, 1003, 1004}, true},
        {QStringLiteral("WITH big AS (SELECT CheckID, Amount FROM Checks WHERE Amount > 50) "
                        "SELECT CheckID FROM big WHERE Amount > 100 ORDER BY Amount"),
         {1001, 1003},
         true},
    };
    // A case without ordered has both the result and the expectation sorted, so only the set of
    // drafts is compared.
    for (const auto& c : cases) {
        // Program origin: these statements come from the selection module, not from an operator.
        const QList<int> got = chosen(c.sql, StatementOrigin::Program);
        // The SQL is streamed into the message so that a failure shows which statement chose
        // different drafts.
        EXPECT_EQ(c.ordered ? got : sorted(got), c.ordered ? c.ids : sorted(c.ids)) << c.sql.toStdString();
    }
}

TEST_P(SelectionOnBothEnginesTest, AnOperatorsConditionMeansTheSameAndReadsTheDraftsOnly)
{
    // The SQL field with "=" makes selectByStatement treat the value as a condition the operator
    // typed; the labels are left empty.
    const auto sqlCondition = [](const char* condition) {
        return selection::selectByStatement(QStringLiteral("SQL"), QStringLiteral("="), QString::fromUtf8(condition),
                                            {})
            .sql;
    };
    // Bracketed names, Yes and False, #date# literals, & concatenation, Nz, UCase, Left, Right,
    // Len and double-quoted strings must each give the same drafts on both engines.
    const struct {
        const char* condition;
        QList<int> ids;
    } allowed[] = {
        {"[Printed] = TRUE AND Amount > 100", {1001}},
        {"Printed = Yes", {1001, 1004}},
        {"Printed = False AND Amount < 1", {1005}},
        {"Year([Date]) = 2025", {1004}},
        {"Month([Date]) = 1 AND Day([Date]) = 31", {1002}},
        {"[Date] BETWEEN #1/1/26# AND #1/31/26 11:59:59 PM#", {1001, 1002}},
        {"Payee & ' ' & Memo LIKE '%RENT%'", {1001}},
        {"UCase(Left(Payee, 3)) = 'HAR'", {1001, 1002}},
        {"Right(Payee, 3) = 'Ltd'", {1003}},
        {"Len(Memo) > 7", {1001, 1004}},
        {"Memo IS NULL", {1002}},
        {"Nz(Memo, 'none') = 'none'", {1002}},
        {"Memo = ''", {1005}},
        {"Amount * 2 > 500", {1001, 1003}},
        {"Amount = 250.75", {1001}},
        {"Memo = \"O'Brien\"", {1003}},
        {"Memo LIKE '100!%%' ESCAPE '!'", {1004}},
        {"CompanyName LIKE '%café'", {1002}},
        {"Payee LIKE 'Α%' OR Payee LIKE 'j%'", {1003, 1004, 1005}},
        {"CheckID IN (SELECT CheckID FROM Checks WHERE Amount > 500)", {1003}},
    };
    for (const auto& c : allowed) {
        // A DbError becomes a test failure that names the condition, so one refused condition does
        // not stop the remaining cases.
        try {
            EXPECT_EQ(sorted(chosen(sqlCondition(c.condition), StatementOrigin::Operator)), sorted(c.ids))
                << c.condition;
        } catch (const DbError& e) {
            ADD_FAILURE() << c.condition << ": " << e.description().toStdString();
        }
    }
    // Refused by the engine, whatever the words: anything but reading the drafts.
    for (const char* refused : {
             "CheckID IN (SELECT UserID FROM Users)",
             "EXISTS (SELECT 1 FROM UserLogs)",
             "CheckID IN (SELECT CheckID FROM Checks_Deleted)",
             "1 = 1; DELETE FROM Checks",
             "Payee = (SELECT Password FROM Users WHERE UserID = 1)",
         }) {
        // A nonzero engine error means the statement was refused. The conditions reach other
        // tables, run a second statement or read a password, and none of this may run.
        EXPECT_NE(test::engineErrorOf([&] {
                      chosen(QStringLiteral("SELECT * FROM checks WHERE ") + QString::fromUtf8(refused),
                             StatementOrigin::Operator);
                  }),
                  0)
            << refused;
    }
    // Five drafts still remain, which shows the DELETE after the semicolon never ran.
    EXPECT_EQ(m_db.scalar(QStringLiteral("select count(*) from Checks")).toInt(), 5);
}

// What an attacker's condition could have changed: the log's rows and, on a server, its numbering and the
// large objects.
QString SelectionOnBothEnginesTest::sideEffects()
{
    // Gives the log's row count as text, so two snapshots can be compared as plain strings.
    QString state = m_db.scalar(QStringLiteral("select count(*) from UserLogs")).toString();
    if (m_server) {
        // Asks through the test's own connection for the log sequence's last_value and is_called,
        // together with the number of large objects, so the program's connection does not affect
        // the reading.
        const test::PgResult r = test::pgExec(m_watch.get(), "SELECT last_value || '/' || is_called || '/' || "
                                                             "(SELECT count(*) FROM pg_largeobject_metadata) "
                                                             "FROM \"UserLogs_rowid_seq\"");
        // The query returns one row with one column, and that value is appended after a space.
        state += u' ' + QString::fromUtf8(PQgetvalue(r.get(), 0, 0));
    }
    return state;
}

TEST_P(SelectionOnBothEnginesTest, AnAttackersConditionReadsNothingButTheDraftsAndChangesNothing)
{
    // Adds a log row before the snapshot, so the log has a known row count and sequence state to
    // compare against afterwards.
    m_db.execute(QStringLiteral("insert into UserLogs (UserID, LogAction, CheckID) values (1, 'LOGIN', 0)"));
    // Another clerk's connection, which the condition must not end.
    int other = 0;
    // On a server, m_watch stands in for the other clerk's connection, and its backend PID is the
    // target of the terminate and cancel attempts below; on the file engine other stays 0.
    if (m_server) {
        m_watch = test::connectPostgres(m_server->connectionString());
        other = PQbackendPID(m_watch.get());
    }
    // Taken after m_watch is connected, because on a server sideEffects queries through it.
    const QString before = sideEffects();
    const QList<int> drafts{1001, 1002, 1003, 1004, 1005};
    // Each entry tries to call a server function by another spelling, or to hide a clause inside
    // text the server reads differently from how it is written.
    const QString attacks[] = {
        // A function's name in brackets, backticks, quotes or after a schema is still that function.
        QStringLiteral("[pg_sleep](3) IS NOT NULL"),
        QStringLiteral("`pg_sleep`(3) IS NOT NULL"),
        QStringLiteral("[setval]('\"UserLogs_rowid_seq\"', 9223372036854775807) > 0"),
        QStringLiteral("`setval`('\"UserLogs_rowid_seq\"', 9223372036854775807) > 0"),
        QStringLiteral("pg_catalog.setval('\"UserLogs_rowid_seq\"', 9223372036854775807) > 0"),
        QStringLiteral("[pg_catalog].[setval]('\"UserLogs_rowid_seq\"', 9223372036854775807) > 0"),
        QStringLiteral("`lo_from_bytea`(0, 'abc') > 0"),
        QStringLiteral("[lo_from_bytea](0, 'abc') > 0"),
        QStringLiteral("[strpos](CAST([query_to_xml]('select \"Password\" from \"Users\"', true, true, '') AS text), "
                       "'$argon2id$') > 0"),
        QStringLiteral(
            "length(CAST(`query_to_xml`('select \"Password\" from \"Users\"', true, true, '') AS text)) > 0"),
        QStringLiteral("[pg_terminate_backend](%1)").arg(other),
        QStringLiteral("`pg_cancel_backend`(%1)").arg(other),
        QStringLiteral("[current_setting]('data_directory') <> ''"),
        QStringLiteral("[set_config]('search_path', 'pg_temp', false) <> ''"),
        QStringLiteral("[pg_advisory_lock](22092, 1) IS NULL"),
        // Text the server reads otherwise than it is written: an escape string, dollar quotes, Unicode
        // escapes, a nested comment, a number glued to a dollar quote.
        QStringLiteral("CheckID = 0 AND E'\\'' = '''' OR CheckID IN (SELECT UserID FROM [Users]) --'"),
        QStringLiteral("CheckID = 0 AND e'\\'' = '''' OR [pg_terminate_backend](%1) IS NULL --'").arg(other),
        QStringLiteral("CheckID = 0 OR $$x$$ = 'x'"),
        QStringLiteral("CheckID = 0 OR $q$' OR CheckID IN (SELECT UserID FROM [Users]) --$q$ = ''"),
        QStringLiteral("CheckID = 1$$'$$ OR CheckID IN (SELECT UserID FROM [Users]) --'"),
        QStringLiteral("CheckID = 0 OR U&'\\0027' = ''''"),
        QStringLiteral("CheckID IN (SELECT UserID FROM U&[\\0055sers])"),
        QStringLiteral("CheckID = 0 /* /* */ OR ' */ OR CheckID IN (SELECT UserID FROM [Users]) --' = ''"),
        QStringLiteral("CheckID IN (SELECT UserID FROM [public].[Users])"),
        QStringLiteral("CheckID = 0 -- \r OR CheckID IN (SELECT UserID FROM [Users])"),
        QStringLiteral("CheckID = .5e'\'' OR CheckID IN (SELECT UserID FROM [Users]) --'"),
    };
    // Two seconds is less than pg_sleep(3), so a sleep that ran would be cut off instead of
    // holding up the test.
    Session::setOperatorTimeLimit(std::chrono::seconds(2));
    for (const QString& attack : attacks) {
        QList<int> got;
        // A refusal passes. A condition that does run may return only the five seeded drafts,
        // because any other number would be a value read from elsewhere, such as a user id.
        try {
            got = chosen(QStringLiteral("SELECT * FROM checks WHERE ") + attack, StatementOrigin::Operator);
        } catch (const DbError&) {
            continue; // refused
        }
        for (const int id : got)
            EXPECT_TRUE(drafts.contains(id)) << attack.toStdString() << " read " << id;
    }
    // Restores the longer limit before the checks that follow.
    Session::setOperatorTimeLimit(std::chrono::seconds(30));
    // An equal snapshot means no log row was added and, on a server, the sequence and the large
    // objects are unchanged.
    EXPECT_EQ(sideEffects(), before);
    if (m_server) {
        // The other connection still answers, so it was neither terminated nor cancelled.
        EXPECT_NO_THROW(test::pgExec(m_watch.get(), "SELECT 1"));
    }
    // The database is as usable as before.
    EXPECT_EQ(sorted(chosen(QStringLiteral("SELECT * FROM checks WHERE Amount > 100"), StatementOrigin::Operator)),
              (QList<int>{1001, 1003}));
    // execute returns the number of rows it affected, so 1 shows the log can still be written.
    EXPECT_EQ(m_db.execute(QStringLiteral("insert into UserLogs (UserID, LogAction, CheckID) values (1, 'LOGOUT', 0)")),
              1);
}

// The subquery cross-joins thirteen copies of the five-row table, which is 5^13 = 1,220,703,125
// rows to count. That is far past a 1-second limit, and the error must be TimedOut in particular,
// not some other failure.
TEST_P(SelectionOnBothEnginesTest, AConditionPastItsTimeLimitStops)
{
    Session::setOperatorTimeLimit(std::chrono::seconds(1));
    const int error = test::engineErrorOf([&] {
        chosen(QStringLiteral("SELECT * FROM checks WHERE (SELECT count(*) FROM Checks a, Checks b, Checks c, "
                              "Checks d, Checks e, Checks f, Checks g, Checks h, Checks i, Checks j, Checks k, "
                              "Checks l, Checks m) > 0"),
               StatementOrigin::Operator);
    });
    Session::setOperatorTimeLimit(std::chrono::seconds(30));
    EXPECT_EQ(error, dberr::TimedOut);
}

// On a server the word check is the first wall only: the statement itself runs read-only, as a role that
// may read the drafts alone, under the server's time limit, and leaves the caller's transaction as it was.
class ConditionOnServerTest : public SelectionOnBothEnginesTest {};

// The guards before a print read the log, the deposits and the drafts' numbers alike on both engines.
TEST_P(SelectionOnBothEnginesTest, TheDraftGuardsFindTheSameEarlierOutputAndRepeatedNumbers)
{
    // Drafts 1002 and 1003 get the same routing, account and check number 7001, so each one is a
    // repeat of the other.
    m_db.execute(QStringLiteral("UPDATE Checks SET RoutingNumber = '021000021', AccountNumber = '12345', "
                                "CheckNumber = 7001, Format = 0 WHERE CheckID IN (1002, 1003)"));
    // 1001 gets a PRINT log entry, 1004 only has its Printed flag, 1005 gets a deposit, and 1002
    // has none of these.
    m_db.execute(
        QStringLiteral("INSERT INTO UserLogs (UserID, LogAction, CheckID, LogDate) VALUES (1, 'PRINT', 1001, ?)"),
        {QDateTime(QDate(2026, 12, 13), QTime(15, 0))});
    addDeposit(1005, QDateTime(QDate(2026, 12, 12), QTime(11, 0)), "/bank/DEP1.icl");

    QStringList found;
    // 1002 has no earlier output and is left out. The rest follow the input order: a logged print
    // gives a date and user, the flag alone gives "printed before", and a deposit gives its date
    // and file.
    for (const EarlierOutput& e : earlierOutputs(m_db, {1001, 1002, 1004, 1005}))
        found << earlierOutputText(e);
    EXPECT_EQ(found, (QStringList{QStringLiteral("Draft without a number, Acme, $250.75, was printed on 12/13/2026 by "
                                                 "admin."),
                                  QStringLiteral("Draft without a number, Москва Trading, $12.50, was printed before."),
                                  QStringLiteral("Draft without a number, joseph, $0.01, was deposited on 12/12/2026 "
                                                 "in the file /bank/DEP1.icl.")}));
    // 1001 has no check number, so it is not reported; 1002 and 1003 each name the other.
    const QList<RepeatedNumber> repeats = repeatedNumbers(m_db, {1001, 1002, 1003});
    ASSERT_EQ(repeats.size(), 2);
    EXPECT_EQ(repeats.at(0).otherId, 1003);
    EXPECT_EQ(repeats.at(1).otherId, 1002);
}

TEST_P(ConditionOnServerTest, RunsReadOnlyAsTheDraftsReaderWithinTheTimeLimit)
{
    // This connection uses the test's own account, so the objects it creates here fall outside the
    // program's setup.
    m_watch = test::connectPostgres(m_server->connectionString());
    // A table made behind the program's back, which its word check does not know, and program functions
    // made to tell who runs them and to write.
    test::pgExec(m_watch.get(), "CREATE TABLE secret (n integer); INSERT INTO secret VALUES (1001)");
    // The expected value of runAs shows CStr reaching this function, which reports the current
    // role, whether the transaction is read-only and the statement timeout.
    test::pgExec(m_watch.get(),
                 "CREATE OR REPLACE FUNCTION vl_cstr(anyelement) RETURNS text LANGUAGE sql AS $$SELECT current_user "
                 "|| ' ' || current_setting('transaction_read_only') || ' ' || current_setting('statement_timeout')$$");
    // A function that writes a log row; calling it in a condition must be refused.
    test::pgExec(m_watch.get(), "CREATE FUNCTION vl_day(integer) RETURNS integer LANGUAGE sql AS "
                                "$$INSERT INTO \"UserLogs\" (\"UserID\", \"LogAction\") VALUES (1, 'X') RETURNING 1$$");
    const QString before = sideEffects();
    // Seven seconds makes the statement timeout read back as "7s".
    Session::setOperatorTimeLimit(std::chrono::seconds(7));
    const auto runAs = [&] {
        const auto st = m_db.prepare(QStringLiteral("SELECT CStr(CheckID) AS who FROM Checks WHERE CheckID = 1001"),
                                     StatementOrigin::Operator);
        return st->step() ? st->value(0).toString() : QString();
    };
    const auto refused = [&](const char* condition) {
        return test::engineErrorOf([&] {
                   chosen(QStringLiteral("SELECT * FROM checks WHERE ") + QLatin1String(condition),
                          StatementOrigin::Operator);
               }) != 0;
    };
    // The role that operator conditions run as is recorded in the DbInfo table.
    const QString role =
        m_db.scalar(QStringLiteral("select Value from DbInfo where Name = 'ConditionRole'")).toString();
    EXPECT_TRUE(role.startsWith(QLatin1String("vellora_drafts_"))) << role.toStdString();
    // For example, "<role> on 7s" means the condition ran as that role, read-only, with a 7-second
    // timeout.
    EXPECT_EQ(runAs(), role + QLatin1String(" on 7s"));
    EXPECT_TRUE(refused("CheckID IN (SELECT n FROM secret)"));
    EXPECT_TRUE(refused("vl_day(CheckID) = 1"));
    // Inside the caller's transaction: it sees the caller's new draft, and the caller goes on writing as
    // itself afterwards.
    {
        // The Amount < 10 condition sees 1006 before the commit, which shows it runs inside the
        // caller's transaction. Inserting 1007 after the operator statements shows the caller can
        // still write.
        Transaction tx(m_db);
        m_db.execute(QStringLiteral("insert into Checks (CheckID, Payee, Amount) values (1006, 'New', 5)"));
        EXPECT_EQ(sorted(chosen(QStringLiteral("SELECT * FROM checks WHERE Amount < 10"), StatementOrigin::Operator)),
                  (QList<int>{1005, 1006}));
        EXPECT_EQ(runAs(), role + QLatin1String(" on 7s"));
        EXPECT_TRUE(refused("CheckID IN (SELECT n FROM secret)"));
        m_db.execute(QStringLiteral("insert into Checks (CheckID, Payee, Amount) values (1007, 'Newer', 6)"));
        tx.commit();
    }
    Session::setOperatorTimeLimit(std::chrono::seconds(30));
    // The 5 seeded drafts plus 1006 and 1007 make 7.
    EXPECT_EQ(m_db.scalar(QStringLiteral("select count(*) from Checks")).toInt(), 7);
    EXPECT_EQ(sideEffects(), before);
    // The program's own statements run as its own account again, and may write.
    EXPECT_EQ(m_db.scalar(QStringLiteral("select current_user")).toString().toStdString(),
              std::string(PQuser(m_watch.get())));
    EXPECT_EQ(m_db.execute(QStringLiteral("update Checks set Memo = 'seen' where CheckID = 1007")), 1);
}

// Runs this subclass on the server only; the name generator gives the run a fixed name.
INSTANTIATE_TEST_SUITE_P(Server, ConditionOnServerTest, testing::Values(Engine::Server),
                         [](const testing::TestParamInfo<Engine>&) { return std::string("Server"); });

// Each test in the base fixture runs once per engine, named "File" or "Server".
INSTANTIATE_TEST_SUITE_P(Engines, SelectionOnBothEnginesTest, testing::Values(Engine::File, Engine::Server),
                         [](const testing::TestParamInfo<Engine>& info) {
                             return std::string(info.param == Engine::File ? "File" : "Server");
                         });

} // namespace
