#pragma once

#include <chrono>
#include <functional>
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
    NoServerLogin,      // the server's accounts are its logins, and this account has none yet
};

// Admits one user by name and password against the Users of the connection's file: takes the account's
// LoggedIn lock, so that the account cannot be used a second time at once, then fills the given session
// and writes the LOGIN entry. A refusal leaves the session empty.
//
// A wrong password or an unknown name is written to the activity log (LOGINFAIL) and counted per name in
// the database, where every workstation sees it. After five failures in a row under one name each further
// try waits, before any password is checked: 1 s, then twice as long each time up to 30 s, counted from
// the last failure by the program's clock. A sign-in that succeeds clears the count.
class SignIn {
public:
    // Told how long the sign-in is about to wait, before it waits.
    using WaitNotice = std::function<void(std::chrono::milliseconds)>;

    // Names compare without regard to case; passwords are checked against their stored hashes. An
    // account without a password (a new database's admin) is never admitted here: it gets ChoosePassword,
    // whatever the password field holds, and must choose one first. Waits (through the program's sleeper)
    // as long as waitBefore says, telling `notice` first.
    static SignInStatus signIn(Connection& db, UserSession& session, const QString& userName, const QString& password,
                               const WaitNotice& notice = {});

    // The wait a name has earned by `failures` failed sign-ins in a row: none up to five, then 1 s,
    // doubling up to 30 s.
    static std::chrono::seconds delayAfter(qint64 failures);
    // What is left of that wait for the name now: none once its delay has passed since its last failure.
    static std::chrono::milliseconds waitBefore(Connection& db, const QString& userName);
    // "Too many failed sign-ins: the next try waits N seconds."
    static QString waitMessage(std::chrono::milliseconds wait);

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
