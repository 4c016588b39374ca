#pragma once

#include <QString>
#include <QStringList>

namespace vellora {

class Connection;

// On a server database each account is a login of the server, and the server itself holds every clerk to
// the account's rights and writes the activity log of every change to the drafts, whoever makes it and
// with whatever program. A file is left as it is: whoever holds the file holds it all, and the program
// enforces the rights.
//
// The roles belong to the whole server, so each database has its own, named for the database:
//   vellora_owner_<oid>   owns the tables and the functions; it cannot log in (its members, the
//                         database's admins, upgrade the schema through it);
//   vellora_clerks_<oid>  every account's login is a member: it may read what the program shows, write
//                         the drafts under the guard triggers, and add log rows, which the server stamps
//                         with the login's account; accounts and rights change only through the account
//                         functions, which check the caller's FileUsers right;
//   vellora_drafts_<oid>  the operator's condition reads as this role (made with the database).
namespace serverrights {

// Whether the server database is held by its own roles (always false for a file).
bool isSecured(Connection& db);

// Makes the roles, gives the schema to the owner role, and puts in the grants, the guards, the log
// triggers and the account functions, in the caller's transaction. Run by the login that owns the tables
// (a new database's maker, or its admin for an older one). Run again, it puts in what a newer program
// has; the roles and ownership it made stay as they are.
void secure(Connection& db);

// The script secure() runs, for the database's schema and role names: for tests and for reading.
QString secureScript(const QString& schema, const QString& owner, const QString& clerks, const QString& drafts);

// The account's rights that the server checks on a change of the drafts: which column each right governs.
struct ColumnRight {
    QString column;
    QString right;
};
QList<ColumnRight> columnRights();

} // namespace serverrights
} // namespace vellora
