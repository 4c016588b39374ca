/*
 * Runs SignIn against a fresh database per test through the SecurityTest fixture. signIn and
 * signInWithNewPassword fill env.account(), set the account's LoggedIn mark, take an engine
 * session lock and write UserLogs rows; logout and clearSessions take the marks away. Every check
 * reads the file through the fixture's own connections, so the shared env.db() stays as SignIn
 * left it. Failed tries are counted per name and turned into waits, read back from env.sleeper()
 * and env.clock(). A second copy of the program is played three ways: a read-only Session holding
 * the lock, a child process killed with SIGKILL, and an SQLite authorizer that takes the lock in
 * the middle of SignIn's own update.
 */
#include "common/startupvalues.h"
#include "data/sqliteengine.h"
#include "security/signin.h"
#include "securityfixture.h"

#include <chrono>
#include <csignal>
#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <sqlite3.h>
#include <vector>

using namespace vellora;

namespace {

using test::SecurityTest;

// A good sign-in gives ID "1" as text, every right, the LoggedIn mark and exactly one log row;
// joining UserID, LogAction and CheckID with spaces must read "1 LOGIN 0".
TEST_F(SecurityTest, SignInFillsTheSessionLogsAndLocks)
{
    ASSERT_EQ(SignIn::signIn(env.db(), env.account(), QStringLiteral("admin"), QStringLiteral("admin-pass")),
              SignInStatus::SignedIn);
    const UserSession& s = env.account();
    EXPECT_EQ(s.userId(), QStringLiteral("1"));
    EXPECT_EQ(s.userName(), QStringLiteral("admin"));
    EXPECT_TRUE(s.rights().all());
    EXPECT_TRUE(lockedOut(QStringLiteral("admin")));
    EXPECT_EQ(logRows(), 1);
    EXPECT_EQ(scalar(QStringLiteral("select UserID || ' ' || LogAction || ' ' || CheckID from UserLogs")).toString(),
              QStringLiteral("1 LOGIN 0"));
}

// Only three rights are granted, so every other flag must come back false; a right read from a
// neighbouring or shared column would show up here.
TEST_F(SecurityTest, SignInCopiesEachRightFromItsOwnColumn)
{
    const qint64 id = addUser({QStringLiteral("clerk"),
                               QStringLiteral("pw"),
                               {QStringLiteral("FileLogs"), QStringLiteral("CheckSave"), QStringLiteral("BankState")}});
    ASSERT_EQ(SignIn::signIn(env.db(), env.account(), QStringLiteral("clerk"), QStringLiteral("pw")),
              SignInStatus::SignedIn);
    EXPECT_EQ(env.account().userId(), QString::number(id));
    // Looping over every flag, and naming it on failure, points at the exact column read wrongly.
    for (const QString& flag : Schema::permissionFlags()) {
        const bool granted = flag == QLatin1String("FileLogs") || flag == QLatin1String("CheckSave") ||
                             flag == QLatin1String("BankState");
        EXPECT_EQ(env.account().has(flag), granted) << flag.toStdString();
    }
}

// The name is matched without case and may hold quotes, while the session keeps the stored
// spelling "O'Brien", not the typed "o'brien".
TEST_F(SecurityTest, SignInNamesCompareWithoutCaseAndTakeAnyCharacter)
{
    addUser({QStringLiteral("O'Brien"), QStringLiteral("it's me")});
    ASSERT_EQ(SignIn::signIn(env.db(), env.account(), QStringLiteral("o'brien"), QStringLiteral("it's me")),
              SignInStatus::SignedIn);
    EXPECT_EQ(env.account().userName(), QStringLiteral("O'Brien"));
    // Logout empties env.account() and releases O'Brien before the admin tries.
    SignIn::logout(env.db(), env.account());
    // The password, unlike the name, counts its case.
    EXPECT_EQ(SignIn::signIn(env.db(), env.account(), QStringLiteral("ADMIN"), QStringLiteral("ADMIN-PASS")),
              SignInStatus::InvalidLogin);
    // The same upper-case name with the password in its stored case signs in, so case counts only
    // in the password.
    EXPECT_EQ(SignIn::signIn(env.db(), env.account(), QStringLiteral("ADMIN"), QStringLiteral("admin-pass")),
              SignInStatus::SignedIn);
}

// One refused sign-in: a name for the test output, the typed name and password, the status
// expected and the message it must map to.
struct RefusalCase {
    const char* name;
    const char* user;
    const char* password;
    SignInStatus status;
    const char* message;
};
// gtest prints a parameter through PrintTo; printing only the case name keeps failure output
// short.
void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

// Adds the deleted account "gone" so the DeletedAccount case has a row to find; every case must
// leave exactly two users, admin and gone.
class SignInRefusal : public SecurityTest, public ::testing::WithParamInterface<RefusalCase> {
protected:
    void SetUp() override
    {
        SecurityTest::SetUp();
        addUser({QStringLiteral("gone"), QStringLiteral("gone-pass"), Schema::permissionFlags(), true});
    }
};

// Whatever the refusal, there is no session, no LoggedIn mark and no new account, and a log row is
// written only for InvalidLogin.
TEST_P(SignInRefusal, LeavesNobodySignedInNothingLoggedAndNothingLocked)
{
    const RefusalCase& c = GetParam();
    const SignInStatus status =
        SignIn::signIn(env.db(), env.account(), QString::fromUtf8(c.user), QString::fromUtf8(c.password));
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(SignIn::message(status), QString::fromUtf8(c.message));
    EXPECT_FALSE(env.account().isSignedIn());
    // A wrong name or password is the one refusal the activity log keeps.
    const bool failed = c.status == SignInStatus::InvalidLogin;
    // For example EmptyPassword gives NoPassword and 0 rows, while WrongPassword gives
    // InvalidLogin and exactly one LOGINFAIL row.
    EXPECT_EQ(logRows(), failed ? 1 : 0);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from UserLogs where LogAction = 'LOGINFAIL'")).toInt(),
              failed ? 1 : 0);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from Users where LoggedIn <> 0")).toInt(), 0);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from Users")).toInt(), 2);
}

// The empty name is checked before the password, and the empty password before the name is looked
// up: "nobody" with "" gives NoPassword, not InvalidLogin. Quotes are compared as text, not read
// into the statement, and typing a hash-shaped string must not match a stored hash.
INSTANTIATE_TEST_SUITE_P(
    Cases, SignInRefusal,
    ::testing::Values(
        RefusalCase{"EmptyNameWithPassword", "", "admin-pass", SignInStatus::NoUserName, "Please enter User Name."},
        RefusalCase{"EmptyPassword", "admin", "", SignInStatus::NoPassword, "Please enter Password."},
        RefusalCase{"UnknownNameEmptyPassword", "nobody", "", SignInStatus::NoPassword, "Please enter Password."},
        RefusalCase{"WrongPassword", "admin", "admin", SignInStatus::InvalidLogin, "Invalid login."},
        RefusalCase{"UnknownName", "nobody", "admin-pass", SignInStatus::InvalidLogin, "Invalid login."},
        RefusalCase{"DeletedAccount", "gone", "gone-pass", SignInStatus::InvalidLogin, "Invalid login."},
        RefusalCase{"QuoteInName", "admin' or '1'='1", "x' or '1'='1", SignInStatus::InvalidLogin, "Invalid login."},
        RefusalCase{"StoredHashAsPassword", "admin", "$argon2id$v=19$m=65536,t=2,p=1$AAAA$BBBB",
                    SignInStatus::InvalidLogin, "Invalid login."}),
    [](const auto& info) { return std::string(info.param.name); });

// Typing the very text stored in the Password column still gives InvalidLogin when that text is
// not a hash.
TEST_F(SecurityTest, SignInRefusesAClearTextPasswordInTheTable)
{
    // Only hashes are trusted: a password stored as typed does not admit anyone.
    execute(QStringLiteral("update Users set Password = 'plain' where UserName = 'admin'"));
    EXPECT_EQ(SignIn::signIn(env.db(), env.account(), QStringLiteral("admin"), QStringLiteral("plain")),
              SignInStatus::InvalidLogin);
}

// The signed-in session is copied first so it can be put back for logout after the refused second
// try.
TEST_F(SecurityTest, OneAccountSignsInOnceUntilLogoutOrClearSessions)
{
    ASSERT_EQ(SignIn::signIn(env.db(), env.account(), QStringLiteral("admin"), QStringLiteral("admin-pass")),
              SignInStatus::SignedIn);
    const UserSession first = env.account();

    // A second copy of the program.
    EXPECT_EQ(SignIn::signIn(env.db(), env.account(), QStringLiteral("admin"), QStringLiteral("admin-pass")),
              SignInStatus::AlreadyLoggedIn);
    EXPECT_EQ(SignIn::message(SignInStatus::AlreadyLoggedIn), QStringLiteral("User is already logged in."));
    // A refused sign-in leaves the session empty and adds no log row, so the count stays at the
    // one LOGIN.
    EXPECT_FALSE(env.account().isSignedIn());
    EXPECT_EQ(logRows(), 1);

    // Logout releases the account named in env.account(), so the saved session has to be restored
    // first.
    env.account() = first;
    SignIn::logout(env.db(), env.account());
    EXPECT_FALSE(env.account().isSignedIn());
    EXPECT_FALSE(lockedOut(QStringLiteral("admin")));

    // A crash leaves the lock behind; Clear Sessions frees every account.
    ASSERT_EQ(SignIn::signIn(env.db(), env.account(), QStringLiteral("admin"), QStringLiteral("admin-pass")),
              SignInStatus::SignedIn);
    // Clearing only the in-memory session leaves admin's mark set, as a crash would, and the next
    // sign-in is refused; bob is added already marked so that clearSessions has more than one
    // account to free.
    env.account().clear();
    addUser({QStringLiteral("bob"), QStringLiteral("pw"), {}, false, true});
    ASSERT_EQ(SignIn::signIn(env.db(), env.account(), QStringLiteral("admin"), QStringLiteral("admin-pass")),
              SignInStatus::AlreadyLoggedIn);
    // clearSessions resets every LoggedIn mark, leaving none, after which admin signs in again as
    // ID 1 and is marked once more.
    SignIn::clearSessions(env.db());
    EXPECT_EQ(SignIn::sessionsClearedMessage(), QStringLiteral("Sessions cleared."));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from Users where LoggedIn <> 0")).toInt(), 0);
    EXPECT_EQ(SignIn::signIn(env.db(), env.account(), QStringLiteral("admin"), QStringLiteral("admin-pass")),
              SignInStatus::SignedIn);
    EXPECT_EQ(env.account().userId(), QStringLiteral("1"));
    EXPECT_TRUE(lockedOut(QStringLiteral("admin")));
}

TEST_F(SecurityTest, LogoutReleasesOnlyTheSignedInAccount)
{
    // bob is stored with LoggedIn set, so logging admin out must change admin's row only.
    addUser({QStringLiteral("bob"), QStringLiteral("pw"), {}, false, true});
    ASSERT_EQ(SignIn::signIn(env.db(), env.account(), QStringLiteral("admin"), QStringLiteral("admin-pass")),
              SignInStatus::SignedIn);
    SignIn::logout(env.db(), env.account());
    EXPECT_FALSE(lockedOut(QStringLiteral("admin")));
    EXPECT_TRUE(lockedOut(QStringLiteral("bob")));
    // Nobody signed in: nothing to release, and no malformed statement.
    EXPECT_NO_THROW(SignIn::logout(env.db(), env.account()));
}

// report shows a box only for a status that has a message: InvalidLogin shows one with Ok and the
// title "Vellora", while SignedIn and ChoosePassword add nothing, so the count stays at 1.
TEST_F(SecurityTest, SignInReportShowsTheMessageWithOkAndTheProgramTitle)
{
    SignIn::report(env.prompter(),
                   SignIn::signIn(env.db(), env.account(), QStringLiteral("admin"), QStringLiteral("nope")));
    ASSERT_EQ(env.prompter().shown().size(), 1);
    EXPECT_EQ(env.prompter().last().text, QStringLiteral("Invalid login."));
    EXPECT_EQ(env.prompter().last().title, QStringLiteral("Vellora"));
    EXPECT_EQ(env.prompter().last().buttons, Buttons::Ok);
    SignIn::report(env.prompter(), SignInStatus::SignedIn);
    SignIn::report(env.prompter(), SignInStatus::ChoosePassword);
    EXPECT_EQ(env.prompter().shown().size(), 1);
}

// The admin of a database made without a password, and any account whose password is empty.
class FirstSignIn : public SecurityTest, public ::testing::WithParamInterface<const char*> {
protected:
    // GetParam is pasted into the statement as SQL text, NULL or '', so admin's stored password is
    // a null or an empty string in each run.
    void SetUp() override
    {
        SecurityTest::SetUp();
        execute(QStringLiteral("update Users set Password = ") + QString::fromLatin1(GetParam()) +
                QStringLiteral(" where UserName = 'admin'"));
    }
    QVariant storedPassword() const { return scalar(QStringLiteral("select Password from Users where UserID = 1")); }
};

// With no stored password, every typed value, even the old "admin-pass", yields ChoosePassword,
// which has no message of its own; nothing is logged and no mark is set.
TEST_P(FirstSignIn, NeverAdmitsWithoutChoosingAPassword)
{
    for (const QString& typed : {QString(), QStringLiteral("anything"), QStringLiteral("admin-pass")}) {
        EXPECT_EQ(SignIn::signIn(env.db(), env.account(), QStringLiteral("admin"), typed),
                  SignInStatus::ChoosePassword);
        EXPECT_TRUE(SignIn::message(SignInStatus::ChoosePassword).isEmpty());
    }
    EXPECT_FALSE(env.account().isSignedIn());
    EXPECT_EQ(logRows(), 0);
    EXPECT_FALSE(lockedOut(QStringLiteral("admin")));
}

// An empty new password is refused first; "secret" and "Secret" differ only in case and still
// count as different. The stored value is left unhashed.
TEST_P(FirstSignIn, RefusesAnEmptyOrMismatchedNewPasswordAndStoresNothing)
{
    EXPECT_EQ(SignIn::signInWithNewPassword(env.db(), env.account(), QStringLiteral("admin"), {}, {}),
              SignInStatus::NoNewPassword);
    EXPECT_EQ(SignIn::signInWithNewPassword(env.db(), env.account(), QStringLiteral("admin"), QStringLiteral("secret"),
                                            QStringLiteral("Secret")),
              SignInStatus::NewPasswordsDiffer);
    EXPECT_EQ(SignIn::message(SignInStatus::NoNewPassword), QStringLiteral("Please enter a new password."));
    EXPECT_FALSE(SignIn::message(SignInStatus::NewPasswordsDiffer).isEmpty());
    EXPECT_FALSE(env.account().isSignedIn());
    EXPECT_FALSE(PasswordHash::isHash(storedPassword().toString()));
}

// "Admin" matches without case; the hash of the chosen password is stored and the sign-in then
// goes as usual: ID 1, mark set, one log row.
TEST_P(FirstSignIn, StoresTheHashOfTheChosenPasswordThenSignsInAsUsual)
{
    ASSERT_EQ(SignIn::signInWithNewPassword(env.db(), env.account(), QStringLiteral("Admin"), QStringLiteral("n3w"),
                                            QStringLiteral("n3w")),
              SignInStatus::SignedIn);
    EXPECT_TRUE(PasswordHash::verify(storedPassword().toString(), QStringLiteral("n3w")));
    EXPECT_EQ(env.account().userId(), QStringLiteral("1"));
    EXPECT_TRUE(lockedOut(QStringLiteral("admin")));
    EXPECT_EQ(logRows(), 1);

    SignIn::logout(env.db(), env.account());
    // From now on the account has a password like any other.
    EXPECT_EQ(SignIn::signIn(env.db(), env.account(), QStringLiteral("admin"), {}), SignInStatus::NoPassword);
    // Once a hash is stored, the account behaves like any other: a wrong password is InvalidLogin
    // and choosing a new one is refused the same way.
    EXPECT_EQ(SignIn::signIn(env.db(), env.account(), QStringLiteral("admin"), QStringLiteral("other")),
              SignInStatus::InvalidLogin);
    EXPECT_EQ(SignIn::signInWithNewPassword(env.db(), env.account(), QStringLiteral("admin"), QStringLiteral("mine"),
                                            QStringLiteral("mine")),
              SignInStatus::InvalidLogin);
    EXPECT_EQ(SignIn::signIn(env.db(), env.account(), QStringLiteral("admin"), QStringLiteral("n3w")),
              SignInStatus::SignedIn);
}

// While another copy holds admin's lock and mark, neither a plain sign-in nor choosing a password
// gets through, and nothing is stored.
TEST_P(FirstSignIn, ALockedAccountChoosesNoPassword)
{
    auto elsewhere = signedInElsewhere(1);
    EXPECT_EQ(SignIn::signIn(env.db(), env.account(), QStringLiteral("admin"), {}), SignInStatus::AlreadyLoggedIn);
    EXPECT_EQ(SignIn::signInWithNewPassword(env.db(), env.account(), QStringLiteral("admin"), QStringLiteral("x"),
                                            QStringLiteral("x")),
              SignInStatus::AlreadyLoggedIn);
    EXPECT_FALSE(PasswordHash::isHash(storedPassword().toString()));

    // The copy that held it ended without signing out: its mark alone does not keep the account.
    elsewhere.reset();
    // After the holder's session is released, only its mark remains, and the account counts as
    // free: ChoosePassword again, then the chosen password signs in.
    EXPECT_EQ(SignIn::signIn(env.db(), env.account(), QStringLiteral("admin"), {}), SignInStatus::ChoosePassword);
    EXPECT_EQ(SignIn::signInWithNewPassword(env.db(), env.account(), QStringLiteral("admin"), QStringLiteral("x"),
                                            QStringLiteral("x")),
              SignInStatus::SignedIn);
}

// Two runs, one with a stored NULL and one with an empty string, named Null and Empty in the
// output.
INSTANTIATE_TEST_SUITE_P(Stored, FirstSignIn, ::testing::Values("NULL", "''"),
                         [](const auto& info) { return info.index == 0 ? "Null" : "Empty"; });

// Admin already has a hash, so choosing a new password is refused as InvalidLogin, and so is an
// unknown name; the old password still signs in.
TEST_F(SecurityTest, NewPasswordCannotReplaceAnExistingOne)
{
    EXPECT_EQ(SignIn::signInWithNewPassword(env.db(), env.account(), QStringLiteral("admin"), QStringLiteral("taken"),
                                            QStringLiteral("taken")),
              SignInStatus::InvalidLogin);
    EXPECT_EQ(SignIn::signInWithNewPassword(env.db(), env.account(), QStringLiteral("nobody"), QStringLiteral("x"),
                                            QStringLiteral("x")),
              SignInStatus::InvalidLogin);
    EXPECT_EQ(SignIn::signIn(env.db(), env.account(), QStringLiteral("admin"), QStringLiteral("admin-pass")),
              SignInStatus::SignedIn);
}

// ---- Failed sign-ins -------------------------------------------------------------------------------------

using std::chrono::milliseconds;
using std::chrono::seconds;
using Waits = std::vector<milliseconds>;

// After each try, the newest UserLogs row (highest rowid) must be LOGINFAIL with CheckID 0, this
// host as Workstation, a date, and the name as stored. UserID is the matched account's ID only for
// a live account; unknown and deleted names get 0. Control characters come back as U+FFFD, and a
// 60-character name is cut to 50.
TEST_F(SecurityTest, EachFailedSignInIsLoggedWithTheNameTriedAndTheWorkstation)
{
    addUser({QStringLiteral("gone"), QStringLiteral("gone-pass"), Schema::permissionFlags(), true});
    const struct {
        QString tried;
        const char* password;
        int userId;
        QString stored; // the name tried, as the log keeps it
        QString shown;  // the user, as the log window shows it
    } cases[] = {
        // An account's name, in any case: the account's ID, and the account's name in the window.
        {QStringLiteral("ADMIN"), "wrong", 1, QStringLiteral("ADMIN"), QStringLiteral("admin")},
        {QStringLiteral("nobody"), "admin-pass", 0, QStringLiteral("nobody"), QStringLiteral("nobody")},
        {QStringLiteral("gone"), "gone-pass", 0, QStringLiteral("gone"), QStringLiteral("gone")}, // deleted: none
        // What was typed is shown, never obeyed, and no longer than a name can be.
        {QStringLiteral("eve\x1b[2J\r"), "x", 0, QStringLiteral("eve\uFFFD[2J\uFFFD"),
         QStringLiteral("eve\uFFFD[2J\uFFFD")},
        {QString(60, u'n'), "x", 0, QString(50, u'n'), QString(50, u'n')},
    };
    // An empty host name would make the Workstation check match nothing, so the test stops there.
    const QString workstation = QSysInfo::machineHostName();
    ASSERT_FALSE(workstation.isEmpty());
    for (const auto& c : cases) {
        ASSERT_EQ(SignIn::signIn(env.db(), env.account(), c.tried, QString::fromLatin1(c.password)),
                  SignInStatus::InvalidLogin);
        // Each row is read through a fresh connection, leaving the shared one untouched.
        Connection log;
        log.openFile(m_path, test::TestEnv::password());
        auto row = log.prepare(QStringLiteral("select UserID, LogAction, CheckID, Workstation, TriedName, LogDate "
                                              "from UserLogs order by rowid desc"));
        ASSERT_TRUE(row->step());
        EXPECT_EQ(row->int64(0), c.userId) << c.stored.toStdString();
        EXPECT_EQ(row->value(1).toString(), QStringLiteral("LOGINFAIL"));
        EXPECT_EQ(row->int64(2), 0);
        EXPECT_EQ(row->value(3).toString(), workstation);
        EXPECT_EQ(row->value(4).toString(), c.stored);
        EXPECT_FALSE(row->value(5).isNull());
    }
    // The log window names the account, or the name tried where there is none.
    Connection log;
    log.openFile(m_path, test::TestEnv::password());
    // UserLogs_Query shows the account's own name where the UserID matches ("admin" for the typed
    // "ADMIN") and the stored tried name otherwise; sorting both lists makes row order irrelevant.
    auto shown = log.prepare(QStringLiteral("select UserName from UserLogs_Query where LogAction = 'LOGINFAIL'"));
    QStringList names;
    while (shown->step())
        names.append(shown->value(0).toString());
    QStringList expected;
    for (const auto& c : cases)
        expected.append(c.shown);
    names.sort();
    expected.sort();
    EXPECT_EQ(names, expected);
    // Five cases, five rows: no try was logged twice.
    EXPECT_EQ(logRows(), 5);
}

// The first five failures wait nothing. From the sixth on, the wait doubles from 1 second, 1, 2,
// 4, 8, 16, and is then held at 30, so 12 tries record 7 waits.
TEST_F(SecurityTest, AfterFiveFailuresInARowEachTryWaitsLongerUpToThirtySeconds)
{
    const auto tryAs = [&](const QString& name, const QString& password) {
        return SignIn::signIn(env.db(), env.account(), name, password);
    };
    const QString admin = QStringLiteral("admin");
    for (int i = 0; i < 12; ++i)
        ASSERT_EQ(tryAs(admin, QStringLiteral("wrong")), SignInStatus::InvalidLogin);
    EXPECT_EQ(env.sleeper().waits(),
              (Waits{seconds(1), seconds(2), seconds(4), seconds(8), seconds(16), seconds(30), seconds(30)}));

    // The right password waits as long as a wrong one: the wait comes before the answer is known.
    env.sleeper().clear();
    // The wait is taken before the password is checked, so the right password after 12 failures
    // also waits the full 30 seconds.
    ASSERT_EQ(tryAs(admin, QStringLiteral("admin-pass")), SignInStatus::SignedIn);
    EXPECT_EQ(env.sleeper().waits(), Waits{seconds(30)});
    SignIn::logout(env.db(), env.account());

    // A sign-in clears the count; another name, known or not, has a count of its own.
    env.sleeper().clear();
    // The sign-in reset the count: five new failures wait nothing, and waitBefore gives 1 second
    // for the sixth, found under "ADMIN" too, so counts ignore case.
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(tryAs(admin, QStringLiteral("wrong")), SignInStatus::InvalidLogin);
    EXPECT_TRUE(env.sleeper().waits().empty());
    EXPECT_EQ(SignIn::waitBefore(env.db(), QStringLiteral("ADMIN")), seconds(1));
    EXPECT_EQ(SignIn::waitBefore(env.db(), QStringLiteral("nobody")), seconds(0));
    // "nobody" counts from zero, so six failures add a single 1-second wait before the sixth.
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(tryAs(QStringLiteral("nobody"), QStringLiteral("wrong")), SignInStatus::InvalidLogin);
    EXPECT_EQ(env.sleeper().waits(), Waits{seconds(1)});
    // Nothing checked, nothing counted: an empty password is asked for at once.
    EXPECT_EQ(tryAs(admin, {}), SignInStatus::NoPassword);
    EXPECT_EQ(env.sleeper().waits(), Waits{seconds(1)});
}

// waitBefore is the delay minus the time since the last failure on env.clock(). After six failures
// the delay is 2 seconds: 500 ms later 1500 ms remain, and 10 seconds later none.
TEST_F(SecurityTest, TheWaitRunsFromTheLastFailureByTheClock)
{
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(SignIn::signIn(env.db(), env.account(), QStringLiteral("admin"), QStringLiteral("wrong")),
                  SignInStatus::InvalidLogin);
    const auto left = [&] { return SignIn::waitBefore(env.db(), QStringLiteral("admin")); };
    const QDateTime failed = env.clock().now();
    EXPECT_EQ(left(), seconds(2));
    env.clock().set(failed.addMSecs(500));
    EXPECT_EQ(left(), milliseconds(1500));
    env.clock().set(failed.addSecs(10));
    EXPECT_EQ(left(), seconds(0));
    // A clock behind the one that failed last (another workstation's) waits the whole delay, no longer.
    env.clock().set(failed.addSecs(-3600));
    // A clock an hour behind the failure gives 2 seconds, the whole delay, not 3602.
    EXPECT_EQ(left(), seconds(2));
    // The operator who waited it out is not kept waiting again.
    env.clock().set(failed.addSecs(10));
    env.sleeper().clear();
    // At 10 seconds past the failure nothing remains to wait, so the sleeper records nothing.
    ASSERT_EQ(SignIn::signIn(env.db(), env.account(), QStringLiteral("admin"), QStringLiteral("admin-pass")),
              SignInStatus::SignedIn);
    EXPECT_TRUE(env.sleeper().waits().empty());

    // Waits are shown rounded up to whole seconds: 1500 ms reads "2 seconds", while 1 second is
    // singular.
    EXPECT_EQ(SignIn::waitMessage(seconds(1)),
              QStringLiteral("Too many failed sign-ins: the next try waits 1 second."));
    EXPECT_EQ(SignIn::waitMessage(milliseconds(1500)),
              QStringLiteral("Too many failed sign-ins: the next try waits 2 seconds."));
}

// The other copy holds both the mark and the engine lock. clearSessions takes away the mark but
// not the lock, so sign-in is still refused.
TEST_F(SecurityTest, AMarkWithoutALiveHolderIsClearedAtTheNextSignIn)
{
    auto elsewhere = signedInElsewhere(1);
    EXPECT_EQ(SignIn::signIn(env.db(), env.account(), QStringLiteral("admin"), QStringLiteral("admin-pass")),
              SignInStatus::AlreadyLoggedIn);
    // Clearing the marks does not free an account a live copy holds.
    SignIn::clearSessions(env.db());
    EXPECT_EQ(SignIn::signIn(env.db(), env.account(), QStringLiteral("admin"), QStringLiteral("admin-pass")),
              SignInStatus::AlreadyLoggedIn);
    // clearSessions removed the mark, so it is set again to leave a stale mark for the next
    // sign-in to meet.
    execute(QStringLiteral("update Users set LoggedIn = 1 where UserID = 1"));

    // That copy ends without signing out: its mark stays, its lock goes with it.
    elsewhere.reset();
    EXPECT_TRUE(lockedOut(QStringLiteral("admin")));
    // With no live lock behind it, the stale mark does not block: sign-in succeeds, marks the
    // account again and logs a single LOGIN.
    ASSERT_EQ(SignIn::signIn(env.db(), env.account(), QStringLiteral("admin"), QStringLiteral("admin-pass")),
              SignInStatus::SignedIn);
    EXPECT_TRUE(lockedOut(QStringLiteral("admin")));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from UserLogs where LogAction = 'LOGIN'")).toInt(), 1);
}

TEST_F(SecurityTest, AnAccountHeldByAKilledProcessSignsInAgainWithoutClearSessions)
{
    // VELLORA_SIGNIN_HOLDER names the separate holder program, started as a child with the file,
    // key, user and password; its "signed in" line is awaited for up to 30 seconds.
    const QString holderProgram = qEnvironmentVariable("VELLORA_SIGNIN_HOLDER");
    ASSERT_FALSE(holderProgram.isEmpty()) << "run through ctest, which names the holder program";
    QProcess holder;
    holder.start(holderProgram,
                 {m_path, test::TestEnv::password(), QStringLiteral("admin"), QStringLiteral("admin-pass")});
    ASSERT_TRUE(holder.waitForStarted());
    ASSERT_TRUE(holder.waitForReadyRead(30000)) << holder.readAllStandardError().toStdString();
    ASSERT_EQ(holder.readLine().trimmed(), QByteArray("signed in"));

    // While it lives the account is its own.
    EXPECT_EQ(SignIn::signIn(env.db(), env.account(), QStringLiteral("admin"), QStringLiteral("admin-pass")),
              SignInStatus::AlreadyLoggedIn);
    ::kill(static_cast<pid_t>(holder.processId()), SIGKILL);
    // SIGKILL leaves the holder no chance to sign out, so it ends as CrashExit with its mark still
    // set; its lock ended with the process, so the next sign-in succeeds, and logout then clears
    // the mark.
    ASSERT_TRUE(holder.waitForFinished(30000));
    EXPECT_EQ(holder.exitStatus(), QProcess::CrashExit);

    EXPECT_TRUE(lockedOut(QStringLiteral("admin"))); // it could not take its mark away
    EXPECT_EQ(SignIn::signIn(env.db(), env.account(), QStringLiteral("admin"), QStringLiteral("admin-pass")),
              SignInStatus::SignedIn);
    SignIn::logout(env.db(), env.account());
    EXPECT_FALSE(lockedOut(QStringLiteral("admin")));
}

} // namespace

namespace vellora::test {

namespace {

// Stands for a second copy of the program: it takes the account's lock the moment this copy prepares
// its own update of LoggedIn, that is after this copy read the account as free.
int otherCopyTakesTheLock(void* path, int action, const char* table, const char* column, const char*, const char*)
{
    // SQLite calls this authorizer while preparing each statement. It acts only on an UPDATE that
    // touches Users.LoggedIn: through a handle of its own on the same file it marks every free
    // account, then returns SQLITE_OK so SignIn's statement still prepares and runs.
    if (action == SQLITE_UPDATE && qstricmp(table, "Users") == 0 && qstricmp(column, "LoggedIn") == 0) {
        // Another copy of the program is another process, with an engine handle of its own.
        sqlite3* other = nullptr;
        // The path arrives as the user-data pointer given to sqlite3_set_authorizer, the fixture's
        // m_path.
        if (sqlite3_open_v2(QFile::encodeName(*static_cast<const QString*>(path)).constData(), &other,
                            SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK)
            sqlite3_exec(other, "update Users set LoggedIn = -1 where LoggedIn = 0", nullptr, nullptr, nullptr);
        sqlite3_close_v2(other);
    }
    return SQLITE_OK;
}

// Reaches the raw sqlite3 handle behind a Connection by casting its engine to SqliteEngine.
sqlite3* nativeHandle(Connection& db)
{
    sqlite3* handle = nullptr;
    db.database()->withEngine([&](Engine& engine) { handle = static_cast<SqliteEngine&>(engine).nativeHandle(); });
    return handle;
}

} // namespace

TEST_F(SecurityTest, ALockTakenBetweenTheCheckAndTheUpdateRefusesTheSecondSignInAndLogsNothing)
{
    // The authorizer is installed on env.db()'s own handle so it fires inside SignIn, and removed
    // right after so later statements are not touched. The sign-in must come out AlreadyLoggedIn,
    // with no session and no log row.
    sqlite3_set_authorizer(nativeHandle(env.db()), otherCopyTakesTheLock, &m_path);
    EXPECT_EQ(SignIn::signIn(env.db(), env.account(), QStringLiteral("admin"), QStringLiteral("admin-pass")),
              SignInStatus::AlreadyLoggedIn);
    sqlite3_set_authorizer(nativeHandle(env.db()), nullptr, nullptr);
    EXPECT_FALSE(env.account().isSignedIn());
    EXPECT_EQ(logRows(), 0);
}

} // namespace vellora::test
