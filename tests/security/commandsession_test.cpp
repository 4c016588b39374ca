/*
 * Checks sign-in for command-line runs. signInForCommand checks the name, the password and an
 * optional named right, writes the log, and returns a CommandSession that holds the user's lock
 * until the session is destroyed; moving the session passes the lock along. The tests also check
 * the refusal messages, the growing waits after repeated failures, and the sessions clear command,
 * using the SecurityTest fixture's database, prompter and sleeper.
 */
#include "app/commandline.h"
#include "commandrun.h"
#include "common/startupvalues.h"
#include "security/commandsession.h"
#include "security/signin.h"
#include "securityfixture.h"

#include <chrono>
#include <vector>

using namespace vellora;

namespace {

using test::SecurityTest;

// The lock and the signed-in account last exactly as long as the session object does.
TEST_F(SecurityTest, CommandSessionHoldsTheLockUntilTheCommandEnds)
{
    {
        CommandSession session = signInForCommand(env.db(), env.account(), env.prompter(), QStringLiteral("admin"),
                                                  QStringLiteral("admin-pass"), QStringLiteral("FileExport"));
        EXPECT_TRUE(session.isActive());
        EXPECT_EQ(env.account().userId(), QStringLiteral("1"));
        EXPECT_TRUE(lockedOut(QStringLiteral("admin")));
        EXPECT_EQ(scalar(QStringLiteral("select LogAction from UserLogs")).toString(), QStringLiteral("LOGIN"));
        // Moving it on keeps one owner of the lock.
        CommandSession moved = std::move(session);
        // After the move only one object holds the lock, so it is released once, when the scope
        // ends.
        EXPECT_FALSE(session.isActive());
        EXPECT_TRUE(moved.isActive());
    }
    EXPECT_FALSE(lockedOut(QStringLiteral("admin")));
    EXPECT_FALSE(env.account().isSignedIn());
}

// The hash an unknown name is checked against is made where sign-in starts, whatever name comes, and
// not at the first refusal; a known name signing in starts it too.
TEST_F(SecurityTest, CommandSignInMakesTheDecoyHashBeforeItsAttempt)
{
    // An empty right name means no right is required.
    const CommandSession session = signInForCommand(env.db(), env.account(), env.prompter(), QStringLiteral("admin"),
                                                    QStringLiteral("admin-pass"), QString());
    EXPECT_TRUE(SignIn::isPrepared());
}

TEST_F(SecurityTest, CommandSessionRefusesAMissingRightAndReleasesTheLock)
{
    // The clerk holds FileImport but not FileExport.
    addUser({QStringLiteral("clerk"), QStringLiteral("pw"), {QStringLiteral("FileImport")}});
    try {
        signInForCommand(env.db(), env.account(), env.prompter(), QStringLiteral("clerk"), QStringLiteral("pw"),
                         QStringLiteral("FileExport"));
        FAIL() << "a missing right must refuse the command";
    } catch (const SignInRefused& e) {
        // The refusal message names the right that is missing.
        EXPECT_TRUE(QString::fromLocal8Bit(e.what()).contains(QLatin1String("FileExport"))) << e.what();
    }
    EXPECT_FALSE(lockedOut(QStringLiteral("clerk")));
    EXPECT_FALSE(env.account().isSignedIn());
    // An unknown right name throws std::logic_error rather than a refusal, because it is a coding
    // error, not a user's.
    EXPECT_THROW(signInForCommand(env.db(), env.account(), env.prompter(), QStringLiteral("clerk"),
                                  QStringLiteral("pw"), QStringLiteral("NoSuchRight")),
                 std::logic_error);
    // The session is a temporary, so its lock is released at the end of this statement.
    EXPECT_TRUE(
        signInForCommand(env.db(), env.account(), env.prompter(), QStringLiteral("clerk"), QStringLiteral("pw"), {})
            .isActive());
}

TEST_F(SecurityTest, CommandSessionGivesTheSignInMessages)
{
    // Each failure must start with its message: no name, no password, or a wrong password.
    const struct {
        const char* user;
        const char* password;
        const char* startsWith;
    } cases[] = {
        {"", "x", "Please enter User Name."},
        {"admin", "", "Please enter Password."},
        {"admin", "wrong", "Invalid login."},
    };
    for (const auto& c : cases) {
        try {
            signInForCommand(env.db(), env.account(), env.prompter(), QString::fromLatin1(c.user),
                             QString::fromLatin1(c.password), {});
            ADD_FAILURE() << "signed in as '" << c.user << "'";
        } catch (const SignInRefused& e) {
            EXPECT_TRUE(QString::fromLocal8Bit(e.what()).startsWith(QLatin1String(c.startsWith))) << e.what();
        }
    }
    // Marks user 1 as signed in by another copy of the program for the rest of the test.
    const auto elsewhere = signedInElsewhere(1);
    EXPECT_THROW(
        {
            try {
                signInForCommand(env.db(), env.account(), env.prompter(), QStringLiteral("admin"),
                                 QStringLiteral("admin-pass"), {});
            } catch (const SignInRefused& e) {
                // Rethrows so that EXPECT_THROW also sees the refusal.
                EXPECT_TRUE(QString::fromLocal8Bit(e.what()).startsWith(QLatin1String("User is already logged in.")));
                throw;
            }
        },
        SignInRefused);
    // A refused command leaves another copy's lock alone.
    EXPECT_TRUE(lockedOut(QStringLiteral("admin")));
}

TEST_F(SecurityTest, ACommandSaysWhyItWaitsAfterManyFailedSignIns)
{
    const auto attempt = [&](const char* password) {
        try {
            signInForCommand(env.db(), env.account(), env.prompter(), QStringLiteral("admin"),
                             QString::fromLatin1(password), {});
        } catch (const SignInRefused&) {
        }
    };
    // After six failures one 1-second wait has been recorded and the prompt announces 1 second; a
    // seventh failure raises the wait to 2 seconds. All seven failures are logged.
    for (int i = 0; i < 6; ++i)
        attempt("wrong");
    EXPECT_EQ(env.sleeper().waits(), std::vector<std::chrono::milliseconds>{std::chrono::seconds(1)});
    EXPECT_EQ(env.prompter().last().text, QStringLiteral("Too many failed sign-ins: the next try waits 1 second."));
    attempt("wrong");
    EXPECT_EQ(env.prompter().last().text, QStringLiteral("Too many failed sign-ins: the next try waits 2 seconds."));
    EXPECT_EQ(
        scalar(QStringLiteral("select count(*) from UserLogs where LogAction = 'LOGINFAIL' and UserID = 1")).toInt(),
        7);
}

// Runs the command line with the security commands registered, capturing the output and returning
// the exit code.
int runSecurityCommand(const QStringList& args, QString* output)
{
    return test::runCommand(addSecurityCommands, args, output);
}

TEST_F(SecurityTest, SessionsClearCommandFreesEveryAccountWithoutSignIn)
{
    addUser({QStringLiteral("bob"), QStringLiteral("pw"), {}, false, true});
    // Marks every account, admin and bob alike, as signed in.
    execute(QStringLiteral("update Users set LoggedIn = 1"));
    // With no startup connection string, the command must find the database through --db.
    startup().connectionString = {};
    QString out;
    ASSERT_EQ(
        runSecurityCommand({QStringLiteral("sessions"), QStringLiteral("clear"), QStringLiteral("--db"), m_path}, &out),
        0);
    EXPECT_EQ(out, QStringLiteral("Sessions cleared.\n"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from Users where LoggedIn <> 0")).toInt(), 0);

    // A database file that does not exist gives exit code 1, and an extra argument gives 2.
    EXPECT_EQ(runSecurityCommand({QStringLiteral("sessions"), QStringLiteral("clear"), QStringLiteral("--db"),
                                  env.file(QStringLiteral("none.mdb"))},
                                 &out),
              1);
    EXPECT_EQ(runSecurityCommand({QStringLiteral("sessions"), QStringLiteral("clear"), QStringLiteral("extra")}, &out),
              2);
}

} // namespace
