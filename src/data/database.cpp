#include "data/database.h"

#include "data/dberror.h"

#include <sqlite3.h>

namespace vellora {

Database::~Database()
{
    sqlite3_close_v2(m_db);
}

void throwEngineError(sqlite3* db, int rc, const QString& context)
{
    const QString engine =
        db != nullptr ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    const QString where = context.isEmpty() ? QString() : QLatin1String(" (") + context + u')';
    switch (rc & 0xff) {
    case SQLITE_CONSTRAINT:
        if (rc == SQLITE_CONSTRAINT_PRIMARYKEY || rc == SQLITE_CONSTRAINT_UNIQUE)
            throw DbError(dberr::DuplicateKey,
                          QStringLiteral("The changes you requested were not successful because they would create "
                                         "duplicate values in the index or primary key: ") +
                              engine);
        throw DbError(dberr::General, engine + where);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        throw DbError(dberr::Busy, QStringLiteral("Could not update; currently locked by another user: ") + engine);
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        throw DbError(dberr::UnrecognizedFormat, QStringLiteral("Unrecognized database format") + where + u'.');
    case SQLITE_CANTOPEN:
        throw DbError(dberr::FileNotFound, QStringLiteral("Could not open the database file") + where + u'.');
    case SQLITE_READONLY:
        throw DbError(dberr::General, QStringLiteral("The database file cannot be written: ") + engine);
    case SQLITE_ERROR:
        if (engine.startsWith(QLatin1String("no such column")) || engine.startsWith(QLatin1String("no such table")))
            throw DbError(dberr::ItemNotFound, engine + where);
        throw DbError(dberr::SyntaxError, engine + where);
    default:
        throw DbError(dberr::General, engine + where);
    }
}

} // namespace vellora
