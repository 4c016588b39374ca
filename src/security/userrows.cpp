#include "security/userrows.h"

#include "data/connection.h"
#include "data/statement.h"

namespace vellora {

QList<UserRow> readUserRows(Connection& db, const QString& sql, const QVariantList& params)
{
    auto st = db.prepare(sql);
    st->bindAll(params);
    int idColumn = -1;
    int nameColumn = -1;
    int passwordColumn = -1;
    int loggedInColumn = -1;
    QList<std::pair<Permission, int>> rightColumns;
    for (int c = 0; c < st->columnCount(); ++c) {
        const QString column = st->columnName(c);
        if (column.compare(QLatin1String("UserID"), Qt::CaseInsensitive) == 0)
            idColumn = c;
        else if (column.compare(QLatin1String("UserName"), Qt::CaseInsensitive) == 0)
            nameColumn = c;
        else if (column.compare(QLatin1String("Password"), Qt::CaseInsensitive) == 0)
            passwordColumn = c;
        else if (column.compare(QLatin1String("LoggedIn"), Qt::CaseInsensitive) == 0)
            loggedInColumn = c;
        else if (const auto permission = permissionByName(column))
            rightColumns.append({*permission, c});
    }
    QList<UserRow> rows;
    while (st->step()) {
        UserRow r;
        r.userId = st->int64(idColumn);
        r.userName = st->value(nameColumn).toString();
        r.password = st->isNull(passwordColumn) ? QVariant() : st->value(passwordColumn);
        r.loggedIn = st->value(loggedInColumn).toInt() != 0;
        for (const auto& [permission, c] : rightColumns)
            r.rights.set(static_cast<size_t>(permission), st->value(c).toInt() != 0);
        rows.append(r);
    }
    return rows;
}

} // namespace vellora
