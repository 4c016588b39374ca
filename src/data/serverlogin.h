#pragma once

#include <QString>

namespace vellora {

class Connection;

// The login a server database is used as. An address names the server and the database; on a database
// whose accounts are logins of the server, the account that signs in gives the login and its password,
// and every further connection of this process to that address (a job's, the watcher's) uses them.
// The password stays in this process's memory only.
namespace serverlogin {

// From now on connections to the address are made as this login with this password.
void use(const QString& address, const QString& login, const QString& password);
// Connections to the address are made as the address itself says again.
void forget(const QString& address);
// Whether the address itself names a login (its user part, or user=): a workstation set up for a database
// whose accounts are not logins yet.
bool namesLogin(const QString& address);
// Whether the address's own login gets in without asking anything (libpq's password places, or a server
// that asks none).
bool opensAsItself(const QString& address);
// Whether a sign-in whose login the server refused may try the address's own login instead (an older
// database, whose accounts are not logins): when the address names a login, or its own gets in.
bool mayFallBack(const QString& address);
// Whether connections to the address are made as that login with that password now (the server checked
// them when the connection was made).
bool isUsing(const QString& address, const QString& login, const QString& password);

// Whether a connection as that login with that password is let in (a wrong password and an unknown
// login look the same). Throws DbError when the server cannot be reached at all.
bool admits(const QString& address, const QString& login, const QString& password);

// Whether the database is a server's whose accounts are its logins (never a file).
bool accountsAreLogins(Connection& db);

// The server's stored form of a password for a login (SCRAM), made on the client, so that the password
// itself never crosses to the server or stands in its statement log.
QString verifier(Connection& db, const QString& login, const QString& password);

} // namespace serverlogin
} // namespace vellora
