#pragma once

#include <QSet>
#include <QString>

namespace vellora {

// The program's statements, and the conditions operators type, are written in the desktop-database
// dialect: #1/31/26# dates, TRUE as -1, DELETE * FROM, [names], "text" literals, & to join text. This
// step rewrites them, token by token, into SQL the engine runs.
class SqlDialect {
public:
    // Throws DbError (syntax error) for a date literal that is not a date.
    static QString translate(const QString& sql);

    // Columns holding date-times: a LIKE on them matches the date as the program displays it.
    static const QSet<QString>& dateColumns(); // upper case
};

} // namespace vellora
