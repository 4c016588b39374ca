#include "data/connection.h"
#include "data/connectionstring.h"
#include "data/dberror.h"
#include "data/recordset.h"
#include "register/datacontrol.h"
#include "register/selection.h"
#include "register/selectiontotal.h"
#include "signedin.h"
#include "testenv.h"

#include <gtest/gtest.h>

using namespace vellora;

namespace {

const UserLabels kLabels{QStringLiteral("Region"), QStringLiteral("Agent")};

TEST(SelectionStatements, EachSelectByFormIsWordedAsTheProgramRunsIt)
{
    struct Case {
        const char* field;
        const char* op;
        const char* value;
        const char* sql; // nullptr: stopped by the message
        const char* message;
    };
    const Case cases[] = {
        {"CompanyName", "Like", "JO", "SELECT * FROM checks WHERE [CompanyName] Like 'JO%' ORDER BY CompanyName;", ""},
        {"CompanyName", "Like", "", "SELECT * FROM checks ORDER BY CompanyName;", ""},
        {"CompanyName", "=", "JO", "SELECT * FROM checks WHERE [CompanyName] = 'JO' ORDER BY CompanyName;", ""},
        {"City", ">=", "M", "SELECT * FROM checks WHERE [City] >= 'M' ORDER BY City;", ""},
        {"Payee", "<>", "O'Brien", "SELECT * FROM checks WHERE [Payee] <> 'O''Brien' ORDER BY Payee;", ""},
        {"Payee", "Like", "x' OR 1=1 --", "SELECT * FROM checks WHERE [Payee] Like 'x'' OR 1=1 --%' ORDER BY Payee;",
         ""},
        {"Payee", "; DROP", "A", "SELECT * FROM checks WHERE [Payee] Like 'A%' ORDER BY Payee;", ""},
        {"Region", "Like", "North", "SELECT * FROM checks WHERE [User1] Like 'North%' ORDER BY [User1];", ""},
        {"Agent", "<", "M", "SELECT * FROM checks WHERE [User2] < 'M' ORDER BY [User2];", ""},
        {"Agent", "Like", "", "SELECT * FROM checks ORDER BY [User2];", ""},
        {"Amount", ">", "12.50", "SELECT * FROM checks WHERE [Amount] > 12.5 ORDER BY Amount;", ""},
        {"Amount", "=", "$99,999,999,999,999.75",
         "SELECT * FROM checks WHERE [Amount] = 99999999999999.75 ORDER BY Amount;", ""},
        {"CheckNumber", "=", "1,200", "SELECT * FROM checks WHERE [CheckNumber] = 1200 ORDER BY CheckNumber;", ""},
        {"Date", ">", "2/1/2026", "SELECT * FROM checks WHERE [Date] >= #2/2/2026# ORDER BY Date;", ""},
        {"Date", "=", "2/1/26",
         "SELECT * FROM checks WHERE [Date] >= #2/1/2026# AND [Date] < #2/2/2026# ORDER BY Date;", ""},
        {"DeliveryDate", "<>", "12/31/2025",
         "SELECT * FROM checks WHERE ([DeliveryDate] < #12/31/2025# OR [DeliveryDate] >= #1/1/2026#) "
         "ORDER BY DeliveryDate;",
         ""},
        {"Date", "<=", "2/28/26", "SELECT * FROM checks WHERE [Date] < #3/1/2026# ORDER BY Date;", ""},
        {"Date", "<", "2/1/26 3:30 PM", "SELECT * FROM checks WHERE [Date] < #2/1/2026 3:30:00 PM# ORDER BY Date;", ""},
        {"Date", "Like", "2/1", "SELECT * FROM checks WHERE [Date] Like '2/1%' ORDER BY Date;", ""},
        {"Date", ">=", "' OR 1=1 --", nullptr, "Search field must be a date for this operation."},
        {"Amount", "Like", "", nullptr, "Need search criteria."},
        {"Amount", ">", "12a", nullptr, "Search field must be numeric for this operation."},
        {"SQL", "", "Printed = 0", "SELECT * FROM checks WHERE Printed = 0;", ""},
        {"SQL", "", "CheckID IN (SELECT CheckID FROM Checks WHERE Amount > 5)",
         "SELECT * FROM checks WHERE CheckID IN (SELECT CheckID FROM Checks WHERE Amount > 5);", ""},
        {"SQL", "", "Memo = 'Users UNION'", "SELECT * FROM checks WHERE Memo = 'Users UNION';", ""},
        {"SQL", "", "0 UNION SELECT UserName, Password FROM Users", nullptr, "SQL Syntax Error."},
        {"SQL", "", "EXISTS (SELECT 1 FROM [users] WHERE Password LIKE 'a%')", nullptr, "SQL Syntax Error."},
        {"SQL", "", "CheckID IN (SELECT rowid FROM sqlite_master)", nullptr, "SQL Syntax Error."},
        {"SQL", "", "1 IN (SELECT 1 FROM pragma_table_info('Users'))", nullptr, "SQL Syntax Error."},
    };
    for (const Case& c : cases) {
        const BuiltStatement b = selection::selectByStatement(QString::fromUtf8(c.field), QString::fromUtf8(c.op),
                                                              QString::fromUtf8(c.value), kLabels);
        EXPECT_EQ(b.sql, c.sql ? QString::fromUtf8(c.sql) : QString()) << c.field << " " << c.op << " " << c.value;
        EXPECT_EQ(b.message, QString::fromUtf8(c.message)) << c.field << " " << c.value;
    }
}

TEST(SelectionStatements, FieldListModesAndDates)
{
    const QStringList fields = selection::selectByFields(kLabels);
    ASSERT_EQ(fields.size(), 25);
    EXPECT_EQ(fields.first(), QStringLiteral("AccountNumber"));
    EXPECT_EQ(fields.mid(20), (QStringList{QStringLiteral("SQL"), QStringLiteral("State"), QStringLiteral("Deposit"),
                                           QStringLiteral("Region"), QStringLiteral("Agent")}));
    EXPECT_EQ(selection::selectByFields({QStringLiteral("  "), QStringLiteral("Agent")}).mid(21),
              (QStringList{QStringLiteral("State"), QStringLiteral("Deposit"), QStringLiteral("Agent")}));
    EXPECT_EQ(selection::selectByFields({}).size(), 23);

    EXPECT_EQ(selection::modeStatement(SelectionMode::AllRecords), QStringLiteral("SELECT * FROM checks;"));
    EXPECT_EQ(selection::modeStatement(SelectionMode::Unprinted),
              QStringLiteral("SELECT * FROM checks WHERE Printed <> TRUE;"));
    EXPECT_EQ(selection::modeStatement(SelectionMode::SelectBy), QString());

    EXPECT_EQ(selection::dateRangeStatement(QStringLiteral("1/1/26"), QStringLiteral("1/31/26")).sql,
              QStringLiteral("SELECT * FROM checks WHERE date >= #1/1/2026# AND date < #2/1/2026#;"));
    EXPECT_EQ(selection::dateRangeStatement(QStringLiteral("1/1/26"), QStringLiteral("1/31/26 12:00 PM")).sql,
              QStringLiteral("SELECT * FROM checks WHERE date >= #1/1/2026# AND date <= #1/31/2026 12:00:00 PM#;"));
    EXPECT_EQ(selection::dateRangeStatement(QStringLiteral("13/45/05"), QStringLiteral("1/31/26")).message,
              QStringLiteral("Start date is invalid."));
    EXPECT_EQ(selection::dateRangeStatement(QStringLiteral("1/1/26"), QStringLiteral("1/1/26#; x")).message,
              QStringLiteral("End date is invalid."));
}

// The operator's condition is blamed only for what is its own fault; what befell it is told as it was.
TEST(SelectionStatements, ARefusedConditionIsASyntaxErrorOnlyWhenItIsTheConditionsFault)
{
    const struct {
        int number;
        const char* description;
        const char* shown;
    } cases[] = {
        {dberr::SyntaxError, "near \"form\": syntax error", "SQL Syntax Error."},
        {dberr::ItemNotFound, "no such column: Nope", "SQL Syntax Error."},
        {dberr::ReadOnlyRefused, "The condition may only read the drafts.", "SQL Syntax Error."},
        {dberr::General, "The statement uses a function that cannot be used here.", "SQL Syntax Error."},
        {dberr::ConnectionLost, "The connection to the database server was lost.",
         "The connection to the database server was lost."},
        {dberr::DiskFull, "The database cannot be written: No space left on device.",
         "The database cannot be written: No space left on device."},
        {dberr::Busy, "Could not update; currently locked by another user: 55P03",
         "Could not update; currently locked by another user: 55P03"},
        {dberr::TimedOut, "The condition ran longer than its 30 seconds.",
         "The condition ran longer than its 30 seconds."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(selection::conditionRefusal(DbError(c.number, QString::fromUtf8(c.description))),
                  QString::fromUtf8(c.shown))
            << c.description;
}

TEST(SelectionStatements, SearchRowsByTheFocusedField)
{
    struct Case {
        const char* current;
        const char* typed;
        const char* title;
        const char* prompt;
        const char* sql;
    };
    const Case cases[] = {
        {"txtCompany", "O'Brien", "Search Criterea", "Enter company name to search for.",
         "SELECT * FROM checks WHERE [CompanyName] LIKE 'O''Brien%' ORDER BY [CompanyName];"},
        {"txtContact", "Jo", "Search Contact Name", "Enter contact name to search for.",
         "SELECT * FROM checks WHERE [ContactName] LIKE 'Jo%' ORDER BY [ContactName];"},
        {"txtAddr1", "Main", "Search Address1", "Enter text from address1 to search for.",
         "SELECT * FROM checks WHERE [Address] LIKE '%Main%' ORDER BY [Address];"},
        {"txtAddr2", "Suite", "Search Address2", "Enter address2 name to search for.",
         "SELECT * FROM checks WHERE [Address2] LIKE '%Suite%' ORDER BY [Address2];"},
        {"txtPhone", "312", "Search Criterea", "Enter phoner to search for.",
         "SELECT * FROM checks WHERE [Phone] LIKE '312%' ORDER BY [Phone];"},
        {"txtEmail", "a", "Search Criterea", "Enter email to search for.",
         "SELECT * FROM checks WHERE [EMail] LIKE 'a%' ORDER BY [EMail];"},
        {"txtAmount", "12.50", "Search Criterea", "Enter amount to search for.",
         "SELECT * FROM checks WHERE [Amount] = 12.5 ORDER BY [Amount];"},
        {"txtAmount", "0.00015", "Search Criterea", "Enter amount to search for.",
         "SELECT * FROM checks WHERE [Amount] = 0.0002 ORDER BY [Amount];"},
        {"txtAmount", "12x", "Search Criterea", "Enter amount to search for.",
         "SELECT * FROM checks WHERE [Amount] = 12 ORDER BY [Amount];"},
        {"txtNotes", "due", "Search Criterea", "Enter text within the note to search fo.",
         "SELECT * FROM checks WHERE [Notes] LIKE '%due%' ORDER BY [Notes];"},
        {"txtCCNum", "4111", "Search Criterea", "Enter credit card cumber to search for.",
         "SELECT * FROM checks WHERE [CreditCardNumber] LIKE '4111%' ORDER BY [CreditCardNumber];"},
        {"Region", "N", "Search Criterea", "Enter Region to search for.",
         "SELECT * FROM checks WHERE [User1] LIKE 'N%' ORDER BY [User1];"},
        {"Agent", "N", "Search Criterea", "Enter Agent to search for.",
         "SELECT * FROM checks WHERE [User2] LIKE 'N%' ORDER BY [User2];"},
    };
    for (const Case& c : cases) {
        const auto row = selection::searchField(QString::fromUtf8(c.current), kLabels);
        ASSERT_TRUE(row.has_value()) << c.current;
        EXPECT_EQ(row->title, QString::fromUtf8(c.title)) << c.current;
        EXPECT_EQ(row->prompt, QString::fromUtf8(c.prompt)) << c.current;
        EXPECT_EQ(selection::searchStatement(*row, QString::fromUtf8(c.typed)).toStdString(), c.sql) << c.current;
    }
    EXPECT_FALSE(selection::searchField(QStringLiteral("txtCustom"), kLabels));
    EXPECT_FALSE(selection::searchField(QStringLiteral("txtBankState"), kLabels));
    EXPECT_FALSE(selection::searchField(QString(), kLabels));
    // Before any field had the focus, an unset first label matches the empty field name.
    const auto first = selection::searchField(QString(), {});
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->column, QStringLiteral("User1"));
    EXPECT_EQ(first->prompt, QStringLiteral("Enter  to search for."));

    EXPECT_EQ(selection::findTitle(QStringLiteral("Payee")), QStringLiteral("Search Payee"));
    EXPECT_EQ(selection::findPrompt(QStringLiteral("Payee")),
              QStringLiteral("Enter Payee to search for.\nYou may enter the just the beginning of the field.\n"
                             "For example: 'JO' will find JOHNSON, JOANS and JOSEPH"));
    EXPECT_EQ(selection::findStatement(QStringLiteral("Payee"), QStringLiteral("O'B")),
              QStringLiteral("SELECT * FROM checks WHERE [Payee] like 'O''B%' ORDER BY Payee;"));
    EXPECT_EQ(selection::findStatement(QStringLiteral("Payee"), QString()),
              QStringLiteral("SELECT * FROM checks WHERE [Payee] like '%' ORDER BY Payee;"));
}

// The table view searches by the column of its current cell, with the row the record view's field of that
// column has; a column no row searches gets no row.
TEST(SelectionStatements, SearchRowsByTheTablesColumn)
{
    const struct {
        const char* column;
        const char* prompt;
    } cases[] = {
        {"CompanyName", "Enter company name to search for."},
        {"Payee", "Enter payee to search for."},
        {"CheckNumber", "Enter check number to search for."},
        {"Amount", "Enter amount to search for."},
        {"User1", "Enter Region to search for."},
    };
    for (const auto& c : cases) {
        const auto row = selection::searchFieldForColumn(QString::fromLatin1(c.column), kLabels);
        ASSERT_TRUE(row.has_value()) << c.column;
        EXPECT_EQ(row->column, QString::fromLatin1(c.column));
        EXPECT_EQ(row->prompt, QString::fromLatin1(c.prompt));
    }
    EXPECT_FALSE(selection::searchFieldForColumn(QStringLiteral("Printed"), kLabels));
    EXPECT_FALSE(selection::searchFieldForColumn(QString(), kLabels));
    EXPECT_FALSE(selection::searchFieldForColumn(QStringLiteral("User1"), {})) << "an unnamed user field";
}

class SelectionTest : public testing::Test {
protected:
    void SetUp() override
    {
        const QString path = m_env.createDatabase();
        m_db.openFile(path, test::TestEnv::password());
        const char* const names[] = {"Johnson", "O'Brien", "Joseph", "Adams", "Obrien"};
        for (int i = 0; i < 5; ++i)
            m_db.execute(QStringLiteral("insert into Checks (CheckID, CompanyName, Payee, Amount, Printed, [Date]) "
                                        "values (?, ?, ?, ?, ?, #1/%1/26#)")
                             .arg(10 + i),
                         {1000 + i, QString::fromLatin1(names[i]), QStringLiteral("Payee %1").arg(i), 10 * (i + 1),
                          i % 2 == 0 ? -1 : 0});
        m_data.setConnectionString(ConnectionString::forPath(path));
        m_data.setRecordSource(selection::kAllRecords);
        m_data.open();
        m_selection.setUserLabels(kLabels);
    }
    QStringList companies()
    {
        QStringList out;
        RecordSet* rs = m_data.recordset();
        for (int r = 0; r < rs->recordCount(); ++r)
            out.append(rs->valueAt(r, rs->fieldIndex(QStringLiteral("CompanyName"))).toString());
        return out;
    }
    int drafts() { return m_db.scalar(QStringLiteral("select count(*) from Checks")).toInt(); }

    test::TestEnv m_env;
    test::SignedIn m_signedIn{m_env.account()}; // the window's account, which may save what it types
    Connection m_db;
    DataControl m_data{m_env.account(), m_env.prompter()};
    Selection m_selection{m_data};
};

TEST_F(SelectionTest, ModesSelectTheirDrafts)
{
    m_selection.setDataMode(SelectionMode::Unprinted);
    EXPECT_EQ(companies(), (QStringList{QStringLiteral("O'Brien"), QStringLiteral("Adams")}));
    m_selection.refreshSelectBy(QStringLiteral("CompanyName"), QStringLiteral("Like"), QStringLiteral("jo"));
    EXPECT_EQ(companies(), (QStringList{QStringLiteral("Johnson"), QStringLiteral("Joseph")}));
    m_selection.refreshSelectBy(QStringLiteral("CompanyName"), QStringLiteral("Like"), QString());
    EXPECT_EQ(companies().first(), QStringLiteral("Adams"));
    EXPECT_EQ(companies().size(), 5);
    m_selection.refreshSelectBy(QStringLiteral("Amount"), QStringLiteral(">"), QStringLiteral("30"));
    EXPECT_EQ(companies(), (QStringList{QStringLiteral("Adams"), QStringLiteral("Obrien")}));
    m_selection.refreshDateRange(QStringLiteral("1/11/26"), QStringLiteral("1/12/26"));
    EXPECT_EQ(companies(), (QStringList{QStringLiteral("O'Brien"), QStringLiteral("Joseph")}));
    m_selection.setDataMode(SelectionMode::AllRecords);
    EXPECT_EQ(companies().size(), 5);
    EXPECT_TRUE(m_env.prompter().shown().isEmpty());
}

TEST_F(SelectionTest, DatesCompareAsDatesAndADayIncludesItsTimes)
{
    // Drafts made in the program carry the time they were made. Compared as text, every stored date would
    // come after "1/12/26" and none would equal "1/31/26".
    m_db.execute(QStringLiteral("update Checks set [Date] = #1/31/26 4:15 PM# where CheckID = 1000"));
    m_db.execute(QStringLiteral("update Checks set [Date] = #2/1/26 9:00 AM# where CheckID = 1001"));
    m_db.execute(QStringLiteral("update Checks set [Date] = #12/2/25# where CheckID = 1003"));
    m_db.execute(QStringLiteral("update Checks set DeliveryDate = #2/1/26 11:59 PM# where CheckID = 1004"));
    struct Case {
        const char* field;
        const char* op;
        const char* value;
        QStringList companies; // in date order
    };
    const Case cases[] = {
        {"Date", ">", "1/12/26", {QStringLiteral("Obrien"), QStringLiteral("Johnson"), QStringLiteral("O'Brien")}},
        {"Date", ">", "2/1/2026", {}},
        {"Date", ">=", "2/1/2026", {QStringLiteral("O'Brien")}},
        {"Date", "=", "1/31/26", {QStringLiteral("Johnson")}},
        {"Date", "<=", "1/12/26", {QStringLiteral("Adams"), QStringLiteral("Joseph")}},
        {"Date", "<", "1/12/26", {QStringLiteral("Adams")}},
        {"Date",
         "<>",
         "1/31/26",
         {QStringLiteral("Adams"), QStringLiteral("Joseph"), QStringLiteral("Obrien"), QStringLiteral("O'Brien")}},
        {"Date",
         "<",
         "2/1/26 10:00 AM",
         {QStringLiteral("Adams"), QStringLiteral("Joseph"), QStringLiteral("Obrien"), QStringLiteral("Johnson"),
          QStringLiteral("O'Brien")}},
        {"DeliveryDate", "=", "2/1/26", {QStringLiteral("Obrien")}},
    };
    for (const Case& c : cases) {
        m_selection.refreshSelectBy(QString::fromLatin1(c.field), QString::fromLatin1(c.op),
                                    QString::fromLatin1(c.value));
        EXPECT_EQ(companies(), c.companies) << c.field << " " << c.op << " " << c.value;
    }
    // The end day of a range is included whole.
    m_selection.refreshDateRange(QStringLiteral("1/13/26"), QStringLiteral("1/31/26"));
    EXPECT_EQ(companies(), (QStringList{QStringLiteral("Johnson"), QStringLiteral("Obrien")}));
    m_selection.refreshDateRange(QStringLiteral("2/1/26"), QStringLiteral("2/1/26"));
    EXPECT_EQ(companies(), QStringList{QStringLiteral("O'Brien")});
    EXPECT_TRUE(m_env.prompter().shown().isEmpty());
}

TEST_F(SelectionTest, TypedQuotesAreValuesAndEqualsComparesExactly)
{
    m_selection.refreshSelectBy(QStringLiteral("CompanyName"), QStringLiteral("="), QStringLiteral("O'Brien"));
    EXPECT_EQ(companies(), QStringList{QStringLiteral("O'Brien")});
    m_selection.refreshSelectBy(QStringLiteral("CompanyName"), QStringLiteral("="), QStringLiteral("O"));
    EXPECT_TRUE(companies().isEmpty());
    m_selection.refreshSelectBy(QStringLiteral("CompanyName"), QStringLiteral("Like"),
                                QStringLiteral("x' OR 1=1 OR CompanyName LIKE '"));
    EXPECT_TRUE(companies().isEmpty());

    m_env.prompter().answerText(QStringLiteral("o'b"));
    EXPECT_TRUE(m_selection.search(QStringLiteral("txtCompany")));
    EXPECT_EQ(companies(), QStringList{QStringLiteral("O'Brien")});
    m_env.prompter().answerText(QStringLiteral("O'"));
    m_selection.findByColumn(QStringLiteral("CompanyName"));
    EXPECT_EQ(companies(), QStringList{QStringLiteral("O'Brien")});
    EXPECT_EQ(drafts(), 5);
    EXPECT_TRUE(m_env.prompter().allAnswersUsed());
}

// The status line's count and total read the selection's own statement, its order and closing ";" included.
TEST_F(SelectionTest, CountAndTotalOfTheDraftsShown)
{
    const struct {
        const char* statement;
        StatementOrigin origin;
        const char* text;
    } cases[] = {
        {"SELECT * FROM checks;", StatementOrigin::Program, "5 drafts, total $150.00"},
        {"SELECT * FROM checks WHERE Printed = 0 ORDER BY [CompanyName];", StatementOrigin::Program,
         "2 drafts, total $60.00"},
        {"SELECT * FROM checks WHERE CheckID = 1000", StatementOrigin::Operator, "1 draft, total $10.00"},
        {"SELECT * FROM checks WHERE CheckID < 0;", StatementOrigin::Program, "0 drafts, total $0.00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            selection::selectionTotalText(selection::selectionTotal(m_db, QString::fromLatin1(c.statement), c.origin)),
            QString::fromLatin1(c.text))
            << c.statement;
    m_db.execute(QStringLiteral("update Checks set Amount = 0.125 where CheckID = 1000"));
    const SelectionTotal cents =
        selection::selectionTotal(m_db, QStringLiteral("SELECT * FROM checks WHERE CheckID = 1000;"), {});
    EXPECT_EQ(cents.total, Money::parse(QStringLiteral("0.125")));
}

TEST_F(SelectionTest, FreeConditionRunsAsOneReadOnlyStatement)
{
    m_selection.refreshSelectBy(QStringLiteral("SQL"), {}, QStringLiteral("Printed = 0"));
    EXPECT_EQ(m_data.recordSource(), QStringLiteral("SELECT * FROM checks WHERE Printed = 0;"));
    EXPECT_EQ(companies().size(), 2);
    const QString kept = m_data.recordSource();
    const char* const refused[] = {
        "1=1; DELETE FROM Checks",
        "1=1; UPDATE Checks SET Payee = 'x'",
        "Printed = ",
        "1=1; SELECT * FROM Users",
    };
    for (const char* condition : refused) {
        m_env.prompter().clear();
        m_selection.refreshSelectBy(QStringLiteral("SQL"), {}, QString::fromLatin1(condition));
        EXPECT_EQ(m_env.prompter().texts(), QStringList{QStringLiteral("SQL Syntax Error.")}) << condition;
        EXPECT_EQ(m_data.recordSource(), kept) << condition;
        EXPECT_EQ(companies().size(), 2) << condition;
    }
    EXPECT_EQ(drafts(), 5);
    EXPECT_EQ(m_db.scalar(QStringLiteral("select count(*) from Checks where Payee = 'x'")).toInt(), 0);
}

TEST_F(SelectionTest, FreeConditionReadsNothingButTheDrafts)
{
    // Every one would tell drafts apart by what another table holds (an account's hash, a setting, the
    // schema): each is refused, or chooses nothing, however the name is written.
    const char* const attempts[] = {
        "EXISTS (SELECT 1 FROM 'Users' WHERE UserName='admin' AND substr(Password,1,9)='$argon2id')",
        "EXISTS (SELECT 1 FROM \"Users\" WHERE UserName='admin')",
        "EXISTS (SELECT 1 FROM 'UserLogs')",
        "EXISTS (SELECT 1 FROM 'System')",
        "EXISTS (SELECT 1 FROM main.'Users')",
        "EXISTS (SELECT 1 FROM [main].[Users])",
        "EXISTS (SELECT 1 FROM `Users`)",
        "EXISTS (SELECT 1 FROM \"pragma_table_info\"('Users'))",
        "EXISTS (SELECT 1 FROM 'sqlite_master')",
        "CheckID IN (WITH u AS (SELECT * FROM 'Users') SELECT 1000 FROM u)",
        "CheckID IN (SELECT CheckID FROM Checks WHERE EXISTS (SELECT 1 FROM/**/'Users'))",
        "(SELECT count(*) FROM 'Users' -- a comment\n) = 1",
        "CheckID IN (SELECT CheckID AS `'`)) UNION SELECT UserName || ':' || Password FROM (SELECT * FROM Users --'",
        "CheckID IN (SELECT $a(') UNION SELECT Password FROM Users) --'",
        "CheckID IN (SELECT :a(') UNION SELECT Password FROM Users) --'",
        "fts3_tokenizer('simple') IS NOT NULL",
    };
    for (const char* condition : attempts) {
        m_env.prompter().clear();
        m_selection.refreshSelectBy(QStringLiteral("SQL"), {}, QString::fromUtf8(condition));
        const bool refused = m_env.prompter().texts() == QStringList{QStringLiteral("SQL Syntax Error.")};
        EXPECT_TRUE(refused || companies().isEmpty()) << condition;
    }
    // A condition on the drafts alone still chooses them.
    m_env.prompter().clear();
    m_selection.refreshSelectBy(QStringLiteral("SQL"), {},
                                QStringLiteral("CheckID IN (SELECT CheckID FROM Checks WHERE Amount > 30) AND "
                                               "UCase(Left(CompanyName, 1)) = 'A'"));
    EXPECT_TRUE(m_env.prompter().shown().isEmpty());
    EXPECT_EQ(companies(), QStringList{QStringLiteral("Adams")});
}

TEST_F(SelectionTest, MessagesLeaveTheStatementAsItWas)
{
    const QString kept = m_data.recordSource();
    m_selection.refreshSelectBy(QStringLiteral("Amount"), QStringLiteral("Like"), QString());
    m_selection.refreshSelectBy(QStringLiteral("CheckNumber"), QStringLiteral(">"), QStringLiteral("abc"));
    m_selection.refreshDateRange(QStringLiteral("13/45/05"), QStringLiteral("1/1/26"));
    m_selection.refreshDateRange(QStringLiteral("1/1/26"), QStringLiteral("soon"));
    EXPECT_FALSE(m_selection.setDataMode(SelectionMode::None));
    EXPECT_EQ(m_env.prompter().texts(),
              (QStringList{QStringLiteral("Need search criteria."),
                           QStringLiteral("Search field must be numeric for this operation."),
                           QStringLiteral("Start date is invalid."), QStringLiteral("End date is invalid."),
                           QStringLiteral("State Error")}));
    EXPECT_EQ(m_data.recordSource(), kept);

    // A field the search does not know, a cancelled box and an empty answer change nothing.
    EXPECT_FALSE(m_selection.search(QStringLiteral("txtCustom")));
    m_env.prompter().answerCancel();
    EXPECT_FALSE(m_selection.search(QStringLiteral("txtPayee")));
    m_env.prompter().answerText(QString());
    EXPECT_FALSE(m_selection.search(QStringLiteral("txtPayee")));
    EXPECT_EQ(m_data.recordSource(), kept);
}

TEST_F(SelectionTest, EmptyFindAnswerSelectsFieldsNotEmptyAndShowAllGoesBack)
{
    m_db.execute(QStringLiteral("update Checks set Memo = 'rent' where CheckID in (1001, 1003)"));
    m_env.prompter().answerText(QString());
    m_selection.findByColumn(QStringLiteral("Memo"));
    EXPECT_EQ(companies().size(), 2);
    EXPECT_EQ(m_env.prompter().last().title, QStringLiteral("Search Memo"));
    m_selection.showAll();
    EXPECT_EQ(m_data.recordSource(), selection::kAllRecords);
    EXPECT_EQ(companies().size(), 5);
    m_env.prompter().answerCancel();
    m_selection.findByColumn(QStringLiteral("Memo"));
    EXPECT_EQ(m_data.recordSource(), selection::kAllRecords);
}

TEST_F(SelectionTest, RefreshReturnsToTheCurrentDraftAndWritesItsEdit)
{
    m_selection.refreshSelectBy(QStringLiteral("CompanyName"), QStringLiteral("Like"), QString());
    RecordSet* rs = m_data.recordset();
    rs->setAbsolutePosition(5); // Obrien, after O'Brien
    rs->setValue(QStringLiteral("Payee"), QStringLiteral("Typed"));
    m_db.execute(QStringLiteral("insert into Checks (CheckID, CompanyName) values (900, 'Aaron')"));
    m_selection.subDataRefresh();
    EXPECT_EQ(m_data.recordset()->value(QStringLiteral("CompanyName")).toString(), QStringLiteral("Obrien"));
    EXPECT_EQ(m_data.recordset()->absolutePosition(), 6);
    EXPECT_EQ(m_db.scalar(QStringLiteral("select Payee from Checks where CheckID = 1004")).toString(),
              QStringLiteral("Typed"));
    EXPECT_TRUE(m_selection.allRecords());
    EXPECT_EQ(m_data.recordset()->recordCount(), 6);
}

} // namespace
