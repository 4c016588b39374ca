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
    QList<std::pair<QString, QString>> indexes;
    m_db.database()->withEngine([&](Engine& engine) { indexes = engine.plainIndexes(m_table); });
    for (const auto& [name, definition] : indexes)
        drop(QStringLiteral("INDEX"), name, definition);
}

void DeferredSchema::dropTrigger(const QString& name)
{
    requireTransaction();
    QString definition;
    m_db.database()->withEngine([&](Engine& engine) { definition = engine.triggerDefinition(name, m_table); });
    if (!definition.isEmpty())
        drop(QStringLiteral("TRIGGER"), name, definition);
}

void DeferredSchema::restore()
{
    for (const QString& definition : std::as_const(m_definitions))
        m_db.executeScript(definition);
    m_definitions.clear();
}

BulkWrite::BulkWrite(Connection& db) : m_db(db)
{
    m_db.database()->withEngine([](Engine& engine) { engine.bulkWrite(true); });
}

BulkWrite::~BulkWrite()
{
    try {
        m_db.database()->withEngine([](Engine& engine) { engine.bulkWrite(false); });
    } catch (const std::exception&) {
        // Only a slower database afterwards, never a wrong one.
    }
}

} // namespace vellora
