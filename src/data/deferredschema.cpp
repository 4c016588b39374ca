#include "data/deferredschema.h"

#include "data/connection.h"
#include "data/dberror.h"
#include "data/session.h"
#include "data/statement.h"

namespace vellora {

void DeferredSchema::requireTransaction() const
{
    if (!m_db.session()->inEngineTransaction())
        throw DbError(dberr::General, QStringLiteral("A table's upkeep is set aside only inside a transaction."));
}

void DeferredSchema::drop(const QString& kind, const QString& name, const QString& definition)
{
    m_db.executeScript(QStringLiteral("DROP %1 \"").arg(kind) + QString(name).replace(u'"', QLatin1String("\"\"")) +
                       u'"');
    m_definitions.append(definition);
}

void DeferredSchema::dropIndexes()
{
    requireTransaction();
    auto st = m_db.prepare(QStringLiteral("SELECT m.name, m.sql FROM pragma_index_list(?) AS l, sqlite_master AS m "
                                          "WHERE m.type = 'index' AND m.name = l.name AND l.\"unique\" = 0 "
                                          "AND l.origin = 'c' AND m.sql IS NOT NULL"));
    st->bind(1, m_table);
    QList<std::pair<QString, QString>> indexes;
    while (st->step())
        indexes.append({st->value(0).toString(), st->value(1).toString()});
    st.reset();
    for (const auto& [name, definition] : indexes)
        drop(QStringLiteral("INDEX"), name, definition);
}

void DeferredSchema::dropTrigger(const QString& name)
{
    requireTransaction();
    auto st = m_db.prepare(
        QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = ? AND tbl_name = ?"));
    st->bind(1, name);
    st->bind(2, m_table);
    if (!st->step())
        return;
    const QString definition = st->value(0).toString();
    st.reset();
    drop(QStringLiteral("TRIGGER"), name, definition);
}

void DeferredSchema::restore()
{
    for (const QString& definition : std::as_const(m_definitions))
        m_db.executeScript(definition);
    m_definitions.clear();
}

} // namespace vellora
