#include "security/useraccounts.h"

#include "common/controlchars.h"
#include "common/passwordhash.h"
#include "data/connection.h"
#include "data/serverlogin.h"
#include "data/transaction.h"
#include "security/commandrights.h"
#include "security/userrows.h"
#include "security/workcontext.h"

#include <QList>

namespace vellora {

namespace {

// The flag columns in their order, for the insert and the update.
QStringList flagColumns()
{
    QStringList columns;
    for (int i = 0; i < kPermissionCount; ++i)
        columns.append(permissionName(static_cast<Permission>(i)));
    return columns;
}

QString updateStatement()
{
    QStringList sets{QStringLiteral("[Username]=?"), QStringLiteral("[Password]=?")};
    for (const QString& flag : flagColumns())
        sets.append(flag + QLatin1String("=?"));
    return QLatin1String("update Users set ") + sets.join(QLatin1String(", ")) + QLatin1String(" where UserID = ");
}

QString insertStatement()
{
    const QStringList columns = QStringList{QStringLiteral("[Username]"), QStringLiteral("[Password]")} + flagColumns();
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i)
        marks.append(QStringLiteral("?"));
    return QLatin1String("insert into Users (") + columns.join(QLatin1String(", ")) + QLatin1String(") select ") +
           marks.join(QLatin1String(", "));
}

// A UserID field's number; nothing for an empty or non-numeric one, which names no row.
std::optional<qint64> idOf(const QString& userId)
{
    bool numeric = false;
    const qint64 id = userId.trimmed().toLongLong(&numeric);
    return numeric ? std::optional<qint64>(id) : std::nullopt;
}

struct StoredAccount {
    qint64 id = 0;
    QString name;
    QVariant password;
    UserSession::Rights rights;
};

// Rows of Users from a "select *" with its parameters.
QList<StoredAccount> readAccounts(Connection& db, const QString& sql, const QVariantList& params)
{
    QList<StoredAccount> accounts;
    for (const UserRow& r : readUserRows(db, sql, params))
        accounts.append({r.userId, r.userName, r.password, r.rights});
    return accounts;
}

std::optional<StoredAccount> storedById(Connection& db, qint64 id)
{
    const QList<StoredAccount> rows =
        readAccounts(db, QStringLiteral("select * from Users where UserID = ? and Deleted = 0"), {id});
    return rows.isEmpty() ? std::nullopt : std::optional<StoredAccount>(rows.first());
}

bool nameInUse(Connection& db, const QString& name, const std::optional<qint64>& ownId)
{
    QString sql = QStringLiteral("select count(*) from Users where UserName = ? and Deleted = 0");
    QVariantList params{name};
    // An account saved again is not its own rival.
    if (ownId) {
        sql += QLatin1String(" and UserID <> ?");
        params.append(*ownId);
    }
    return db.scalar(sql, params).toLongLong() > 0;
}

// The 43 values in the order of the statements: name, password, then one "1" or "0" per flag.
QVariantList parameters(const QString& name, const QVariant& password, const UserSession::Rights& rights)
{
    QVariantList values{name, password};
    for (int i = 0; i < kPermissionCount; ++i)
        values.append(rights.test(static_cast<size_t>(i)) ? QStringLiteral("1") : QStringLiteral("0"));
    return values;
}

// On a server each account is a login: the server's own account functions make it and its rights, and
// check the caller's right to do so; the password goes there only in the server's stored form.
AccountSave saveOnServer(const WorkContext& context, UserAccount& account, const std::optional<qint64>& id)
{
    Connection& db = context.db;
    QString name = account.userName;
    UserSession::Rights rights = account.rights;
    if (id) {
        const std::optional<StoredAccount> stored = storedById(db, *id);
        if (!stored)
            return AccountSave::Vanished;
        if (UserAccounts::isBuiltIn(stored->name)) {
            name = stored->name;
            rights = stored->rights;
        }
    }
    if (nameInUse(db, name, id))
        return AccountSave::NameInUse;
    QStringList granted;
    for (int i = 0; i < kPermissionCount; ++i)
        if (rights.test(static_cast<size_t>(i)))
            granted.append(permissionName(static_cast<Permission>(i)));
    const QVariant verifier =
        account.password.isEmpty() ? QVariant() : QVariant(serverlogin::verifier(db, name, account.password));
    Transaction transaction(db);
    const QVariant saved = db.scalar(QStringLiteral("SELECT vellora_save_account(?, ?, ?, ?)"),
                                     {id ? QVariant(*id) : QVariant(), name, verifier, granted.join(u',')});
    transaction.commit();
    account.userId = saved.toString();
    account.userName = name;
    account.rights = rights;
    account.password.clear();
    return AccountSave::Saved;
}

} // namespace

bool UserAccounts::setPassword(const WorkContext& context, const QString& userName, const QString& password)
{
    const bool own = context.account.userName().compare(userName, Qt::CaseInsensitive) == 0;
    if (!own)
        requireCommandRight(context.account, CommandId::FileUsers);
    Connection& db = context.db;
    if (serverlogin::accountsAreLogins(db)) {
        const QList<StoredAccount> rows = readAccounts(
            db, QStringLiteral("select * from Users where UserName = ? and Deleted = 0 order by UserID"), {userName});
        if (rows.isEmpty())
            return false;
        Transaction transaction(db);
        db.scalar(QStringLiteral("SELECT vellora_set_password(?, ?)"),
                  {rows.first().name, serverlogin::verifier(db, rows.first().name, password)});
        transaction.commit();
        return true;
    }
    const QString hash = PasswordHash::hash(password);
    Transaction transaction(db);
    const qint64 changed = db.execute(
        QStringLiteral("update Users set Password = ? where UserName = ? and Deleted = 0"), {hash, userName});
    transaction.commit();
    return changed > 0;
}

UserAccount UserAccount::fresh()
{
    // Rights are given one by one, or copied from an account that has the ones wanted.
    return {};
}

bool UserAccounts::isBuiltIn(const QString& userName)
{
    return userName.toUpper() == QLatin1String("ADMIN");
}

bool UserAccounts::mayDelete(const UserAccount& account, const UserSession& session)
{
    return !isBuiltIn(account.userName) && (account.userId.isEmpty() || account.userId != session.userId());
}

QStringList UserAccounts::list(const WorkContext& context)
{
    requireCommandRight(context.account, CommandId::FileUsers);
    auto st = context.db.prepare(QStringLiteral("select UserName from Users where Deleted = 0 order by UserName"));
    QStringList names;
    while (st->step())
        names.append(st->value(0).toString());
    return names;
}

std::optional<UserAccount> UserAccounts::load(const WorkContext& context, const QString& userName)
{
    requireCommandRight(context.account, CommandId::FileUsers);
    const QList<StoredAccount> rows = readAccounts(
        context.db, QStringLiteral("select * from Users where Username = ? and Deleted = 0 order by UserID"),
        {userName});
    if (rows.isEmpty())
        return std::nullopt;
    UserAccount account;
    account.userId = QString::number(rows.first().id);
    account.userName = rows.first().name;
    account.rights = rows.first().rights;
    return account;
}

AccountSave UserAccounts::save(const WorkContext& context, UserAccount& account)
{
    requireCommandRight(context.account, CommandId::FileUsers);
    if (account.userName.isEmpty())
        return AccountSave::NoUserName;
    if (hasControlCharacter(account.userName))
        return AccountSave::NameHasControlCharacter;
    const std::optional<qint64> id = idOf(account.userId);
    if (!id && account.password.isEmpty())
        return AccountSave::NoPassword;

    if (serverlogin::accountsAreLogins(context.db))
        return saveOnServer(context, account, id);
    // Hashed before the file is locked for writing: the hash is slow on purpose.
    QVariant password = account.password.isEmpty() ? QVariant() : QVariant(PasswordHash::hash(account.password));
    Connection& db = context.db;
    Transaction transaction(db);
    QString name = account.userName;
    UserSession::Rights rights = account.rights;
    if (id) {
        const std::optional<StoredAccount> stored = storedById(db, *id);
        if (!stored)
            return AccountSave::Vanished;
        if (isBuiltIn(stored->name)) {
            name = stored->name;
            rights = stored->rights;
        }
        // An empty field keeps the stored password; it is never shown, so it cannot come back typed.
        if (account.password.isEmpty())
            password = stored->password;
    }
    if (nameInUse(db, name, id))
        return AccountSave::NameInUse;

    const QVariantList values = parameters(name, password, rights);
    if (id) {
        db.execute(updateStatement() + QString::number(*id), values);
    } else {
        db.execute(insertStatement(), values);
        account.userId = db.scalar(QStringLiteral("select max(UserID) as MaxID from Users")).toString();
    }
    transaction.commit();
    account.userName = name;
    account.rights = rights;
    account.password.clear();
    return AccountSave::Saved;
}

AccountDelete UserAccounts::remove(const WorkContext& context, const QString& userId)
{
    requireCommandRight(context.account, CommandId::FileUsers);
    const std::optional<qint64> id = idOf(userId);
    if (!id)
        return AccountDelete::NothingShown;
    Connection& db = context.db;
    Transaction transaction(db);
    const std::optional<StoredAccount> stored = storedById(db, *id);
    if (!stored)
        return AccountDelete::Vanished;
    if (isBuiltIn(stored->name))
        return AccountDelete::BuiltIn;
    if (QString::number(*id) == context.account.userId())
        return AccountDelete::OwnAccount;
    if (serverlogin::accountsAreLogins(db))
        db.scalar(QStringLiteral("SELECT vellora_remove_account(?)"), {*id});
    else
        db.execute(QStringLiteral("delete from Users where UserID = ?"), {*id});
    transaction.commit();
    return AccountDelete::Deleted;
}

QString UserAccounts::message(AccountSave status)
{
    switch (status) {
    case AccountSave::Saved:
        return QStringLiteral("User information has been saved successfully.");
    case AccountSave::NoUserName:
        return QStringLiteral("Username is required.");
    case AccountSave::NameHasControlCharacter:
        return controlCharacterFault(QStringLiteral("user name"));
    case AccountSave::NoPassword:
        return QStringLiteral("Password is required.");
    case AccountSave::NameInUse:
        return QStringLiteral("Username is already in use, please choose a different one.");
    case AccountSave::Vanished:
        return QStringLiteral("The user was not saved: it no longer exists.");
    }
    return {};
}

QString UserAccounts::message(AccountDelete status)
{
    switch (status) {
    case AccountDelete::BuiltIn:
        return QStringLiteral("The admin account cannot be deleted.");
    case AccountDelete::OwnAccount:
        return QStringLiteral("The account you are signed in with cannot be deleted.");
    case AccountDelete::Vanished:
        return QStringLiteral("The user was not deleted: it no longer exists.");
    case AccountDelete::Deleted:
    case AccountDelete::NothingShown:
        break;
    }
    return {};
}

} // namespace vellora
