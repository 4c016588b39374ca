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
    EXPECT_EQ(runWords({QStringLiteral("$2,000,015.10")}, &out), 0);
    EXPECT_EQ(out, QStringLiteral("Two Million Fifteen Dollars and 10 Cents\n"));
}

TEST(WordsCommand, RefusesWhatIsNotOneAmount)
{
    test::TestEnv env;
    QString out;
    EXPECT_EQ(runWords({QStringLiteral("twelve")}, &out), 1);
    EXPECT_EQ(runWords({}, &out), 2);
    EXPECT_EQ(runWords({QStringLiteral("1"), QStringLiteral("2")}, &out), 2);
    // Too large to format: the routine's own message, and no line.
    EXPECT_EQ(runWords({QStringLiteral("1e307")}, &out), 1);
    ASSERT_EQ(env.prompter().shown().size(), 1);
    EXPECT_EQ(env.prompter().last().title, QStringLiteral("udf_strNum2Words"));
    EXPECT_TRUE(out.isEmpty()) << out.toStdString();
}

} // namespace
