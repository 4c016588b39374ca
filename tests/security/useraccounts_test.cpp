/*
 * Tests UserAccounts, the routines behind the users dialog, with a session set straight to admin
 * holding every right. save inserts a new account or updates the row named by userId, fills
 * userId, empties the password, stores each right as -1 or 0 and the password only as a hash. load
 * finds an account by name without case, and list, remove and mayDelete work from the same rows.
 * Refusals come back as AccountSave or AccountDelete values and write nothing, and any call
 * without the FileUsers right throws RightRefused.
 */
#include "common/startupvalues.h"
#include "security/commandrights.h"
#include "security/signin.h"
#include "security/useraccounts.h"
#include "securityfixture.h"

using namespace vellora;

namespace {

using test::SecurityTest;

// Sets the bit at each granted permission's index, leaving every other bit clear.
UserSession::Rights rightsOf(std::initializer_list<Permission> granted)
{
    UserSession::Rights rights;
    for (Permission p : granted)
        rights.set(static_cast<size_t>(p));
    return rights;
}

// Signed in as admin (UserID 1), who holds every right, the way the users dialog is reached.
class UserAccountsTest : public SecurityTest {
protected:
    // The session is set directly, not through SignIn, so there is no LoggedIn mark and no log
    // row.
    void SetUp() override
    {
        SecurityTest::SetUp();
        UserSession::Rights all;
        all.set();
        env.account().set(QStringLiteral("1"), QStringLiteral("admin"), all);
    }

    // userId is left empty, so save treats the result as a new account.
    UserAccount account(const QString& name, const QString& password, const UserSession::Rights& rights)
    {
        UserAccount a;
        a.userName = name;
        a.password = password;
        a.rights = rights;
        return a;
    }
    int userRows() const { return scalar(QStringLiteral("select count(*) from Users")).toInt(); }
    QString storedHash(const QString& name) const
    {
        return scalar(QStringLiteral("select [Password] from Users where UserName = ?"), {name}).toString();
    }
};

TEST_F(UserAccountsTest, NewAccountIsInsertedReadBackAndThenUpdated)
{
    UserAccount a = account(QStringLiteral("O'Brien"), QStringLiteral("pw1"),
                            rightsOf({Permission::PrintCheck, Permission::CheckNew, Permission::BankState}));
    // save fills userId with the new row's ID and empties the password it was given.
    ASSERT_EQ(UserAccounts::save(env.context(), a), AccountSave::Saved);
    const QString id = a.userId;
    EXPECT_EQ(id, scalar(QStringLiteral("select UserID from Users where UserName = 'O''Brien'")).toString());
    EXPECT_NE(id, QStringLiteral("1"));
    EXPECT_TRUE(a.password.isEmpty());
    // Flags are stored as the engine's yes/no values, the password only as its hash.
    EXPECT_EQ(scalar(QStringLiteral("select PrintCheck from Users where UserID = ?"), {id}).toInt(), -1);
    EXPECT_EQ(scalar(QStringLiteral("select PrintBlank from Users where UserID = ?"), {id}).toInt(), 0);
    EXPECT_TRUE(PasswordHash::verify(storedHash(QStringLiteral("O'Brien")), QStringLiteral("pw1")));

    // Looked up as "o'brien", the account is found without case and returns its stored name, its
    // rights and an empty password.
    const auto loaded = UserAccounts::load(env.context(), QStringLiteral("o'brien"));
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->userId, id);
    EXPECT_EQ(loaded->userName, QStringLiteral("O'Brien"));
    EXPECT_TRUE(loaded->password.isEmpty()) << "a stored password is never shown";
    EXPECT_EQ(loaded->rights, a.rights);

    // The second Save updates the same row, even with the name changed; the own row is no rival.
    a.rights.reset(static_cast<size_t>(Permission::CheckNew));
    a.userName = QStringLiteral("O'Brien Jr");
    ASSERT_EQ(UserAccounts::save(env.context(), a), AccountSave::Saved);
    EXPECT_EQ(a.userId, id);
    EXPECT_EQ(userRows(), 2);
    EXPECT_EQ(scalar(QStringLiteral("select CheckNew from Users where UserID = ?"), {id}).toInt(), 0);
    EXPECT_EQ(UserAccounts::list(env.context()), (QStringList{QStringLiteral("admin"), QStringLiteral("O'Brien Jr")}));
    EXPECT_FALSE(UserAccounts::load(env.context(), QStringLiteral("O'Brien")).has_value());
}

TEST_F(UserAccountsTest, EmptyPasswordKeepsTheStoredOneATypedOneReplacesIt)
{
    UserAccount a = account(QStringLiteral("clerk"), QStringLiteral("first"), {});
    ASSERT_EQ(UserAccounts::save(env.context(), a), AccountSave::Saved);
    const QString firstHash = storedHash(QStringLiteral("clerk"));

    // load returns an empty password, so saving the loaded account unchanged must leave the first
    // hash as it was.
    UserAccount shown = *UserAccounts::load(env.context(), QStringLiteral("clerk"));
    ASSERT_EQ(UserAccounts::save(env.context(), shown), AccountSave::Saved);
    EXPECT_EQ(storedHash(QStringLiteral("clerk")), firstHash);

    // A typed password replaces the hash: afterwards "first" is refused and "second" signs in.
    shown.password = QStringLiteral("second");
    ASSERT_EQ(UserAccounts::save(env.context(), shown), AccountSave::Saved);
    env.account().clear();
    EXPECT_EQ(SignIn::signIn(env.db(), env.account(), QStringLiteral("clerk"), QStringLiteral("first")),
              SignInStatus::InvalidLogin);
    EXPECT_EQ(SignIn::signIn(env.db(), env.account(), QStringLiteral("clerk"), QStringLiteral("second")),
              SignInStatus::SignedIn);
}

TEST_F(UserAccountsTest, SaveRefusesMissingFieldsAndTakenNamesWithoutWriting)
{
    // clerk is a live account; retired is deleted and has its ID kept for the rename check below.
    addUser({QStringLiteral("clerk"), QStringLiteral("pw")});
    const qint64 gone = addUser({QStringLiteral("retired"), QStringLiteral("pw"), {}, true});
    const struct {
        const char* name;
        const char* password;
        AccountSave expected;
    } cases[] = {
        {"", "pw", AccountSave::NoUserName},
        {"", "", AccountSave::NoUserName},
        {"newbie", "", AccountSave::NoPassword},
        {"CLERK", "pw", AccountSave::NameInUse},
        {"Admin", "pw", AccountSave::NameInUse},
        // A name goes into the activity log, onto terminals and into files: no control character.
        {"clerk\x1b[2J", "pw", AccountSave::NameHasControlCharacter},
        {"two\r\nlines", "pw", AccountSave::NameHasControlCharacter},
        {"tab\tbed", "pw", AccountSave::NameHasControlCharacter},
        {"del\x7f", "pw", AccountSave::NameHasControlCharacter},
        {"c1\x9b", "pw", AccountSave::NameHasControlCharacter},
    };
    // Every case must leave userId empty and the row count unchanged. An empty name is reported
    // before an empty password; names clash without case, admin included; tab, CR LF, ESC, DEL
    // (0x7F) and the C1 code 0x9B are refused as control characters.
    const int before = userRows();
    for (const auto& c : cases) {
        UserAccount a = account(QString::fromLatin1(c.name), QString::fromLatin1(c.password), {});
        EXPECT_EQ(UserAccounts::save(env.context(), a), c.expected) << c.name;
        EXPECT_TRUE(a.userId.isEmpty());
    }
    EXPECT_EQ(userRows(), before);
    EXPECT_EQ(UserAccounts::message(AccountSave::NameInUse),
              QStringLiteral("Username is already in use, please choose a different one."));
    EXPECT_EQ(UserAccounts::message(AccountSave::NoPassword), QStringLiteral("Password is required."));
    EXPECT_EQ(UserAccounts::message(AccountSave::NameHasControlCharacter),
              QStringLiteral("The user name may not hold a control character, such as a tab, a line break or an "
                             "escape."));

    // Renaming an account onto another's name is refused too; a deleted account's name is free.
    UserAccount clerk = *UserAccounts::load(env.context(), QStringLiteral("clerk"));
    // Renaming clerk onto admin's name is refused, but onto the deleted account's name succeeds,
    // and that deleted row keeps its name too.
    clerk.userName = QStringLiteral("admin");
    EXPECT_EQ(UserAccounts::save(env.context(), clerk), AccountSave::NameInUse);
    clerk.userName = QStringLiteral("retired");
    EXPECT_EQ(UserAccounts::save(env.context(), clerk), AccountSave::Saved);
    EXPECT_EQ(scalar(QStringLiteral("select UserName from Users where UserID = ?"), {gone}).toString(),
              QStringLiteral("retired"));
}

// Saving admin puts its name back to "admin" in the object and in the row and keeps its rights,
// while a new password does take effect.
TEST_F(UserAccountsTest, AdminKeepsItsNameAndRightsAndIsNeverDeleted)
{
    UserAccount admin = *UserAccounts::load(env.context(), QStringLiteral("admin"));
    EXPECT_EQ(admin.userId, QStringLiteral("1"));
    EXPECT_FALSE(UserAccounts::mayDelete(admin, env.account()));
    admin.userName = QStringLiteral("boss");
    admin.rights.reset();
    admin.password = QStringLiteral("new-admin-pass");
    ASSERT_EQ(UserAccounts::save(env.context(), admin), AccountSave::Saved);
    EXPECT_EQ(admin.userName, QStringLiteral("admin"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from Users where UserName = 'admin' and FileUsers = -1 and "
                                    "BankState = -1"))
                  .toInt(),
              1);
    EXPECT_TRUE(PasswordHash::verify(storedHash(QStringLiteral("admin")), QStringLiteral("new-admin-pass")));

    // Even with someone else signed in, admin stays.
    UserSession::Rights all;
    all.set();
    env.account().set(QStringLiteral("99"), QStringLiteral("other"), all);
    // Removing ID 1 returns BuiltIn whoever is signed in, and the row stays.
    EXPECT_EQ(UserAccounts::remove(env.context(), QStringLiteral("1")), AccountDelete::BuiltIn);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from Users where UserID = 1")).toInt(), 1);
}

TEST_F(UserAccountsTest, DeleteRemovesTheRowButNeverTheOwnAccountOrWithoutAKey)
{
    const qint64 clerk = addUser({QStringLiteral("clerk"), QStringLiteral("pw")});
    const int before = userRows();
    // A key that is empty or not a plain ID, such as "1 or 1=1", gives NothingShown and deletes
    // nothing.
    EXPECT_EQ(UserAccounts::remove(env.context(), QString()), AccountDelete::NothingShown);
    EXPECT_EQ(UserAccounts::remove(env.context(), QStringLiteral("1 or 1=1")), AccountDelete::NothingShown);
    EXPECT_EQ(userRows(), before);

    UserAccount own = *UserAccounts::load(env.context(), QStringLiteral("clerk"));
    UserSession::Rights all;
    all.set();
    env.account().set(QString::number(clerk), QStringLiteral("clerk"), all);
    EXPECT_FALSE(UserAccounts::mayDelete(own, env.account()));
    // Signed in as clerk, removing clerk's own ID is refused as OwnAccount.
    EXPECT_EQ(UserAccounts::remove(env.context(), own.userId), AccountDelete::OwnAccount);
    EXPECT_EQ(userRows(), before);

    env.account().set(QStringLiteral("1"), QStringLiteral("admin"), all);
    EXPECT_TRUE(UserAccounts::mayDelete(own, env.account()));
    // As admin the row is deleted; removing the same ID again finds nothing and gives Vanished.
    EXPECT_EQ(UserAccounts::remove(env.context(), own.userId), AccountDelete::Deleted);
    EXPECT_EQ(userRows(), before - 1);
    EXPECT_EQ(UserAccounts::remove(env.context(), own.userId), AccountDelete::Vanished);
}

TEST_F(UserAccountsTest, EveryRoutineNeedsTheUsersRight)
{
    addUser({QStringLiteral("clerk"), QStringLiteral("pw")});
    // Every right except FileUsers, so only that right is missing.
    UserSession::Rights most;
    most.set();
    most.reset(static_cast<size_t>(Permission::FileUsers));
    env.account().set(QStringLiteral("2"), QStringLiteral("clerk"), most);
    const int before = userRows();
    UserAccount a = account(QStringLiteral("sneaky"), QStringLiteral("pw"), most);
    // The refusal is thrown, not returned, and its text names the account and the missing right.
    try {
        UserAccounts::save(env.context(), a);
        FAIL() << "saved without the Users right";
    } catch (const RightRefused& e) {
        EXPECT_STREQ(e.what(), "Not allowed: the account \"clerk\" does not have the right FileUsers.");
    }
    EXPECT_THROW(UserAccounts::list(env.context()), RightRefused);
    EXPECT_THROW(UserAccounts::load(env.context(), QStringLiteral("admin")), RightRefused);
    EXPECT_THROW(UserAccounts::remove(env.context(), QStringLiteral("2")), RightRefused);
    // With no one signed in, list is refused as well; no row was written at any point.
    env.account().clear();
    EXPECT_THROW(UserAccounts::list(env.context()), RightRefused);
    EXPECT_EQ(userRows(), before);
}

} // namespace
