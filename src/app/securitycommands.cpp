#include "app/commandline.h"
#include "common/consoleprompter.h"
#include "data/databaseaddress.h"
#include "data/dberror.h"
#include "data/serverlogin.h"
#include "data/transaction.h"
#include "register/serverrights.h"
#include "security/commandsession.h"
#include "security/signin.h"
#include "security/useraccounts.h"
#include "security/workcontext.h"

#include <QProcessEnvironment>

namespace vellora {

namespace {

// A new password: VELLORA_NEW_PASSWORD, or typed twice on the terminal.
QString newPassword()
{
    const auto env = QProcessEnvironment::systemEnvironment();
    if (env.contains(QStringLiteral("VELLORA_NEW_PASSWORD"))) {
        const QString given = env.value(QStringLiteral("VELLORA_NEW_PASSWORD"));
        if (given.isEmpty())
            throw std::runtime_error("VELLORA_NEW_PASSWORD is empty: a password is required");
        return given;
    }
    const QString first = readHiddenLine(QStringLiteral("New password: "), QStringLiteral("set VELLORA_NEW_PASSWORD"));
    if (first.isEmpty())
        throw std::runtime_error("a password is required");
    const QString again =
        readHiddenLine(QStringLiteral("New password again: "), QStringLiteral("set VELLORA_NEW_PASSWORD"));
    if (first != again)
        throw std::runtime_error("the two passwords differ");
    return first;
}

// "R,R,…" as rights; an unknown name is a usage error that lists the known ones.
UserSession::Rights rightsNamed(const QString& list)
{
    UserSession::Rights rights;
    for (const QString& part : list.split(u',', Qt::SkipEmptyParts)) {
        const auto right = permissionByName(part.trimmed());
        if (!right) {
            QStringList known;
            for (int i = 0; i < kPermissionCount; ++i)
                known.append(permissionName(static_cast<Permission>(i)));
            throw UsageError(
                ("no right is named '" + part.trimmed() + "'; the rights are " + known.join(QStringLiteral(", ")))
                    .toStdString());
        }
        rights.set(static_cast<size_t>(*right));
    }
    return rights;
}

QString rightsText(const UserSession::Rights& rights)
{
    QStringList names;
    for (int i = 0; i < kPermissionCount; ++i)
        if (rights.test(static_cast<size_t>(i)))
            names.append(permissionName(static_cast<Permission>(i)));
    return names.isEmpty() ? QStringLiteral("(no rights)") : names.join(QStringLiteral(", "));
}

UserAccount accountNamed(CommandContext& ctx, const QString& name)
{
    const std::optional<UserAccount> account = UserAccounts::load(ctx.work(), name);
    if (!account)
        throw std::runtime_error(("there is no account named '" + name + "'").toStdString());
    return *account;
}

void requireSaved(AccountSave status)
{
    if (status != AccountSave::Saved)
        throw std::runtime_error(UserAccounts::message(status).toStdString());
}

QString quotedName(const QString& name)
{
    return u'"' + QString(name).replace(u'"', QLatin1String("\"\"")) + u'"';
}

// The accounts of a database whose accounts are logins that have none yet.
QStringList withoutLogin(Connection& db)
{
    QStringList names;
    const auto st = db.prepare(QStringLiteral("SELECT UserName FROM Users WHERE Deleted = 0 AND NOT EXISTS (SELECT 1 "
                                              "FROM pg_roles WHERE rolname = Users.UserName AND rolcanlogin) ORDER "
                                              "BY UserName"));
    while (st->step())
        names.append(st->value(0).toString());
    return names;
}

int secureDatabase(CommandContext& ctx)
{
    if (ctx.args.size() != 1)
        throw UsageError("db secure takes exactly one ADDRESS");
    const QString address = ctx.args.first();
    refusePasswordInAddress(address);
    if (!address::isServer(address))
        throw std::runtime_error("db secure is for a server database; a file is held whole by whoever holds it");
    ctx.dbPath = address;
    bindCommandDatabase(ctx);
    if (serverlogin::accountsAreLogins(ctx.db)) {
        *ctx.out << address::shown(address) << " is secured already: every account signs in as its own login.\n";
        return 0;
    }
    const QString password = ctx.password();
    CommandSession signedIn =
        signInForCommand(ctx.db, ctx.account, *ctx.prompter, ctx.userName, password, QStringLiteral("FileUsers"));
    const QString admin = ctx.account.userName();
    const QString shared = ctx.db.scalar(QStringLiteral("SELECT session_user")).toString();
    signedIn.release();

    Transaction transaction(ctx.db);
    serverrights::secure(ctx.db);
    const QString owner = ctx.db.scalar(QStringLiteral("SELECT Value FROM DbInfo WHERE Name = 'OwnerRole'")).toString();
    const QString clerks =
        ctx.db.scalar(QStringLiteral("SELECT Value FROM DbInfo WHERE Name = 'ClerksRole'")).toString();
    if (admin != shared) {
        // The admin's own account becomes a login with the password it signed in with, and the login that
        // every workstation shared keeps nothing of the database.
        if (ctx.db.scalar(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = ?"), {admin}).toLongLong() > 0)
            throw std::runtime_error(("the database server has a login named '" + admin +
                                      "' already; the admin account must be a login of its own")
                                         .toStdString());
        const QString verifier = serverlogin::verifier(ctx.db, admin, password);
        ctx.db.executeScript(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2' IN ROLE %3, %4;\n")
                                 .arg(quotedName(admin), QString(verifier).replace(u'\'', QLatin1String("''")),
                                      quotedName(owner), quotedName(clerks)));
        ctx.db.executeScript(QStringLiteral("DELETE FROM \"PendingLogins\" WHERE \"UserName\" = '%1';\n")
                                 .arg(QString(admin).replace(u'\'', QLatin1String("''"))));
    }
    const QStringList pending = withoutLogin(ctx.db);
    if (admin != shared) {
        const bool superuser =
            ctx.db.scalar(QStringLiteral("SELECT rolsuper FROM pg_roles WHERE rolname = session_user")).toBool();
        if (!superuser)
            ctx.db.executeScript(
                QStringLiteral("REVOKE %1, %2 FROM SESSION_USER;\n").arg(quotedName(owner), quotedName(clerks)));
    }
    transaction.commit();
    *ctx.out << "Secured " << address::shown(address) << ": the tables belong to " << owner
             << ", and every account signs in as its own server login.\n";
    if (admin != shared)
        *ctx.out << "The admin account " << admin << " signs in with the password it has. The login " << shared
                 << " that the workstations shared is no longer needed: disable it on the server (ALTER ROLE "
                 << quotedName(shared) << " NOLOGIN) or change its password.\n";
    if (!pending.isEmpty())
        *ctx.out << "These accounts get their login when given a password (vellora users password NAME): "
                 << pending.join(QStringLiteral(", ")) << "\n";
    return 0;
}

} // namespace

// The sign-in commands. "sessions clear" is the login dialog's Clear Sessions: like the button it needs
// no sign-in, since it is what frees an account left locked.
void addSecurityCommands(CommandLine& commandLine)
{
    commandLine.add(QStringLiteral("sessions clear"), QStringLiteral("sessions clear"),
                    QStringLiteral("release the sign-in lock of every account (Clear Sessions)"),
                    [](CommandContext& ctx) {
                        if (!ctx.args.isEmpty())
                            throw UsageError("sessions clear takes no arguments");
                        bindCommandDatabase(ctx);
                        SignIn::clearSessions(ctx.db);
                        *ctx.out << SignIn::sessionsClearedMessage() << "\n";
                        return 0;
                    });

    commandLine.add(QStringLiteral("db secure"), QStringLiteral("db secure ADDRESS"),
                    QStringLiteral("give a server database its own roles: every account becomes a server login, and "
                                   "the server enforces the rights and writes the log (run by the admin)"),
                    secureDatabase);

    commandLine.add(
        QStringLiteral("users add"), QStringLiteral("users add NAME [--like ACCOUNT | --rights R,R,...]"),
        QStringLiteral("add an account with no rights, the rights of ACCOUNT or the rights named (password from "
                       "VELLORA_NEW_PASSWORD or asked twice)"),
        [](CommandContext& ctx) {
            if (ctx.args.size() != 1)
                throw UsageError("users add takes exactly one NAME");
            const bool like = ctx.options.contains(QStringLiteral("--like"));
            const bool named = ctx.options.contains(QStringLiteral("--rights"));
            if (like && named)
                throw UsageError("give --like or --rights, not both");
            bindCommandDatabase(ctx);
            CommandSession signedIn = ctx.signIn();
            UserAccount account = UserAccount::fresh();
            account.userName = ctx.args.first();
            if (like)
                account.rights = accountNamed(ctx, ctx.options.value(QStringLiteral("--like"))).rights;
            else if (named)
                account.rights = rightsNamed(ctx.options.value(QStringLiteral("--rights")));
            if (UserAccounts::load(ctx.work(), account.userName))
                throw std::runtime_error(UserAccounts::message(AccountSave::NameInUse).toStdString());
            account.password = newPassword();
            requireSaved(UserAccounts::save(ctx.work(), account));
            *ctx.out << "Added " << account.userName << ": " << rightsText(account.rights) << "\n";
            return 0;
        },
        {QStringLiteral("--like"), QStringLiteral("--rights")});

    commandLine.add(QStringLiteral("users list"), QStringLiteral("users list"),
                    QStringLiteral("list the accounts and their rights"), [](CommandContext& ctx) {
                        if (!ctx.args.isEmpty())
                            throw UsageError("users list takes no arguments");
                        bindCommandDatabase(ctx);
                        CommandSession signedIn = ctx.signIn();
                        const QStringList pending =
                            serverlogin::accountsAreLogins(ctx.db) ? withoutLogin(ctx.db) : QStringList();
                        for (const QString& name : UserAccounts::list(ctx.work())) {
                            const UserAccount account = accountNamed(ctx, name);
                            *ctx.out << name << (pending.contains(name) ? " (no server login yet)" : "") << ": "
                                     << rightsText(account.rights) << "\n";
                        }
                        return 0;
                    });

    commandLine.add(QStringLiteral("users rights"),
                    QStringLiteral("users rights NAME [--grant R,...] [--revoke R,...]"),
                    QStringLiteral("give an account rights and take others away"),
                    [](CommandContext& ctx) {
                        if (ctx.args.size() != 1)
                            throw UsageError("users rights takes exactly one NAME");
                        const UserSession::Rights granted = rightsNamed(ctx.options.value(QStringLiteral("--grant")));
                        const UserSession::Rights revoked = rightsNamed(ctx.options.value(QStringLiteral("--revoke")));
                        if (granted.none() && revoked.none())
                            throw UsageError("give --grant, --revoke or both");
                        if ((granted & revoked).any())
                            throw UsageError("a right is both granted and revoked");
                        bindCommandDatabase(ctx);
                        CommandSession signedIn = ctx.signIn();
                        UserAccount account = accountNamed(ctx, ctx.args.first());
                        if (UserAccounts::isBuiltIn(account.userName))
                            throw std::runtime_error("the rights of the admin account cannot change");
                        account.rights = (account.rights | granted) & ~revoked;
                        requireSaved(UserAccounts::save(ctx.work(), account));
                        *ctx.out << account.userName << ": " << rightsText(account.rights) << "\n";
                        return 0;
                    },
                    {QStringLiteral("--grant"), QStringLiteral("--revoke")});

    commandLine.add(QStringLiteral("users password"), QStringLiteral("users password NAME"),
                    QStringLiteral("give an account a new password (from VELLORA_NEW_PASSWORD or asked twice); one's "
                                   "own needs no right"),
                    [](CommandContext& ctx) {
                        if (ctx.args.size() != 1)
                            throw UsageError("users password takes exactly one NAME");
                        bindCommandDatabase(ctx);
                        CommandSession signedIn = ctx.signIn();
                        const QString password = newPassword();
                        if (!UserAccounts::setPassword(ctx.work(), ctx.args.first(), password))
                            throw std::runtime_error(
                                ("there is no account named '" + ctx.args.first() + "'").toStdString());
                        *ctx.out << "The password of " << ctx.args.first() << " is changed.\n";
                        return 0;
                    });

    commandLine.add(QStringLiteral("users remove"), QStringLiteral("users remove NAME"),
                    QStringLiteral("remove an account (on a server its login can no longer sign in)"),
                    [](CommandContext& ctx) {
                        if (ctx.args.size() != 1)
                            throw UsageError("users remove takes exactly one NAME");
                        bindCommandDatabase(ctx);
                        CommandSession signedIn = ctx.signIn();
                        const UserAccount account = accountNamed(ctx, ctx.args.first());
                        const AccountDelete status = UserAccounts::remove(ctx.work(), account.userId);
                        if (status != AccountDelete::Deleted)
                            throw std::runtime_error(UserAccounts::message(status).toStdString());
                        *ctx.out << "Removed " << account.userName << "\n";
                        return 0;
                    });
}

} // namespace vellora
