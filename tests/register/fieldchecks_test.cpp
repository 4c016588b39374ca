#include "common/padleft.h"
#include "common/usformat.h"
#include "register/datacontrol.h"
#include "register/fieldchecks.h"
#include "testenv.h"

#include <gtest/gtest.h>

using namespace vellora;

namespace {

struct CheckCase {
    const char* name;
    std::function<bool(Prompter&, const QString&)> check;
    const char* text;
    bool back;
    QStringList messages;
};

class FieldCheckTest : public testing::TestWithParam<CheckCase> {};

TEST_P(FieldCheckTest, WarnsAndSendsTheFocusBack)
{
    test::TestEnv env;
    const CheckCase& c = GetParam();
    EXPECT_EQ(c.check(env.prompter(), QString::fromLatin1(c.text)), c.back);
    EXPECT_EQ(env.prompter().texts(), c.messages);
    for (const auto& shown : env.prompter().shown()) {
        EXPECT_EQ(shown.buttons, Buttons::Ok);
        EXPECT_TRUE(shown.title.isEmpty());
    }
}

const QString kAmount = QStringLiteral("Invalid Amount\r\n(Must be numeric)");
const QString kNegative = QStringLiteral("Invalid Amount\r\n(Must not be negative)");
const QString kNotNumeric = QStringLiteral("Invalid Check Number\r\nMust be numeric.");
const QString kTooLong = QStringLiteral("Invalid Check Number\r\n8 Char. Max");
const QString kDay = QStringLiteral("Invalid ReIssue Day. (1-31)");

INSTANTIATE_TEST_SUITE_P(
    Fields, FieldCheckTest,
    testing::Values(
        CheckCase{"AmountPlain", FieldChecks::amount, "12.50", false, {}},
        CheckCase{"AmountAsDisplayed", FieldChecks::amount, "$1,234.50", false, {}},
        CheckCase{"AmountEmpty", FieldChecks::amount, "", true, {kAmount}},
        CheckCase{"AmountLetters", FieldChecks::amount, "12a", true, {kAmount}},
        CheckCase{"AmountNegative", FieldChecks::amount, "-12.50", true, {kNegative}},
        CheckCase{"AmountNegativeInParentheses", FieldChecks::amount, "($5.00)", true, {kNegative}},
        CheckCase{"AmountTrailingMinus", FieldChecks::amount, "5-", true, {kNegative}},
        CheckCase{"AmountZero", FieldChecks::amount, "0", false, {}},
        CheckCase{"CheckNumberOk", FieldChecks::checkNumber, "1041", false, {}},
        CheckCase{"CheckNumberLetter", FieldChecks::checkNumber, "10a1", true, {kNotNumeric}},
        CheckCase{"CheckNumberTooLong", FieldChecks::checkNumber, "123456789", true, {kTooLong}},
        CheckCase{"CheckNumberBoth", FieldChecks::checkNumber, "12345678a", true, {kNotNumeric, kTooLong}},
        CheckCase{"DateEmpty", FieldChecks::date, "", false, {}},
        CheckCase{"DateOk", FieldChecks::date, "1/31/26", false, {}},
        CheckCase{"DateBad", FieldChecks::date, "13/45/05", true, {QStringLiteral("Invalid Date")}},
        CheckCase{"DeliveryDateEmpty", FieldChecks::deliveryDate, "", false, {}},
        CheckCase{
            "DeliveryDateBad", FieldChecks::deliveryDate, "soon", true, {QStringLiteral("Invalid Delivery Date")}},
        CheckCase{"ReIssueEmpty", FieldChecks::reissueCount, "", false, {}},
        CheckCase{"ReIssueBad", FieldChecks::reissueCount, "x", true, {QStringLiteral("Invalid ReIssue Count")}},
        CheckCase{"DayZero", FieldChecks::reissueDay, "0", false, {}},
        CheckCase{"DayEmpty", FieldChecks::reissueDay, "", false, {}},
        CheckCase{"DayLetters", FieldChecks::reissueDay, "abc", false, {}},
        CheckCase{"Day31", FieldChecks::reissueDay, "31", false, {}},
        CheckCase{"Day32", FieldChecks::reissueDay, "32", true, {kDay}},
        CheckCase{"DayRoundsUp", FieldChecks::reissueDay, "31.6", true, {kDay}},
        CheckCase{"DayHalfToEven", FieldChecks::reissueDay, "31.5", true, {kDay}},
        CheckCase{"DayTrailingLetter",
                  FieldChecks::reissueDay,
                  "12x",
                  true,
                  {QStringLiteral("Nonnumeric charecters not allowed. '12x'")}}),
    [](const testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

TEST(FieldChecks, StatesAreUpperCasedAndLongOnesCut)
{
    test::TestEnv env;
    EXPECT_EQ(FieldChecks::state(QStringLiteral("tx")), QStringLiteral("TX"));
    EXPECT_EQ(FieldChecks::newCustomerState(env.prompter(), QStringLiteral("tx")), QStringLiteral("TX"));
    EXPECT_TRUE(env.prompter().shown().isEmpty());
    EXPECT_EQ(FieldChecks::newCustomerState(env.prompter(), QStringLiteral("texas")), QStringLiteral("TEX"));
    EXPECT_EQ(env.prompter().texts(),
              QStringList{QStringLiteral("Your entry for State was too long, and will be truncated to TEX")});
}

// What is keyed into the account number or a custom MICR line prints in E-13B, which has nothing but the
// digits, blanks and four symbols: anything else is named when the field is left.
TEST(FieldChecks, MicrFieldsHoldOnlyE13BCharacters)
{
    test::TestEnv env;
    for (const char* fine : {"", "1234567890", "12-345 67", "a021000021a 123c", "A021000021A 1B2D3C"}) {
        EXPECT_FALSE(FieldChecks::micrCharacters(env.prompter(), QString::fromLatin1(fine), QStringLiteral("Acme")))
            << fine;
        EXPECT_TRUE(env.prompter().shown().isEmpty()) << fine;
    }
    EXPECT_TRUE(FieldChecks::micrCharacters(env.prompter(), QStringLiteral("12E45"), QStringLiteral("Acme Supply")));
    EXPECT_EQ(env.prompter().texts(),
              QStringList{"Acme Supply: \"E\" cannot print in the MICR line.  It holds only the digits, blanks, the "
                          "symbols A to D and - for the dash."});
    EXPECT_EQ(env.prompter().last().title, QStringLiteral("MICR Line"));
    env.prompter().clear();
    EXPECT_TRUE(FieldChecks::micrCharacters(env.prompter(), QStringLiteral("123/45"), QString()));
    EXPECT_TRUE(env.prompter().last().text.startsWith(QStringLiteral("\"/\" cannot print")));
}

TEST(FieldChecks, ReissueDayNeedsACount)
{
    EXPECT_FALSE(FieldChecks::reissueDayAllowed(QString()));
    EXPECT_FALSE(FieldChecks::reissueDayAllowed(QStringLiteral("0")));
    EXPECT_TRUE(FieldChecks::reissueDayAllowed(QStringLiteral("1")));
    EXPECT_TRUE(FieldChecks::reissueDayAllowed(QStringLiteral("3 times")));
}

TEST(PadLeft, RightAlignsOrKeepsTheLastCharacters)
{
    EXPECT_EQ(PadLeft(QStringLiteral("12"), 7, QStringLiteral(" ")), QStringLiteral("     12"));
    EXPECT_EQ(PadLeft(QStringLiteral("7"), 4, QStringLiteral("0")), QStringLiteral("0007"));
    EXPECT_EQ(PadLeft(QStringLiteral("0"), 4, QStringLiteral("0x")), QStringLiteral("0000"));
    EXPECT_EQ(PadLeft(QStringLiteral("5"), 3, QString()), QStringLiteral("  5"));
    EXPECT_EQ(PadLeft(QStringLiteral("1234"), 4, QStringLiteral("0")), QStringLiteral("1234"));
    EXPECT_EQ(PadLeft(QStringLiteral("123456789"), 7, QStringLiteral(" ")), QStringLiteral("3456789"));
    EXPECT_EQ(PadLeft(QStringLiteral(" 12 "), 7, QStringLiteral(" ")), QStringLiteral("     12"));
}

TEST(RecordCounter, ShowsPositionOfCount)
{
    EXPECT_EQ(DataControl::counterCaption(0, 0), QStringLiteral("       0 of 0"));
    EXPECT_EQ(DataControl::counterCaption(12, 40), QStringLiteral("     12 of 40"));
    EXPECT_EQ(DataControl::counterCaption(1234567, 1234567), QStringLiteral("1234567 of 1234567"));
    EXPECT_EQ(DataControl::counterCaption(123456789, 123456789), QStringLiteral("3456789 of 123456789"));
}

TEST(LeadingNumber, ReadsTheNumberATextBeginsWith)
{
    const std::pair<const char*, double> cases[] = {{"12x", 12}, {"abc", 0},    {" 31.6", 31.6}, {"", 0},
                                                    {"-3", -3},  {"1e2z", 100}, {".5", 0.5},     {"7 8", 7}};
    for (const auto& [text, value] : cases)
        EXPECT_DOUBLE_EQ(us::leadingNumber(QString::fromLatin1(text)), value) << text;
}

} // namespace
