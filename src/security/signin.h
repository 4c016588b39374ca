#pragma once

#include <QString>

namespace vellora {

class Connection;
class Prompter;
class UserSession;

// What a sign-in attempt came to. Every refusal has its message (SignIn::message).
enum class SignInStatus {
    SignedIn,
    NoUserName,         // "Please enter User Name."
    NoPassword,         // "Please enter Password."
    InvalidLogin,       // "Invalid login." (a wrong name and a wrong password look the same)
    AlreadyLoggedIn,    // "User is already logged in."
    ChoosePassword,     // the account has no password yet: choose one with signInWithNewPassword
    NoNewPassword,      // the new password is empty
    NewPasswordsDiffer, // the two entries of the new password differ
};

// Admits one user by name and password against the Users of the connection's file: takes the account's
// LoggedIn lock, so that the account cannot be used a second time at once, then fills the given session
// and writes the LOGIN entry. A refusal leaves the session empty.
class SignIn {
public:
    // Names compare without regard to case; passwords are checked against their stored hashes. An
    // account without a password (a new database's admin) is never admitted here: it gets ChoosePassword,
    // whatever the password field holds, and must choose one first.
    static SignInStatus signIn(Connection& db, UserSession& session, const QString& userName, const QString& password);

    // Starts making, once, the hash that an unknown name is checked against, so that the first refusal
    // of an unknown name costs what a wrong password does. Called where sign-in starts (program start,
    // a command's sign-in); it works in the background and signIn waits for it when it must.
    static void prepare();
    // Whether that hash is made or on its way.
    static bool isPrepared();

    // First sign-in of an account that has no password: stores the chosen one (as its hash) and signs in.
    static SignInStatus signInWithNewPassword(Connection& db, UserSession& session, const QString& userName,
                                              const QString& newPassword, const QString& confirmation);
    // The checks of the two entries alone, for the dialog that asks for them.
    static SignInStatus checkNewPassword(const QString& newPassword, const QString& confirmation);

    // The text shown for a status; empty for SignedIn and ChoosePassword, which show none.
    static QString message(SignInStatus status);
    // Shows the status's message, if it has one, with OK and the program's title.
    static void report(Prompter& prompter, SignInStatus status);

    // Releases the lock of every account (after a crash or a minimized exit). Needs no password.
    static void clearSessions(Connection& db);
    static QString sessionsClearedMessage();

    // Releases the session's account lock and empties the session; nothing when nobody is signed in.
    static void logout(Connection& db, UserSession& session);
};

} // namespace vellora
