#pragma once

#include "transfer/importmap.h"

#include <QString>
#include <QStringList>

namespace vellora {

class Connection;

// The saved maps of the import (tables Maps and MapFields). Every row of a map is saved, assigned or
// not, and a map is applied to a file by position alone. Maps are never changed or deleted: a name
// that is taken is refused.
class ImportMapStore {
public:
    explicit ImportMapStore(Connection& connection) : m_db(connection) {}

    enum class Saved { Done, NameRequired, NameTaken };
    enum class Loaded { Done, NoName, NotFound, Mismatch };

    // The names in the order the database returns them.
    QStringList names() const;
    // The map's rows, in source order (empty for an unknown name).
    QList<ImportMapRow> fields(const QString& name) const;

    // The map and its rows are written in one transaction: all of it or nothing.
    Saved save(const QString& name, const ImportMap& map);
    // Gives each row of `map` the target of the saved row at the same position; leaves `map` as it was
    // when the saved map has another number of rows.
    Loaded load(const QString& name, ImportMap& map) const;

    static QString message(Saved result);
    static QString message(Loaded result);
    // The command line names the map it was given.
    static QString notFoundMessage(const QString& name)
    {
        return QStringLiteral("There is no saved map named \"%1\".").arg(name);
    }

private:
    Connection& m_db;
};

} // namespace vellora
