#pragma once

#include <QString>
#include <QStringList>

namespace vellora {

// What a copy of a whole database did and found.
struct CopyReport {
    int tables = 0;
    qint64 rows = 0;
    QStringList differences; // tables whose rows differ between the two, with what differs; none when equal
};

// Copies every table of the database at `from` (a file or a server address, of this program's schema
// version, read without a change) to a new one at `to`: a file that does not exist yet, or an empty server
// database. The tables are made as `db create` makes them and filled in the same transaction, so the copy
// appears whole or not at all. Then both are read back and compared row for row. Throws DbError.
CopyReport copyDatabase(const QString& from, const QString& to, const QString& password);

} // namespace vellora
