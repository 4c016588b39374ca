#include "app/commandline.h"
#include "commandrun.h"

#include <gtest/gtest.h>

using namespace vellora;

namespace {

int run(const QStringList& args, QString* output = nullptr)
{
    return test::runCommand(addRegisterCommands, args, output);
}

TEST(RoutingCommand, PrintsTheVerdictAndExitsByIt)
{
    QString out;
    EXPECT_EQ(run({QStringLiteral("routing"), QStringLiteral("011000015")}, &out), 0);
    EXPECT_EQ(out, QStringLiteral("valid\n"));
    EXPECT_EQ(run({QStringLiteral("routing"), QStringLiteral("011000016")}, &out), 1);
    EXPECT_EQ(out, QStringLiteral("invalid\n"));
    EXPECT_EQ(run({QStringLiteral("routing"), QStringLiteral("12345678X")}, &out), 1);
    EXPECT_EQ(out, QStringLiteral("invalid\n"));
}

TEST(RoutingCommand, NeedsExactlyOneNumber)
{
    QString out;
    EXPECT_EQ(run({QStringLiteral("routing")}, &out), 2);
    EXPECT_EQ(run({QStringLiteral("routing"), QStringLiteral("011000015"), QStringLiteral("021000021")}, &out), 2);
    EXPECT_TRUE(out.isEmpty());
}

} // namespace
