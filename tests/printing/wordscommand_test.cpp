/*
 * Checks the words command, which writes an amount the way a draft's amount line reads it: dollars
 * in words and cents as two digits. runWords puts the command word before the arguments, returns
 * the exit code and leaves the printed text in the given string. The tests cover plain and
 * formatted amounts, the exit codes for input that is not a number and for wrong argument counts,
 * and the largest amounts the command accepts.
 */
#include "app/commandline.h"
#include "commandrun.h"
#include "testenv.h"

#include <gtest/gtest.h>

using namespace vellora;

namespace {

int runWords(const QStringList& args, QString* output)
{
    return test::runCommand(addPrintingCommands, QStringList{QStringLiteral("words")} + args, output);
}

TEST(WordsCommand, PrintsTheAmountLineAsTheDraftGetsIt)
{
    test::TestEnv env;
    QString out;
    EXPECT_EQ(runWords({QStringLiteral("1234.56")}, &out), 0);
    EXPECT_EQ(out, QStringLiteral("One Thousand Two Hundred Thirty Four Dollars and 56 Cents\n"));
    out.clear();
    // A leading "$" and thousands separators are accepted. In 2,000,015 the empty thousands group
    // adds no words.
    EXPECT_EQ(runWords({QStringLiteral("$2,000,015.10")}, &out), 0);
    EXPECT_EQ(out, QStringLiteral("Two Million Fifteen Dollars and 10 Cents\n"));
}

TEST(WordsCommand, RefusesWhatIsNotOneAmount)
{
    test::TestEnv env;
    QString out;
    EXPECT_EQ(runWords({QStringLiteral("twelve")}, &out), 1);
    // A missing amount or more than one amount gives exit code 2, while a single text that is not
    // a number gives 1.
    EXPECT_EQ(runWords({}, &out), 2);
    EXPECT_EQ(runWords({QStringLiteral("1"), QStringLiteral("2")}, &out), 2);
    // Beyond the largest amount: refused before any words, and no line.
    EXPECT_EQ(runWords({QStringLiteral("1e307")}, &out), 1);
    // One ten-thousandth above the amount that the next test accepts is already refused.
    EXPECT_EQ(runWords({QStringLiteral("922337203685477.5808")}, &out), 1);
    EXPECT_TRUE(out.isEmpty()) << out.toStdString();
}

TEST(WordsCommand, KeepsTheCentsOfTheLargestAmounts)
{
    test::TestEnv env;
    QString out;
    EXPECT_EQ(runWords({QStringLiteral("99999999999999.75")}, &out), 0);
    EXPECT_EQ(out, QStringLiteral("Dollars and 75 Cents\n"));
    // The cents .5807 round to 58. At these sizes the dollar words come out empty, but the cents
    // are kept.
    EXPECT_EQ(runWords({QStringLiteral("922,337,203,685,477.5807")}, &out), 0);
    EXPECT_EQ(out, QStringLiteral("Dollars and 58 Cents\n"));
}

} // namespace
