#include "transfer/importmapstore.h"

#include "data/connection.h"
#include "data/transaction.h"

namespace vellora {

QStringList ImportMapStore::names() const
{
    QStringList list;
    auto st = m_db.prepare(QStringLiteral("select MapName from Maps"));
    while (st->step())
        list.append(st->value(0).toString());
    return list;
}

QList<ImportMapRow> ImportMapStore::fields(const QString& name) const
{
    // The name is bound, never pasted into the statement.
    auto st = m_db.prepare(QStringLiteral("select mf.ColNum, mf.ImportCol, mf.DBCol from Maps m "
                                          "inner join MapFields mf ON m.MapID = mf.MapID "
                                          "where m.MapName = ? order by mf.ColNum"));
    st->bind(1, name);
    QList<ImportMapRow> rows;
    while (st->step())
        rows.append({static_cast<int>(st->int64(0)), st->value(1).toString(), st->value(2).toString()});
    return rows;
}

ImportMapStore::Saved ImportMapStore::save(const QString& name, const ImportMap& map)
{
    if (name.isEmpty())
        return Saved::NameRequired;
    if (m_db.scalar(QStringLiteral("select MapID from Maps where MapName = ?"), {name}).isValid())
        return Saved::NameTaken;
    Transaction transaction(m_db);
    m_db.execute(QStringLiteral("insert into Maps (MapName) values (?)"), {name});
    const QVariant mapId = m_db.scalar(QStringLiteral("select max(MapID) as MaxID from Maps"));
    auto insert =
        m_db.prepare(QStringLiteral("insert into MapFields (MapID, ColNum, ImportCol, DBCol) values (?, ?, ?, ?)"));
    for (const ImportMapRow& row : map.rows())
        insert->run({mapId, row.column, row.name, row.dbColumn});
    transaction.commit();
    return Saved::Done;
}

ImportMapStore::Loaded ImportMapStore::load(const QString& name, ImportMap& map) const
{
    if (name.isEmpty())
        return Loaded::NoName;
    if (!m_db.scalar(QStringLiteral("select MapID from Maps where MapName = ?"), {name}).isValid())
        return Loaded::NotFound;
    const QList<ImportMapRow> saved = fields(name);
    if (saved.size() != map.size())
        return Loaded::Mismatch;
    for (int i = 0; i < map.size(); ++i)
        map.setTarget(i, saved[i].dbColumn);
    return Loaded::Done;
}

QString ImportMapStore::message(Saved result)
{
    switch (result) {
    case Saved::Done:
        return QStringLiteral("Import map saved successfully.");
    case Saved::NameRequired:
        return QStringLiteral("Map name is required.");
    case Saved::NameTaken:
        return QStringLiteral("Map name already exists, please choose a different one.");
    }
    return {};
}

QString ImportMapStore::message(Loaded result)
{
    switch (result) {
    case Loaded::Done:
        return {};
    case Loaded::NoName:
        return QStringLiteral("Please select a saved map.");
    case Loaded::NotFound:
        return QStringLiteral("There is no saved map of that name.");
    case Loaded::Mismatch:
        return QStringLiteral("The import file and the mapping you selected does not match.");
    }
    return {};
}

} // namespace vellora
