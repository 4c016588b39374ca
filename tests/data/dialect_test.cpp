#include "data/dberror.h"
#include "data/sqldialect.h"
#include "data/sqltokenizer.h"
#include "testenv.h"

#include <gtest/gtest.h>

using namespace vellora;

namespace {

struct DialectCase {
    const char* name;
    const char* program;
    const char* engine;
};

class DialectTest : public testing::TestWithParam<DialectCase> {};

TEST_P(DialectTest, TranslatesToEngineSql)
{
    EXPECT_EQ(SqlDialect::translate(QString::fromUtf8(GetParam().program)), QString::fromUtf8(GetParam().engine));
}

// Every statement form the program writes, and the conditions operators type.
INSTANTIATE_TEST_SUITE_P(
    Forms, DialectTest,
    testing::Values(
        DialectCase{"PlainSelect", "select * from checks;", "select * from checks;"},
        DialectCase{"BracketedNames", "update Users set [Username]=?, [Password]=? where UserID = 3",
                    "update Users set \"Username\"=?, \"Password\"=? where UserID = 3"},
        DialectCase{"QuoteDoubledStaysText", "select * from Users where UserName = 'O''Brien' ",
                    "select * from Users where UserName = 'O''Brien' "},
        DialectCase{"DateBetween", "SELECT * FROM checks WHERE date BETWEEN #1/1/26# AND #1/31/2026#;",
                    "SELECT * FROM checks WHERE date BETWEEN '2026-01-01 00:00:00' AND '2026-01-31 00:00:00';"},
        DialectCase{"DateWithTime", "x = #2/3/26 1:05:09 PM#", "x = '2026-02-03 13:05:09'"},
        DialectCase{"TrueFalse", "SELECT * FROM checks WHERE Printed <> TRUE AND x = false;",
                    "SELECT * FROM checks WHERE Printed <> -1 AND x = 0;"},
        DialectCase{"MinusOneUntouched", "Printed = -1", "Printed = -1"},
        DialectCase{"DeleteStar", "DELETE * From TChecks", "DELETE From TChecks"},
        DialectCase{"DeletePlain", "delete from TChecks", "delete from TChecks"},
        DialectCase{"LikePercent", "SELECT * FROM checks WHERE [CompanyName] Like 'JO%' ORDER BY CompanyName;",
                    "SELECT * FROM checks WHERE \"CompanyName\" Like 'JO%' ORDER BY CompanyName;"},
        DialectCase{"InsertSelectNoTable", "insert into UserLogs (UserID, LogAction, CheckID)  select 1, 'LOGIN', 0",
                    "insert into UserLogs (UserID, LogAction, CheckID)  select 1, 'LOGIN', 0"},
        DialectCase{"InsertSelectStar", "insert into Checks_Deleted select * from Checks where CheckID = 1001",
                    "insert into Checks_Deleted select * from Checks where CheckID = 1001"},
        DialectCase{"MaxAs", "select max(UserID) as MaxID from Users", "select max(UserID) as MaxID from Users"},
        DialectCase{"EmptyResult", "select * from Checks where 0=1", "select * from Checks where 0=1"},
        DialectCase{"JoinAliases",
                    "select c.CheckID, u.UserName from Checks c inner join Users u on c.EnteredBy = u.UserID order by "
                    "c.CheckID desc",
                    "select c.CheckID, u.UserName from Checks c inner join Users u on c.EnteredBy = u.UserID order by "
                    "c.CheckID desc"},
        DialectCase{"DateColumnCompareUnwrapped", "Date > #1/1/26#", "Date > '2026-01-01 00:00:00'"},
        DialectCase{"DoubleQuotedIsText", "Payee = \"Smith \"\"Jr\"\"\"", "Payee = 'Smith \"Jr\"'"},
        DialectCase{"AmpersandJoinsText", "City & ', ' & State", "City || ', ' || State"},
        DialectCase{"FunctionsRenamed", "UCase(Payee) = 'X' AND Len(Memo) > 2 AND Year([Date]) = 2026",
                    "upper(Payee) = 'X' AND length(Memo) > 2 AND vl_year(\"Date\") = 2026"},
        DialectCase{"KeywordsInsideStringsUntouched", "Memo = 'TRUE & #1/1/26# [x] DELETE *'",
                    "Memo = 'TRUE & #1/1/26# [x] DELETE *'"},
        DialectCase{"TrueAsColumnOfTable", "t.True = 1", "t.True = 1"},
        DialectCase{"CommentKept", "select 1 -- TRUE\n", "select 1 -- TRUE\n"},
        DialectCase{"YesNoAnyCase", "Printed = Yes OR Printed = no AND x <> YES",
                    "Printed = -1 OR Printed = 0 AND x <> -1"},
        DialectCase{"OnOffAsValues", "update Users set LoggedIn = off where Deleted = On",
                    "update Users set LoggedIn = 0 where Deleted = -1"},
        DialectCase{"YesNoInAList", "Printed IN (Yes, No)", "Printed IN (-1, 0)"},
        DialectCase{"JoinOnStaysAKeyword", "select * from Checks c left join Users u on u.UserID = c.EnteredBy",
                    "select * from Checks c left join Users u on u.UserID = c.EnteredBy"},
        DialectCase{"YesNoInsideNamesAndTextUntouched",
                    "t.Yes = [No] AND YesNo = 'Yes' AND \"On\" = Yes_Flag AND select 1 as On",
                    "t.Yes = \"No\" AND YesNo = 'Yes' AND 'On' = Yes_Flag AND select 1 as On"}),
    [](const testing::TestParamInfo<DialectCase>& info) { return std::string(info.param.name); });

TEST(Dialect, BadDateLiteralIsASyntaxError)
{
    try {
        SqlDialect::translate(QStringLiteral("date = #13/45/05#"));
        FAIL() << "no error";
    } catch (const DbError& e) {
        EXPECT_EQ(e.number(), dberr::SyntaxError);
        EXPECT_TRUE(e.description().contains(QStringLiteral("#13/45/05#")));
    }
    EXPECT_THROW(SqlDialect::translate(QStringLiteral("date = #1/1/26")), DbError);
}

// A LIKE on a date column matches the date as displayed; which columns are dates comes from the
// database's declared types, handed in here.
TEST(Dialect, LikeOnADateColumnMatchesTheDisplayedDate)
{
    const QSet<QString> dates{QStringLiteral("DATE"), QStringLiteral("DELIVERYDATE")};
    const struct {
        const char* engine;
        const char* wrapped;
    } cases[] = {
        {"SELECT * FROM checks WHERE \"Date\" LIKE '1/31/2026%' ORDER BY \"Date\";",
         "SELECT * FROM checks WHERE vl_datetext(\"Date\") LIKE '1/31/2026%' ORDER BY \"Date\";"},
        {"c.DeliveryDate not like '2%'", "vl_datetext(c.DeliveryDate) not like '2%'"},
        {"CompanyName LIKE 'JO%' AND Date > '2026-01-01 00:00:00'",
         "CompanyName LIKE 'JO%' AND Date > '2026-01-01 00:00:00'"},
        {"Memo LIKE 'Date LIKE%'", "Memo LIKE 'Date LIKE%'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SqlDialect::matchDatesAsDisplayed(QString::fromUtf8(c.engine), dates), QString::fromUtf8(c.wrapped))
            << c.engine;
    EXPECT_EQ(SqlDialect::matchDatesAsDisplayed(QStringLiteral("Date LIKE '1%'"), {}),
              QStringLiteral("Date LIKE '1%'"));
}

// A prefix LIKE on an indexed text column gains the range its matches lie in; anything the range could
// change (NOT LIKE, ESCAPE, a comparison around it, a pattern opening with a wildcard) is left alone.
TEST(Dialect, PrefixLikeGainsItsRangeOnlyWhereItCannotChangeTheResult)
{
    const QSet<QString> indexed{QStringLiteral("CONTACTNAME"), QStringLiteral("PAYEE")};
    const struct {
        const char* engine;
        const char* rewritten;
    } cases[] = {
        {"SELECT * FROM checks WHERE \"ContactName\" like 'Contact 77%' ORDER BY ContactName;",
         "SELECT * FROM checks WHERE (\"ContactName\" like 'Contact 77%' AND \"ContactName\" >= 'Contact 77' COLLATE "
         "NOCASE AND \"ContactName\" < 'contact 78' COLLATE NOCASE) ORDER BY ContactName;"},
        {"WHERE Payee LIKE '%Smith%'", "WHERE Payee LIKE '%Smith%'"},
        {"WHERE Payee LIKE 'O''Br_en%'",
         "WHERE (Payee LIKE 'O''Br_en%' AND Payee >= 'O''Br' COLLATE NOCASE AND Payee < 'o''bs' COLLATE NOCASE)"},
        {"WHERE Payee LIKE 'AZ%'",
         "WHERE (Payee LIKE 'AZ%' AND Payee >= 'AZ' COLLATE NOCASE AND Payee < 'a{' COLLATE NOCASE)"},
        {"WHERE Payee LIKE 'Zo\u00e9%'",
         "WHERE (Payee LIKE 'Zo\u00e9%' AND Payee >= 'Zo' COLLATE NOCASE AND Payee < 'zp' COLLATE NOCASE)"},
        {"WHERE Payee NOT LIKE 'A%'", "WHERE Payee NOT LIKE 'A%'"},
        {"WHERE Payee LIKE 'A!%%' ESCAPE '!'", "WHERE Payee LIKE 'A!%%' ESCAPE '!'"},
        {"WHERE 1 = Payee LIKE 'A%'", "WHERE 1 = Payee LIKE 'A%'"},
        {"WHERE Memo LIKE 'A%'", "WHERE Memo LIKE 'A%'"},
        {"WHERE c.Payee LIKE 'A%'", "WHERE c.Payee LIKE 'A%'"},
        {"WHERE (Payee LIKE 'A%' OR ContactName LIKE 'b%')",
         "WHERE ((Payee LIKE 'A%' AND Payee >= 'A' COLLATE NOCASE AND Payee < 'b' COLLATE NOCASE) OR (ContactName "
         "LIKE 'b%' AND ContactName >= 'b' COLLATE NOCASE AND ContactName < 'c' COLLATE NOCASE))"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SqlDialect::rangeForPrefixLike(QString::fromUtf8(c.engine), indexed).toStdString(), c.rewritten);
}

TEST(Dialect, AStatementSeesAmountsInDollarsAndReturnsThemExact)
{
    const struct {
        const char* program;
        const char* engine;
    } cases[] = {
        {"SELECT * FROM checks WHERE Amount > 25 ORDER BY Amount;",
         "SELECT * FROM checks WHERE D{Amount} > 25 ORDER BY Amount;"},
        {"select * from Checks where [Amount] between 1 and 2",
         "select * from Checks where D{\"Amount\"} between 1 and 2"},
        {"select c.Amount, Amount as a, Amount b from Checks c where c.Amount = 12.5",
         "select c.Amount, Amount as a, Amount b from Checks c where D{c.Amount} = 12.5"},
        {"select Amount * 2, -Amount, sum(Amount) from Checks group by Amount order by Amount + 1 desc",
         "select D{Amount} * 2, -D{Amount}, sum(D{Amount}) from Checks group by Amount "
         "order by D{Amount} + 1 desc"},
        // A subquery's result is compared with, so it is in dollars too.
        {"select * from Checks where CheckID in (select CheckID from Checks where Amount >= 1.5) and Amount in "
         "(select Amount from Checks)",
         "select * from Checks where CheckID in (select CheckID from Checks where D{Amount} >= 1.5) and "
         "D{Amount} in (select D{Amount} from Checks)"},
        // Text, comments, other names and the writes are left as they are.
        {"select 'Amount > 1', Amount_x, amount(1) from Checks where Memo = \"Amount\" -- Amount\n",
         "select 'Amount > 1', Amount_x, amount(1) from Checks where Memo = 'Amount' -- Amount\n"},
        {"select x as Amount from t where Amount > 0", "select x as Amount from t where D{Amount} > 0"},
        // A written amount is dollars too, kept in its stored form; a copy keeps the stored form.
        {"update Checks set [Amount] = ?, Memo = 'x' where Amount > 0",
         "update Checks set \"Amount\" = vl_units(?), Memo = 'x' where D{Amount} > 0"},
        {"update Checks set Memo = 'x', Amount = Amount * (1 + 1)",
         "update Checks set Memo = 'x', Amount = vl_units(D{Amount} * (1 + 1))"},
        {"insert into Checks (CheckID, Amount, Memo) values (1, ?, 'a'), (2, (3) + 1, 'b')",
         "insert into Checks (CheckID, Amount, Memo) values (1, vl_units(?), 'a'), (2, vl_units((3) + 1), 'b')"},
        {"insert into Checks_Deleted select * from Checks where Amount > 0",
         "insert into Checks_Deleted select * from Checks where D{Amount} > 0"},
        {"insert into TChecks (CheckID, Amount) select CheckID, Amount from Checks",
         "insert into TChecks (CheckID, Amount) select CheckID, Amount from Checks"},
        // A named query returns the stored form, which the statement reads as dollars once.
        {"with c as (select CheckID, Amount from Checks where Amount > 5) select * from c where Amount > 10",
         "with c as (select CheckID, Amount from Checks where D{Amount} > 5) select * from c where D{Amount} > 10"},
        {"with c (id, a) as materialized (select CheckID, Amount * 2 from Checks) select a, Amount from c",
         "with c (id, a) as materialized (select CheckID, D{Amount} * 2 from Checks) select a, Amount from c"},
        {"create index x on Checks (Amount)", "create index x on Checks (Amount)"},
        {"select Amount from Checks union select Amount from Checks_Deleted order by Amount",
         "select Amount from Checks union select Amount from Checks_Deleted order by Amount"},
    };
    // D{x}: the amount in dollars of the column x.
    const auto expanded = [](QString sql) {
        for (qsizetype at = sql.indexOf(QLatin1String("D{")); at >= 0; at = sql.indexOf(QLatin1String("D{"))) {
            const qsizetype end = sql.indexOf(u'}', at);
            const QString x = sql.mid(at + 2, end - at - 2);
            sql.replace(at, end - at + 1, QStringLiteral("vl_dollars(%1)").arg(x));
        }
        return sql.toStdString();
    };
    for (const auto& c : cases)
        EXPECT_EQ(SqlDialect::translate(QString::fromUtf8(c.program)).toStdString(),
                  expanded(QString::fromUtf8(c.engine)))
            << c.program;
}

// Text that is never closed is refused, not cut short: "bob must not run as 'bo', [Usersx not as Users.
TEST(Dialect, UnclosedQuoteBracketOrCommentIsASyntaxError)
{
    const char* const cases[] = {
        "select * from Users where UserName = \"bob",
        "select * from Users where UserName = 'bob",
        "select * from [Usersx",
        "select * from Users /* where 1=0",
        "select * from Users where UserName = \"a\"\"",
    };
    for (const char* sql : cases)
        EXPECT_EQ(test::engineErrorOf([&] { SqlDialect::translate(QString::fromUtf8(sql)); }), dberr::SyntaxError)
            << sql;
    EXPECT_NO_THROW(SqlDialect::translate(QStringLiteral("select 1 /* closed */ -- to the end")));
}

TEST(Tokenizer, KeepsEveryCharacter)
{
    const QString sql = QStringLiteral("SELECT [a b], 'it''s', \"q\", #1/2/26#, 1.5e3, x<>y /* c */ ?;");
    QString joined;
    for (const SqlToken& t : SqlTokenizer::tokenize(sql))
        joined += t.text;
    EXPECT_EQ(joined, sql);
    const auto tokens = SqlTokenizer::tokenize(QStringLiteral("x<>y"));
    ASSERT_EQ(tokens.size(), 3);
    EXPECT_EQ(tokens[1].text, QStringLiteral("<>"));
}

TEST(Tokenizer, ReadsEveryQuotingFormTheEngineReads)
{
    using T = SqlToken::Type;
    // What the engine reads as a name or a parameter holding a quote must not open a string here.
    const struct {
        const char* sql;
        T type;
        const char* text;
    } cases[] = {
        {"`'` x", T::Backticked, "`'`"},    {"`a``'b` x", T::Backticked, "`a``'b`"},
        {"$a(') x", T::Parameter, "$a(')"}, {"$a::b(x'y) x", T::Parameter, "$a::b(x'y)"},
        {":p(') x", T::Parameter, ":p(')"}, {"@p(') x", T::Parameter, "@p(')"},
        {"?12 x", T::Parameter, "?12"},     {":name x", T::Parameter, ":name"},
    };
    for (const auto& c : cases) {
        const auto tokens = SqlTokenizer::tokenize(QString::fromUtf8(c.sql));
        ASSERT_EQ(tokens.size(), 3) << c.sql;
        EXPECT_EQ(tokens[0].type, c.type) << c.sql;
        EXPECT_EQ(tokens[0].text, QString::fromUtf8(c.text)) << c.sql;
        EXPECT_FALSE(tokens[0].unterminated) << c.sql;
        EXPECT_TRUE(tokens[2].isWord("X")) << c.sql;
    }
    EXPECT_EQ(SqlTokenizer::tokenize(QStringLiteral("`a``b`")).first().name(), QStringLiteral("a`b"));
    // A name past ASCII runs on as the engine reads it; a lone sign is punctuation.
    EXPECT_EQ(SqlTokenizer::tokenize(QString::fromUtf8("a\u00a0b")).size(), 1);
    EXPECT_EQ(SqlTokenizer::tokenize(QStringLiteral("a : b"))[2].type, T::Symbol);
}

} // namespace
