#include "security/firstsignin.h"

#include "data/serverlogin.h"
#include "security/userrows.h"

namespace vellora {

QString firstSignInNotice(Connection& db)
{
    // On a server whose accounts are its logins, every password is the server's.
    if (serverlogin::accountsAreLogins(db))
        return {};
    const QList<UserRow> rows = readUserRows(
        db, QStringLiteral("select * from Users where UserName = 'admin' and Deleted = 0 order by UserID"), {});
    for (const UserRow& r : rows) {
        if (r.password.isNull() || r.password.toString().isEmpty())
            return QStringLiteral("First sign-in: account %1, choose a password").arg(r.userName);
    }
    return {};
}

} // namespace vellora
