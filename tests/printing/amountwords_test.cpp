/*
 * Tests the routines that write a check amount in words, and amountText, which formats an amount
 * as money text. udf_strNum2Words takes a number and the two labels, udf_strProcessWords takes
 * digit text, and the inner routines for hundreds, tens and units each turn a few digits into
 * words, every word followed by one blank. Errors are shown through the prompter, titled with the
 * routine's name, and give an empty result. The table pins the wording group by group, including
 * empty groups, rounding, amounts of a trillion or more, and negative amounts.
 */
#include "common/usformat.h"
#include "printing/amountwords.h"
#include "testenv.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace vellora;

namespace {

// One amount and the exact line expected for it.
struct LineCase {
    const char* name;
    double amount;
    const char* line;
};

class AmountLine : public ::testing::TestWithParam<LineCase> {};

// Every word ends in one blank; only the final "Cents" has none.
TEST_P(AmountLine, IsWrittenWordForWordAndBlankForBlank)
{
    test::TestEnv env;
    const LineCase& c = GetParam();
    EXPECT_EQ(udf_strNum2Words(env.prompter(), c.amount, QStringLiteral("Dollars "), QStringLiteral("Cents")),
              QString::fromLatin1(c.line));
    // No case in the table may show a message, not even negative or very large amounts.
    EXPECT_TRUE(env.prompter().shown().isEmpty());
}

// For example, 2000015.10 splits into groups 2, 000 and 015, and the empty thousands group adds no
// words; 999.999 rounds to 1000.00, carrying into a new thousands group; from one trillion up no
// words are written but the cents remain.
const LineCase kLines[] = {
    {"ThousandsAndCents", 1234.56, "One Thousand Two Hundred Thirty Four Dollars and 56 Cents"},
    {"Hundred", 100, "One Hundred Dollars and 00 Cents"},
    {"HundredAndUnit", 105, "One Hundred Five Dollars and 00 Cents"},
    {"HundredAndTeen", 119.99, "One Hundred Nineteen Dollars and 99 Cents"},
    {"ZeroGroupAddsNothing", 12000, "Twelve Thousand Dollars and 00 Cents"},
    {"EmptyThousandsGroupLeftOut", 2000015.10, "Two Million Fifteen Dollars and 10 Cents"},
    {"OneMillion", 1000000.00, "One Million Dollars and 00 Cents"},
    {"OneBillion", 1e9, "One Billion Dollars and 00 Cents"},
    {"EmptyMillionsGroupLeftOut", 1000001000, "One Billion One Thousand Dollars and 00 Cents"},
    {"EveryGroupFilled", 123456789012.34,
     "One Hundred Twenty Three Billion Four Hundred Fifty Six Million Seven Hundred Eighty Nine Thousand Twelve "
     "Dollars and 34 Cents"},
    {"LargestWithWords", 999999999999.99,
     "Nine Hundred Ninety Nine Billion Nine Hundred Ninety Nine Million Nine Hundred Ninety Nine Thousand Nine "
     "Hundred Ninety Nine Dollars and 99 Cents"},
    {"OneTrillionHasNoWords", 1e12, "Dollars and 00 Cents"},
    {"AboveATrillionKeepsCents", 1234567890123.45, "Dollars and 45 Cents"},
    {"BelowOneDollar", 0.75, "Dollars and 75 Cents"},
    {"Zero", 0, "Dollars and 00 Cents"},
    {"SingleDigitCents", 90.07, "Ninety Dollars and 07 Cents"},
    {"TensWithoutUnit", 20, "Twenty Dollars and 00 Cents"},
    {"TensAndUnitWithoutHyphen", 45, "Forty Five Dollars and 00 Cents"},
    {"Ten", 10, "Ten Dollars and 00 Cents"},
    {"RoundingCarriesIntoANewGroup", 999.999, "One Thousand Dollars and 00 Cents"},
    {"LeadingGroupOfOne", 1001001.01, "One Million One Thousand One Dollars and 01 Cents"},
    // The sign passes into the leading group, whose words then come out empty.
    {"NegativeSmall", -5, "Dollars and 00 Cents"},
    {"NegativeLosesOnlyItsLeadingGroup", -1234.56, "Thousand Two Hundred Thirty Four Dollars and 56 Cents"},
};

// Each instance is named after its case's name field.
INSTANTIATE_TEST_SUITE_P(Amounts, AmountLine, ::testing::ValuesIn(kLines),
                         [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST(AmountWords, LabelsAreTakenAsGiven)
{
    test::TestEnv env;
    // The labels appear exactly as passed, so the trailing blank of the first label is the
    // caller's to supply.
    EXPECT_EQ(udf_strNum2Words(env.prompter(), 5, QStringLiteral("Euro "), QStringLiteral("Cent")),
              QStringLiteral("Five Euro and 00 Cent"));
    // Without a decimal point there are no cents and no fraction label.
    EXPECT_EQ(
        udf_strProcessWords(env.prompter(), QStringLiteral("12"), QStringLiteral("Dollars "), QStringLiteral("Cents")),
        QStringLiteral("Twelve Dollars "));
}

TEST(AmountWords, InnerRoutinesWorkOnDigitText)
{
    // An all-zero group gives empty text, which is how empty groups drop out of the line.
    EXPECT_EQ(udf_strHundredsWords(QStringLiteral("000")), QString());
    EXPECT_EQ(udf_strHundredsWords(QStringLiteral("045")), QStringLiteral("Forty Five "));
    EXPECT_EQ(udf_strHundredsWords(QStringLiteral("100")), QStringLiteral("One Hundred "));
    EXPECT_EQ(udf_strHundredsWords(QStringLiteral("910")), QStringLiteral("Nine Hundred Ten "));
    EXPECT_EQ(udf_strTensWords(QStringLiteral("07")), QStringLiteral("Seven "));
    EXPECT_EQ(udf_strTensWords(QStringLiteral("13")), QStringLiteral("Thirteen "));
    EXPECT_EQ(udf_strTensWords(QStringLiteral("99")), QStringLiteral("Ninety Nine "));
    EXPECT_EQ(udf_strUnitsWords(QStringLiteral("0")), QString());
    EXPECT_EQ(udf_strUnitsWords(QStringLiteral("8")), QStringLiteral("Eight "));
    // The units routine gives a word only for one digit, and throws runtime_error on text that is
    // not a digit.
    EXPECT_EQ(udf_strUnitsWords(QStringLiteral("12")), QString()); // not one digit: no word
    EXPECT_THROW(udf_strUnitsWords(QStringLiteral("x")), std::runtime_error);
}

TEST(AmountWords, TextThatIsNotANumberIsReportedUnderTheRoutineName)
{
    test::TestEnv env;
    // "12a.00" is not a number: the prompter shows "Type mismatch" as information and the result
    // is empty.
    EXPECT_EQ(udf_strProcessWords(env.prompter(), QStringLiteral("12a.00"), QStringLiteral("Dollars "),
                                  QStringLiteral("Cents")),
              QString());
    ASSERT_EQ(env.prompter().shown().size(), 1);
    const auto& shown = env.prompter().last();
    EXPECT_EQ(shown.text, QStringLiteral("Type mismatch"));
    EXPECT_EQ(shown.title, QStringLiteral("udf_strProcessWords"));
    EXPECT_EQ(shown.icon, Icon::Information);
    EXPECT_EQ(shown.buttons, Buttons::Ok);
}

TEST(AmountWords, AnAmountTooLargeToFormatIsReportedAndGivesEmptyText)
{
    // 1e307, infinity and NaN each show "Overflow"; a fresh TestEnv per amount makes the count of
    // one message apply to each amount alone.
    for (double amount : {1e307, std::numeric_limits<double>::infinity(), std::nan("")}) {
        test::TestEnv env;
        EXPECT_EQ(udf_strNum2Words(env.prompter(), amount, QStringLiteral("Dollars "), QStringLiteral("Cents")),
                  QString());
        ASSERT_EQ(env.prompter().shown().size(), 1) << amount;
        EXPECT_EQ(env.prompter().last().text, QStringLiteral("Overflow"));
        EXPECT_EQ(env.prompter().last().title, QStringLiteral("udf_strNum2Words"));
        EXPECT_EQ(env.prompter().last().icon, Icon::Information);
    }
}

// The words must tell the same cents as the money the program shows next to them (tests run under a
// German locale, so "," and "." also prove locale independence).
TEST(AmountWords, AmountTextAgreesWithTheShownMoney)
{
    // Half-cent amounts such as 0.125, 2.675 and -19.995 check that amountText and us::standard
    // round the same way.
    for (double amount : {0.0, 0.07, 0.125, 1.005, 2.675, 1234.5, -0.004, -19.995, 1e6, 123456789.125})
        EXPECT_EQ(amountText(amount), us::standard(amount)) << amount;
    EXPECT_EQ(amountText(1234.5), QStringLiteral("1,234.50"));
    // An amount is held to the ten-thousandth; beyond its range there is no amount to write.
    EXPECT_EQ(amountText(Money::max()), QStringLiteral("922,337,203,685,477.58"));
    // 1e20 is past the range of Money, so amountText throws overflow_error rather than giving
    // text.
    EXPECT_THROW(amountText(1e20), std::overflow_error);
}

// Beyond 2^53 a double has no cents left to give; the amount as typed keeps them.
TEST(AmountWords, LargeAmountsKeepTheirCents)
{
    test::TestEnv env;
    // Money::parse takes the amount from text; its result is dereferenced directly, since this
    // text must parse. At 99999999999999.75 there are no words, the amount being over a trillion,
    // but the 75 cents are kept.
    EXPECT_EQ(udf_strNum2Words(env.prompter(), *Money::parse(QStringLiteral("99999999999999.75")),
                               QStringLiteral("Dollars "), QStringLiteral("Cents")),
              QStringLiteral("Dollars and 75 Cents"));
    // Below a trillion the full words come out together with the exact 76 cents.
    EXPECT_EQ(udf_strNum2Words(env.prompter(), *Money::parse(QStringLiteral("987654321098.76")),
                               QStringLiteral("Dollars "), QStringLiteral("Cents")),
              QStringLiteral("Nine Hundred Eighty Seven Billion Six Hundred Fifty Four Million Three Hundred Twenty "
                             "One Thousand Ninety Eight Dollars and 76 Cents"));
    EXPECT_TRUE(env.prompter().shown().isEmpty());
}

} // namespace
