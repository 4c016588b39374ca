#include "security/signin.h"

#include "common/passwordhash.h"
#include "common/prompter.h"
#include "data/connection.h"
#include "data/statement.h"
#include "security/userlog.h"
#include "security/userrows.h"
#include "security/usersession.h"

#include <future>
#include <mutex>
#include <optional>
#include <QList>

namespace vellora {

namespace {

struct Account {
    qint64 userId = 0;
    QString userName;
    QString passwordHash; // empty: the account has not chosen a password yet
    bool loggedIn = false;
    UserSession::Rights rights;
};

// Every live account of that name, oldest first. The name is bound: any text is only a name.
QList<Account> accountsNamed(Connection& db, const QString& userName)
{
    QList<Account> accounts;
    for (const UserRow& r : readUserRows(
             db, QStringLiteral("select * from Users where UserName = ? and Deleted = 0 order by UserID"), {userName}))
        accounts.append({r.userId, r.userName, r.password.toString(), r.loggedIn, r.rights});
    return accounts;
}

const Account* withoutPassword(const QList<Account>& accounts)
{
    for (const Account& a : accounts) {
        if (a.passwordHash.isEmpty())
            return &a;
    }
    return nullptr;
}

// The hash an unknown name is checked against. Made once, ahead of the first attempt (see prepare()):
// made on first use, the first unknown name would cost a hash more than a wrong password does.
std::shared_future<QString>& decoyHash()
{
    static std::shared_future<QString> decoy;
    return decoy;
}

std::mutex& decoyMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_future<QString> startDecoy(std::launch how)
{
    const std::lock_guard lock(decoyMutex());
    if (!decoyHash().valid())
        decoyHash() =
            std::async(how, [] { return PasswordHash::hash(QStringLiteral("no account has this password")); }).share();
    return decoyHash();
}

// An unknown name costs as much time as a wrong password, so the time taken tells nothing either.
void spendVerifyTime(const QString& password)
{
    PasswordHash::verify(startDecoy(std::launch::deferred).get(), password);
}

SignInStatus admit(Connection& db, UserSession& session, const Account& account)
{
    const QString id = QString::number(account.userId);
    // Where the database keeps a lock per connection (a server), the account's lock is that lock: held by
    // a live workstation it refuses, and a mark left by one that died is cleared, as the lock went with it.
    const SessionLock lock = db.takeSessionLock(account.userId);
    const auto refuse = [&] {
        if (lock == SessionLock::Taken)
            db.releaseSessionLock(account.userId);
        session.clear();
        return SignInStatus::AlreadyLoggedIn;
    };
    if (lock == SessionLock::HeldElsewhere)
        return refuse();
    bool loggedIn = account.loggedIn;
    if (loggedIn && lock == SessionLock::Taken) {
        db.execute(QLatin1String("update Users set LoggedIn = 0 where UserID = ") + id);
        loggedIn = false;
    }
    if (loggedIn)
        return refuse();
    // Taken only if still free: a second copy signing in at the same instant finds it taken.
    const qint64 taken = db.execute(QLatin1String("update Users set LoggedIn = 1 where UserID = ") + id +
                                    QLatin1String(" and LoggedIn = 0"));
    if (taken == 0)
        return refuse();
    // Logged only once the lock is ours, so a refused sign-in leaves no LOGIN entry.
    session.set(id, account.userName, account.rights);
    try {
        WriteUserLog(db, session, logaction::Login, QStringLiteral("0"));
    } catch (...) {
        // An attempt that could not be logged is not a sign-in: give the lock back.
        session.clear();
        db.execute(QLatin1String("update Users set LoggedIn = 0 where UserID = ") + id);
        if (lock == SessionLock::Taken)
            db.releaseSessionLock(account.userId);
        throw;
    }
    return SignInStatus::SignedIn;
}

} // namespace

void SignIn::prepare()
{
    startDecoy(std::launch::async);
}

bool SignIn::isPrepared()
{
    const std::lock_guard lock(decoyMutex());
    return decoyHash().valid();
}

SignInStatus SignIn::signIn(Connection& db, UserSession& session, const QString& userName, const QString& password)
{
    if (userName.isEmpty())
        return SignInStatus::NoUserName;

    const QList<Account> accounts = accountsNamed(db, userName);
    if (!password.isEmpty()) {
        for (const Account& a : accounts) {
            if (!a.passwordHash.isEmpty() && PasswordHash::verify(a.passwordHash, password))
                return admit(db, session, a);
        }
    }
    if (const Account* fresh = withoutPassword(accounts)) {
        session.clear();
        return fresh->loggedIn ? SignInStatus::AlreadyLoggedIn : SignInStatus::ChoosePassword;
    }
    if (password.isEmpty())
        return SignInStatus::NoPassword;
    if (accounts.isEmpty())
        spendVerifyTime(password);
    session.clear();
    return SignInStatus::InvalidLogin;
}

SignInStatus SignIn::checkNewPassword(const QString& newPassword, const QString& confirmation)
{
    if (newPassword.isEmpty())
        return SignInStatus::NoNewPassword;
    if (newPassword != confirmation)
        return SignInStatus::NewPasswordsDiffer;
    return SignInStatus::SignedIn;
}

SignInStatus SignIn::signInWithNewPassword(Connection& db, UserSession& session, const QString& userName,
                                           const QString& newPassword, const QString& confirmation)
{
    if (userName.isEmpty())
        return SignInStatus::NoUserName;
    const SignInStatus entries = checkNewPassword(newPassword, confirmation);
    if (entries != SignInStatus::SignedIn)
        return entries;

    const QList<Account> accounts = accountsNamed(db, userName);
    const Account* fresh = withoutPassword(accounts);
    // Only an account that still has no password may choose one here: never a way to replace a password.
    if (fresh == nullptr) {
        session.clear();
        return SignInStatus::InvalidLogin;
    }
    if (fresh->loggedIn) {
        session.clear();
        return SignInStatus::AlreadyLoggedIn;
    }
    const qint64 changed =
        db.execute(QLatin1String("update Users set [Password] = ? where UserID = ") + QString::number(fresh->userId) +
                       QLatin1String(" and ([Password] is null or [Password] = '')"),
                   {PasswordHash::hash(newPassword)});
    if (changed != 1) {
        session.clear();
        return SignInStatus::InvalidLogin;
    }
    return admit(db, session, *fresh);
}

QString SignIn::message(SignInStatus status)
{
    switch (status) {
    case SignInStatus::NoUserName:
        return QStringLiteral("Please enter User Name.");
    case SignInStatus::NoPassword:
        return QStringLiteral("Please enter Password.");
    case SignInStatus::InvalidLogin:
        return QStringLiteral("Invalid login.");
    case SignInStatus::AlreadyLoggedIn:
        return QStringLiteral("User is already logged in.");
    case SignInStatus::NoNewPassword:
        return QStringLiteral("Please enter a new password.");
    case SignInStatus::NewPasswordsDiffer:
        return QStringLiteral("The two passwords do not match. Please type the same new password twice.");
    case SignInStatus::SignedIn:
    case SignInStatus::ChoosePassword:
        break;
    }
    return {};
}

void SignIn::report(Prompter& prompter, SignInStatus status)
{
    const QString text = message(status);
    if (!text.isEmpty())
        prompter.message(text, programTitle(), Icon::None, Buttons::Ok);
}

void SignIn::clearSessions(Connection& db)
{
    db.execute(QStringLiteral("update Users set LoggedIn = 0"));
}

QString SignIn::sessionsClearedMessage()
{
    return QStringLiteral("Sessions cleared.");
}

void SignIn::logout(Connection& db, UserSession& session)
{
    bool numeric = false;
    const qint64 id = session.userId().toLongLong(&numeric);
    if (numeric) {
        db.execute(QLatin1String("update Users set LoggedIn = 0 where UserID = ") + QString::number(id));
        const SessionLock lock = db.takeSessionLock(id);
        if (lock == SessionLock::Taken || lock == SessionLock::AlreadyOurs)
            db.releaseSessionLock(id);
    }
    session.clear();
}

} // namespace vellora
