#pragma once

#include "security/usersession.h"

#include <QList>
#include <QString>
#include <QVariant>

namespace vellora {

class Connection;

// One row of Users as the sign-in and the accounts window read it.
struct UserRow {
    qint64 userId = 0;
    QString userName;
    QVariant password; // the stored hash; null when the account has none yet
    bool loggedIn = false;
    UserSession::Rights rights;
};

// The rows of a "select * from Users ..." on the connection, its values bound in order.
QList<UserRow> readUserRows(Connection& db, const QString& sql, const QVariantList& params);

} // namespace vellora
