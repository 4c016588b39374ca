#pragma once

#include "security/usersession.h"

#include <optional>
#include <QString>
#include <QStringList>

namespace vellora {

struct WorkContext;

// One account as the users dialog edits it.
struct UserAccount {
    QString userId; // the decimal UserID; empty for an account not saved yet
    QString userName;
    QString password; // as typed. Loaded empty: an empty one keeps the stored password on Save
    UserSession::Rights rights;

    // A new account starts with no rights.
    static UserAccount fresh();
};

enum class AccountSave {
    Saved,
    NoUserName,              // "Username is required."
    NameHasControlCharacter, // the name would act on a terminal or break a line of a file
    NoPassword,              // "Password is required." (a new account)
    NameInUse,               // "Username is already in use, please choose a different one."
    Vanished,                // the account was deleted meanwhile: nothing was written
};

enum class AccountDelete {
    Deleted,
    NothingShown, // no saved account shown: nothing to delete, nothing is run
    BuiltIn,      // "admin" is never deleted
    OwnAccount,   // the signed-in account is never deleted from its own session
    Vanished,     // no such row any more
};

// The user accounts (Users rows) of the context's database, for the users dialog and the command line.
// Every routine needs the context's account's FileUsers right and throws RightRefused without it. Names and flags are
// bound as parameters, so any text is only a name; passwords are stored as their hashes and never read back.
class UserAccounts {
public:
    // The names of the live accounts, by name.
    static QStringList list(const WorkContext& context);
    // The live account of that name, its password field empty; nothing when there is none.
    static std::optional<UserAccount> load(const WorkContext& context, const QString& userName);
    // Inserts (no userId; the new UserID is then put into the account) or updates the account. The
    // built-in account keeps its name and rights: only its password can change here.
    static AccountSave save(const WorkContext& context, UserAccount& account);
    static AccountDelete remove(const WorkContext& context, const QString& userId);
    // Gives the live account of that name a new password: one's own without a right, another's with
    // FileUsers. On a server it is the account's login's password. False when there is no such account.
    static bool setPassword(const WorkContext& context, const QString& userName, const QString& password);

    // The built-in account, whose name and rights cannot be edited and which cannot be deleted.
    static bool isBuiltIn(const QString& userName);
    // Whether Delete is offered for an account shown: never for the built-in one or the signed-in one.
    static bool mayDelete(const UserAccount& account, const UserSession& session);

    static QString message(AccountSave status);
    static QString message(AccountDelete status);
    static QString deleteQuestion() { return QStringLiteral("Are you sure you want to delete this user?"); }
};

} // namespace vellora
