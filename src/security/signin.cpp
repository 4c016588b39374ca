#include "security/signin.h"

#include "common/clock.h"
#include "common/passwordhash.h"
#include "common/prompter.h"
#include "data/connection.h"
#include "data/dberror.h"
#include "data/serverlogin.h"
#include "data/statement.h"
#include "data/transaction.h"
#include "security/userlog.h"
#include "security/userrows.h"
#include "security/usersession.h"

#include <algorithm>
#include <future>
#include <mutex>
#include <optional>
#include <QList>
#include <QSysInfo>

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

// ---- Failed sign-ins ----------------------------------------------------------------------------------

constexpr qint64 kFreeFailures = 5;
constexpr std::chrono::seconds kLongestWait{30};

// The name a count is kept under: as long as a user name can be, so that every name has its row.
QString failureKey(const QString& userName)
{
    return userName.left(50);
}

struct Failures {
    qint64 count = 0;
    qint64 last = 0; // milliseconds since 1970
};

Failures failuresOf(Connection& db, const QString& userName)
{
    const auto st = db.prepare(QStringLiteral("select Failures, LastFailure from SignInFailures where UserName = ?"));
    st->bindAll({failureKey(userName)});
    Failures f;
    if (st->step()) {
        f.count = st->int64(0);
        f.last = st->int64(1);
    }
    return f;
}

// One more failure under the name, with its log row, in a short transaction of its own: it counts for every
// workstation at once.
void recordFailure(Connection& db, const QString& userName, qint64 userId)
{
    const QString key = failureKey(userName);
    const qint64 now = clock().now().toMSecsSinceEpoch();
    const QString counted =
        QStringLiteral("update SignInFailures set Failures = Failures + 1, LastFailure = ? where UserName = ?");
    Transaction transaction(db);
    if (db.execute(counted, {now, key}) == 0) {
        try {
            db.execute(QStringLiteral("insert into SignInFailures (UserName, Failures, LastFailure) values (?, 1, ?)"),
                       {key, now});
        } catch (const DbError& e) {
            // Another workstation counted the name's first failure at the same moment.
            if (e.number() != dberr::DuplicateKey)
                throw;
            db.execute(counted, {now, key});
        }
    }
    WriteSignInFailure(db, userId, userName, QSysInfo::machineHostName());
    transaction.commit();
}

void forgetFailures(Connection& db, const QString& userName)
{
    db.execute(QStringLiteral("delete from SignInFailures where UserName = ?"), {failureKey(userName)});
}

// Whether an account's LoggedIn mark stands for a live sign-in. A mark whose lock nobody holds was left by a
// copy of the program that ended without signing out; where the database keeps no such locks, the mark is
// all there is.
bool heldElsewhere(Connection& db, const Account& account)
{
    if (!account.loggedIn)
        return false;
    const SessionLock lock = db.takeSessionLock(account.userId);
    if (lock != SessionLock::Taken)
        return true;
    db.releaseSessionLock(account.userId);
    return false;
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
        // The failures before this sign-in are forgiven (the name compares as the one typed did).
        forgetFailures(db, account.userName);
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

// On a server whose accounts are its logins the server checks the password: the account signs in when the
// server lets its login in, and the database is then used as that login, this connection and every
// further one. No hash of the password is kept anywhere a clerk could read it.
SignInStatus signInAsLogin(Connection& db, UserSession& session, const QString& userName, const QString& password)
{
    session.clear();
    if (password.isEmpty())
        return SignInStatus::NoPassword;
    const QList<Account> accounts = accountsNamed(db, userName);
    if (accounts.isEmpty())
        return SignInStatus::InvalidLogin;
    const QString login = accounts.first().userName;
    const QString address = db.path();
    // A connection already made as that login with that password was let in by the server: no second ask.
    const bool connectedSo = serverlogin::isUsing(address, login, password) &&
                             db.scalar(QStringLiteral("SELECT session_user")).toString() == login;
    if (!connectedSo && !serverlogin::admits(address, login, password)) {
        const bool hasLogin =
            db.scalar(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = ? AND rolcanlogin"), {login})
                .toLongLong() > 0;
        return hasLogin ? SignInStatus::InvalidLogin : SignInStatus::NoServerLogin;
    }
    serverlogin::use(address, login, password);
    if (db.scalar(QStringLiteral("SELECT session_user")).toString() != login) {
        db.reopen();
        if (db.scalar(QStringLiteral("SELECT session_user")).toString() != login)
            throw DbError(dberr::General, QStringLiteral("The database is open elsewhere in this program as another "
                                                         "login: close it there, then sign in again."));
    }
    // Read again as the account's own login: the rights are the server's, as it will check them.
    const QList<Account> own = accountsNamed(db, login);
    if (own.isEmpty())
        return SignInStatus::InvalidLogin;
    return admit(db, session, own.first());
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

SignInStatus SignIn::signIn(Connection& db, UserSession& session, const QString& userName, const QString& password,
                            const WaitNotice& notice)
{
    if (userName.isEmpty())
        return SignInStatus::NoUserName;
    if (serverlogin::accountsAreLogins(db))
        return signInAsLogin(db, session, userName, password);

    const QList<Account> accounts = accountsNamed(db, userName);
    if (!password.isEmpty()) {
        // The wait comes before the answer is known, so that nothing is learnt by not waiting it out.
        if (const std::chrono::milliseconds wait = waitBefore(db, userName); wait.count() > 0) {
            if (notice)
                notice(wait);
            sleeper().sleep(wait);
        }
        for (const Account& a : accounts) {
            if (!a.passwordHash.isEmpty() && PasswordHash::verify(a.passwordHash, password))
                return admit(db, session, a);
        }
    }
    if (const Account* fresh = withoutPassword(accounts)) {
        session.clear();
        return heldElsewhere(db, *fresh) ? SignInStatus::AlreadyLoggedIn : SignInStatus::ChoosePassword;
    }
    if (password.isEmpty())
        return SignInStatus::NoPassword;
    if (accounts.isEmpty())
        spendVerifyTime(password);
    session.clear();
    recordFailure(db, userName, accounts.isEmpty() ? 0 : accounts.first().userId);
    return SignInStatus::InvalidLogin;
}

std::chrono::seconds SignIn::delayAfter(qint64 failures)
{
    if (failures < kFreeFailures)
        return std::chrono::seconds(0);
    const qint64 doublings = failures - kFreeFailures;
    if (doublings >= 5) // 2^5 s is past the longest wait already
        return kLongestWait;
    return std::min(std::chrono::seconds(qint64(1) << doublings), kLongestWait);
}

std::chrono::milliseconds SignIn::waitBefore(Connection& db, const QString& userName)
{
    const Failures failures = failuresOf(db, userName);
    const std::chrono::milliseconds delay = delayAfter(failures.count);
    if (delay.count() == 0)
        return delay;
    const qint64 passed = clock().now().toMSecsSinceEpoch() - failures.last;
    // A clock behind the one that failed last (another workstation's) waits the whole delay, no more.
    return std::chrono::milliseconds(std::clamp<qint64>(delay.count() - std::max<qint64>(passed, 0), 0, delay.count()));
}

QString SignIn::waitMessage(std::chrono::milliseconds wait)
{
    const qint64 seconds = (wait.count() + 999) / 1000;
    return seconds == 1 ? QStringLiteral("Too many failed sign-ins: the next try waits 1 second.")
                        : QStringLiteral("Too many failed sign-ins: the next try waits %1 seconds.").arg(seconds);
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
    if (heldElsewhere(db, *fresh)) {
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
    case SignInStatus::NoServerLogin:
        return QStringLiteral("This account has no login on the database server yet: an account with the right to "
                              "manage users gives it one (vellora users password NAME).");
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
