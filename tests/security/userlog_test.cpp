#include "data/transaction.h"
#include "security/userlog.h"
#include "security/workcontext.h"
#include "securityfixture.h"

using namespace vellora;

namespace {

using test::SecurityTest;

// Writes an entry as the given user ID through the fixture's context.
void writeAs(test::TestEnv& env, const QString& user, const QString& action, const QString& check)
{
    env.account().set(user, QStringLiteral("someone"), {});
    WriteUserLog(env.context(), action, check);
}

struct Call {
    const char* user;
    const char* action;
    const char* check;
};

struct RepeatCase {
    const char* name;
    Call first;
    Call second;
    int secondsBetween;
    int rows;
};
void PrintTo(const RepeatCase& c, std::ostream* os)
{
    *os << c.name;
}

class UserLogRepeat : public test::SecurityTest, public ::testing::WithParamInterface<RepeatCase> {};

TEST_P(UserLogRepeat, WritesTheSecondCallOnlyWhenItIsNoRepeatWithinTheSecond)
{
    const RepeatCase& c = GetParam();
    writeAs(env, QString::fromLatin1(c.first.user), QString::fromLatin1(c.first.action),
            QString::fromLatin1(c.first.check));
    env.clock().advance(c.secondsBetween);
    writeAs(env, QString::fromLatin1(c.second.user), QString::fromLatin1(c.second.action),
            QString::fromLatin1(c.second.check));
    EXPECT_EQ(logRows(), c.rows);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UserLogRepeat,
    ::testing::Values(RepeatCase{"SameDraftSameCode", {"1", "MODIFY", "1001"}, {"1", "MODIFY", "1001"}, 0, 1},
                      RepeatCase{"ASecondApart", {"1", "MODIFY", "1001"}, {"1", "MODIFY", "1001"}, 1, 2},
                      RepeatCase{"CodeDiffers", {"1", "MODIFY", "1001"}, {"1", "PRINT", "1001"}, 0, 2},
                      RepeatCase{"DraftDiffers", {"1", "MODIFY", "1001"}, {"1", "MODIFY", "1002"}, 0, 2},
                      RepeatCase{"OnlyUserDiffers", {"1", "NEW", "1001"}, {"2", "NEW", "1001"}, 0, 1},
                      // The check ID is remembered as written: "abc" went in as 0.
                      RepeatCase{"NonNumericThenZero", {"1", "NEW", "abc"}, {"1", "NEW", "0"}, 0, 1},
                      RepeatCase{"NonNumericTwice", {"1", "NEW", "abc"}, {"1", "NEW", "abc"}, 0, 2}),
    [](const auto& info) { return std::string(info.param.name); });

struct IdCase {
    const char* name;
    const char* user;
    const char* check;
    int writtenUser;
    int writtenCheck;
};
void PrintTo(const IdCase& c, std::ostream* os)
{
    *os << c.name;
}

class UserLogIds : public test::SecurityTest, public ::testing::WithParamInterface<IdCase> {};

TEST_P(UserLogIds, WritesIdsThatAreNoNumberAsZero)
{
    const IdCase& c = GetParam();
    writeAs(env, QString::fromLatin1(c.user), logaction::Delete, QString::fromLatin1(c.check));
    ASSERT_EQ(logRows(), 1);
    EXPECT_EQ(scalar(QStringLiteral("select UserID from UserLogs")).toInt(), c.writtenUser);
    EXPECT_EQ(scalar(QStringLiteral("select CheckID from UserLogs")).toInt(), c.writtenCheck);
    EXPECT_EQ(scalar(QStringLiteral("select LogAction from UserLogs")).toString(), QStringLiteral("DELETE"));
}

INSTANTIATE_TEST_SUITE_P(Cases, UserLogIds,
                         ::testing::Values(IdCase{"Numbers", "7", "1042", 7, 1042},
                                           IdCase{"LettersCheck", "7", "abc", 7, 0},
                                           IdCase{"EmptyCheck", "7", "", 7, 0},
                                           IdCase{"EmptyUser", "", "1042", 0, 1042},
                                           IdCase{"StatementInUser", "1; delete from Users", "1042", 0, 1042},
                                           IdCase{"BlanksAroundNumber", " 12 ", " 1043 ", 12, 1043},
                                           IdCase{"BeyondIntegerColumn", "7", "99999999999", 7, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SecurityTest, UserLogWritesInsideTheTransactionOfItsConnection)
{
    {
        Transaction undone(env.db());
        writeAs(env, QStringLiteral("1"), logaction::New, QStringLiteral("1000"));
        EXPECT_EQ(env.db().scalar(QStringLiteral("select count(*) from UserLogs")).toInt(), 1);
    }
    EXPECT_EQ(logRows(), 0);
    Transaction kept(env.db());
    writeAs(env, QStringLiteral("1"), logaction::Print, QStringLiteral("1000"));
    kept.commit();
    EXPECT_EQ(logRows(), 1);
}

// Two databases open in one process, each with its own account: every entry goes to its own file with
// its own user, and one account's last entry does not hold back the same entry of the other.
TEST_F(SecurityTest, UserLogKeepsEachContextsEntriesAndMemoryApart)
{
    const QString otherPath = env.createDatabase(QStringLiteral("other.mdb"));
    Connection other;
    other.openFile(otherPath, test::TestEnv::password());
    Connection first;
    first.openFile(m_path, test::TestEnv::password());
    UserSession clerk;
    clerk.set(QStringLiteral("7"), QStringLiteral("clerk"), {});
    UserSession admin;
    admin.set(QStringLiteral("1"), QStringLiteral("admin"), {});
    const WorkContext a{first, admin, env.prompter()};
    const WorkContext b{other, clerk, env.prompter()};

    WriteUserLog(a, logaction::Modify, QStringLiteral("1001"));
    WriteUserLog(b, logaction::Modify, QStringLiteral("1001"));
    WriteUserLog(a, logaction::Modify, QStringLiteral("1001")); // a repeat within the second: left out

    EXPECT_EQ(logRows(), 1);
    EXPECT_EQ(scalar(QStringLiteral("select UserID from UserLogs")).toInt(), 1);
    EXPECT_EQ(other.scalar(QStringLiteral("select count(*) from UserLogs")).toInt(), 1);
    EXPECT_EQ(other.scalar(QStringLiteral("select UserID from UserLogs")).toInt(), 7);
}

TEST_F(SecurityTest, UserLogRowGetsItsDateFromTheDatabaseAndTheActionAsText)
{
    // The action is bound, so even a code with a quote is stored as it is.
    writeAs(env, QStringLiteral("1"), QStringLiteral("O'NEW"), QStringLiteral("1000"));
    EXPECT_EQ(scalar(QStringLiteral("select LogAction from UserLogs")).toString(), QStringLiteral("O'NEW"));
    EXPECT_TRUE(scalar(QStringLiteral("select LogDate from UserLogs")).toDateTime().isValid());
}

TEST_F(SecurityTest, UserLogFailureRemembersNothing)
{
    // A failed write is no entry: the same call right after must still be written.
    Connection closed;
    env.account().set(QStringLiteral("1"), QStringLiteral("admin"), {});
    EXPECT_ANY_THROW(WriteUserLog(closed, env.account(), logaction::New, QStringLiteral("1000")));
    WriteUserLog(env.context(), logaction::New, QStringLiteral("1000"));
    EXPECT_EQ(logRows(), 1);
}

} // namespace
