#include "common/startupvalues.h"
#include "data/sqliteengine.h"
#include "security/signin.h"
#include "securityfixture.h"

#include <QFile>
#include <sqlite3.h>

using namespace vellora;

namespace {

using test::SecurityTest;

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

TEST_F(SecurityTest, SignInCopiesEachRightFromItsOwnColumn)
{
    const qint64 id = addUser({QStringLiteral("clerk"),
                               QStringLiteral("pw"),
                               {QStringLiteral("FileLogs"), QStringLiteral("CheckSave"), QStringLiteral("BankState")}});
    ASSERT_EQ(SignIn::signIn(env.db(), env.account(), QStringLiteral("clerk"), QStringLiteral("pw")),
              SignInStatus::SignedIn);
    EXPECT_EQ(env.account().userId(), QString::number(id));
    for (const QString& flag : Schema::permissionFlags()) {
        const bool granted = flag == QLatin1String("FileLogs") || flag == QLatin1String("CheckSave") ||
                             flag == QLatin1String("BankState");
        EXPECT_EQ(env.account().has(flag), granted) << flag.toStdString();
    }
}

TEST_F(SecurityTest, SignInNamesCompareWithoutCaseAndTakeAnyCharacter)
{
    addUser({QStringLiteral("O'Brien"), QStringLiteral("it's me")});
    ASSERT_EQ(SignIn::signIn(env.db(), env.account(), QStringLiteral("o'brien"), QStringLiteral("it's me")),
              SignInStatus::SignedIn);
    EXPECT_EQ(env.account().userName(), QStringLiteral("O'Brien"));
    SignIn::logout(env.db(), env.account());
    // The password, unlike the name, counts its case.
    EXPECT_EQ(SignIn::signIn(env.db(), env.account(), QStringLiteral("ADMIN"), QStringLiteral("ADMIN-PASS")),
              SignInStatus::InvalidLogin);
    EXPECT_EQ(SignIn::signIn(env.db(), env.account(), QStringLiteral("ADMIN"), QStringLiteral("admin-pass")),
              SignInStatus::SignedIn);
}

struct RefusalCase {
    const char* name;
    const char* user;
    const char* password;
    SignInStatus status;
    const char* message;
};
void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

class SignInRefusal : public SecurityTest, public ::testing::WithParamInterface<RefusalCase> {
protected:
    void SetUp() override
    {
        SecurityTest::SetUp();
        addUser({QStringLiteral("gone"), QStringLiteral("gone-pass"), Schema::permissionFlags(), true});
    }
};

TEST_P(SignInRefusal, LeavesNobodySignedInNothingLoggedAndNothingLocked)
{
    const RefusalCase& c = GetParam();
    const SignInStatus status =
        SignIn::signIn(env.db(), env.account(), QString::fromUtf8(c.user), QString::fromUtf8(c.password));
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(SignIn::message(status), QString::fromUtf8(c.message));
    EXPECT_FALSE(env.account().isSignedIn());
    EXPECT_EQ(logRows(), 0);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from Users where LoggedIn <> 0")).toInt(), 0);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from Users")).toInt(), 2);
}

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

TEST_F(SecurityTest, SignInRefusesAClearTextPasswordInTheTable)
{
    // Only hashes are trusted: a password stored as typed does not admit anyone.
    execute(QStringLiteral("update Users set Password = 'plain' where UserName = 'admin'"));
    EXPECT_EQ(SignIn::signIn(env.db(), env.account(), QStringLiteral("admin"), QStringLiteral("plain")),
              SignInStatus::InvalidLogin);
}

TEST_F(SecurityTest, OneAccountSignsInOnceUntilLogoutOrClearSessions)
{
    ASSERT_EQ(SignIn::signIn(env.db(), env.account(), QStringLiteral("admin"), QStringLiteral("admin-pass")),
              SignInStatus::SignedIn);
    const UserSession first = env.account();

    // A second copy of the program.
    EXPECT_EQ(SignIn::signIn(env.db(), env.account(), QStringLiteral("admin"), QStringLiteral("admin-pass")),
              SignInStatus::AlreadyLoggedIn);
    EXPECT_EQ(SignIn::message(SignInStatus::AlreadyLoggedIn), QStringLiteral("User is already logged in."));
    EXPECT_FALSE(env.account().isSignedIn());
    EXPECT_EQ(logRows(), 1);

    env.account() = first;
    SignIn::logout(env.db(), env.account());
    EXPECT_FALSE(env.account().isSignedIn());
    EXPECT_FALSE(lockedOut(QStringLiteral("admin")));

    // A crash leaves the lock behind; Clear Sessions frees every account.
    ASSERT_EQ(SignIn::signIn(env.db(), env.account(), QStringLiteral("admin"), QStringLiteral("admin-pass")),
              SignInStatus::SignedIn);
    env.account().clear();
    addUser({QStringLiteral("bob"), QStringLiteral("pw"), {}, false, true});
    ASSERT_EQ(SignIn::signIn(env.db(), env.account(), QStringLiteral("admin"), QStringLiteral("admin-pass")),
              SignInStatus::AlreadyLoggedIn);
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
    addUser({QStringLiteral("bob"), QStringLiteral("pw"), {}, false, true});
    ASSERT_EQ(SignIn::signIn(env.db(), env.account(), QStringLiteral("admin"), QStringLiteral("admin-pass")),
              SignInStatus::SignedIn);
    SignIn::logout(env.db(), env.account());
    EXPECT_FALSE(lockedOut(QStringLiteral("admin")));
    EXPECT_TRUE(lockedOut(QStringLiteral("bob")));
    // Nobody signed in: nothing to release, and no malformed statement.
    EXPECT_NO_THROW(SignIn::logout(env.db(), env.account()));
}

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
    void SetUp() override
    {
        SecurityTest::SetUp();
        execute(QStringLiteral("update Users set Password = ") + QString::fromLatin1(GetParam()) +
                QStringLiteral(" where UserName = 'admin'"));
    }
    QVariant storedPassword() const { return scalar(QStringLiteral("select Password from Users where UserID = 1")); }
};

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
    EXPECT_EQ(SignIn::signIn(env.db(), env.account(), QStringLiteral("admin"), QStringLiteral("other")),
              SignInStatus::InvalidLogin);
    EXPECT_EQ(SignIn::signInWithNewPassword(env.db(), env.account(), QStringLiteral("admin"), QStringLiteral("mine"),
                                            QStringLiteral("mine")),
              SignInStatus::InvalidLogin);
    EXPECT_EQ(SignIn::signIn(env.db(), env.account(), QStringLiteral("admin"), QStringLiteral("n3w")),
              SignInStatus::SignedIn);
}

TEST_P(FirstSignIn, ALockedAccountChoosesNoPassword)
{
    execute(QStringLiteral("update Users set LoggedIn = 1 where UserID = 1"));
    EXPECT_EQ(SignIn::signIn(env.db(), env.account(), QStringLiteral("admin"), {}), SignInStatus::AlreadyLoggedIn);
    EXPECT_EQ(SignIn::signInWithNewPassword(env.db(), env.account(), QStringLiteral("admin"), QStringLiteral("x"),
                                            QStringLiteral("x")),
              SignInStatus::AlreadyLoggedIn);
    EXPECT_FALSE(PasswordHash::isHash(storedPassword().toString()));
}

INSTANTIATE_TEST_SUITE_P(Stored, FirstSignIn, ::testing::Values("NULL", "''"),
                         [](const auto& info) { return info.index == 0 ? "Null" : "Empty"; });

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

} // namespace

namespace vellora::test {

namespace {

// Stands for a second copy of the program: it takes the account's lock the moment this copy prepares
// its own update of LoggedIn, that is after this copy read the account as free.
int otherCopyTakesTheLock(void* path, int action, const char* table, const char* column, const char*, const char*)
{
    if (action == SQLITE_UPDATE && qstricmp(table, "Users") == 0 && qstricmp(column, "LoggedIn") == 0) {
        // Another copy of the program is another process, with an engine handle of its own.
        sqlite3* other = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(*static_cast<const QString*>(path)).constData(), &other,
                            SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK)
            sqlite3_exec(other, "update Users set LoggedIn = -1 where LoggedIn = 0", nullptr, nullptr, nullptr);
        sqlite3_close_v2(other);
    }
    return SQLITE_OK;
}

sqlite3* nativeHandle(Connection& db)
{
    sqlite3* handle = nullptr;
    db.database()->withEngine([&](Engine& engine) { handle = static_cast<SqliteEngine&>(engine).nativeHandle(); });
    return handle;
}

} // namespace

TEST_F(SecurityTest, ALockTakenBetweenTheCheckAndTheUpdateRefusesTheSecondSignInAndLogsNothing)
{
    sqlite3_set_authorizer(nativeHandle(env.db()), otherCopyTakesTheLock, &m_path);
    EXPECT_EQ(SignIn::signIn(env.db(), env.account(), QStringLiteral("admin"), QStringLiteral("admin-pass")),
              SignInStatus::AlreadyLoggedIn);
    sqlite3_set_authorizer(nativeHandle(env.db()), nullptr, nullptr);
    EXPECT_FALSE(env.account().isSignedIn());
    EXPECT_EQ(logRows(), 0);
}

} // namespace vellora::test
