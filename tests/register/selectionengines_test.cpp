#include "common/money.h"
#include "data/connection.h"
#include "data/dberror.h"
#include "data/schema.h"
#include "data/statement.h"
#include "pgtestdb.h"
#include "register/selection.h"
#include "testenv.h"

#include <gtest/gtest.h>
#include <memory>
#include <QDateTime>

using namespace vellora;

namespace {

enum class Engine { File, Server };

// The same drafts on either engine; each statement the program builds, and each condition an operator
// may type, must choose the same drafts on both.
class SelectionOnBothEnginesTest : public testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        if (GetParam() == Engine::File) {
            m_db.openFile(m_env.createDatabase(), test::TestEnv::password());
        } else {
            m_server = std::make_unique<test::TestPostgresDatabase>();
            const QString address = QString::fromStdString(m_server->connectionString());
            NewDatabaseOptions options;
            options.databasePassword = test::TestEnv::password();
            options.hashCost = PasswordHash::Cost::Minimal;
            Schema::createDatabase(address, options);
            m_db.openFile(address, test::TestEnv::password());
        }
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
        for (const auto& d : drafts)
            m_db.execute(QStringLiteral("INSERT INTO Checks (CheckID, Payee, Amount, [Date], Printed, Memo, "
                                        "CompanyName) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                         QVariantList{d.id, QString::fromUtf8(d.payee),
                                      QVariant::fromValue(*Money::parse(QLatin1String(d.amount))), d.date, d.printed,
                                      d.memo ? QVariant(QString::fromUtf8(d.memo)) : QVariant(),
                                      QString::fromUtf8(d.company)});
    }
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
        QList<int> ids;
        const auto st = m_db.prepare(sql, origin);
        int at = -1;
        for (int i = 0; i < st->columnCount(); ++i)
            if (st->columnName(i).compare(QLatin1String("CheckID"), Qt::CaseInsensitive) == 0)
                at = i;
        while (st->step())
            ids.append(static_cast<int>(st->int64(at)));
        return ids;
    }
    static QList<int> sorted(QList<int> ids)
    {
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    test::TestEnv m_env;
    std::unique_ptr<test::TestPostgresDatabase> m_server;
    Connection m_db;
};

TEST_P(SelectionOnBothEnginesTest, TheProgramsSelectionsChooseTheSameDrafts)
{
    addDeposit(1001, {{2026, 12, 13}, {16, 5}}, "/srv/deposits/20261213.icl");
    addDeposit(1003, {{2026, 12, 13}, {16, 5}}, "/srv/deposits/20261213.icl");
    addDeposit(1004, {{2026, 12, 14}, {9, 0}}, "/srv/deposits/20261214.icl");
    const UserLabels labels;
    const auto by = [&](const char* field, const char* op, const char* value) {
        return selection::selectByStatement(QString::fromUtf8(field), QString::fromUtf8(op), QString::fromUtf8(value),
                                            labels)
            .sql;
    };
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
    for (const auto& c : cases) {
        const QList<int> got = chosen(c.sql, StatementOrigin::Program);
        EXPECT_EQ(c.ordered ? got : sorted(got), c.ordered ? c.ids : sorted(c.ids)) << c.sql.toStdString();
    }
}

TEST_P(SelectionOnBothEnginesTest, AnOperatorsConditionMeansTheSameAndReadsTheDraftsOnly)
{
    const auto sqlCondition = [](const char* condition) {
        return selection::selectByStatement(QStringLiteral("SQL"), QStringLiteral("="), QString::fromUtf8(condition),
                                            {})
            .sql;
    };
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
        EXPECT_NE(test::engineErrorOf([&] {
                      chosen(QStringLiteral("SELECT * FROM checks WHERE ") + QString::fromUtf8(refused),
                             StatementOrigin::Operator);
                  }),
                  0)
            << refused;
    }
    EXPECT_EQ(m_db.scalar(QStringLiteral("select count(*) from Checks")).toInt(), 5);
}

INSTANTIATE_TEST_SUITE_P(Engines, SelectionOnBothEnginesTest, testing::Values(Engine::File, Engine::Server),
                         [](const testing::TestParamInfo<Engine>& info) {
                             return std::string(info.param == Engine::File ? "File" : "Server");
                         });

} // namespace
