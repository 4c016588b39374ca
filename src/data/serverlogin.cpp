/*
 * Tells whether a server database's accounts are logins of the server. The AccountLogins row of
 * DbInfo is read once per session and the answer is kept there; a closed connection or a file
 * gives false without reading.
 */
#include "data/serverlogin.h"

#include "data/connection.h"
#include "data/databaseaddress.h"
#include "data/session.h"

namespace vellora::serverlogin {

bool accountsAreLogins(Connection& db)
{
    if (!db.isOpen() || !address::isServer(db.path()))
        return false;
    const std::shared_ptr<Session> session = db.session();
    if (const std::optional<bool> known = session->knownAccountLogins())
        return *known;
    const bool logins = db.scalar(QStringLiteral("SELECT Value FROM DbInfo WHERE Name = 'AccountLogins'")).toString() ==
                        QLatin1String("1");
    session->setAccountLogins(logins);
    return logins;
}

} // namespace vellora::serverlogin
