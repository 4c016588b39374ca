#include "data/deferredindexes.h"

#include "data/connection.h"
#include "data/dberror.h"
#include "data/session.h"
#include "data/statement.h"

namespace vellora {

void DeferredIndexes::drop()
{
    if (m_dropped)
        return;
    if (!m_db.session()->inEngineTransaction())
        throw DbError(dberr::General, QStringLiteral("Indexes are set aside only inside a transaction."));
    auto st = m_db.prepare(QStringLiteral("SELECT m.name, m.sql FROM pragma_index_list(?) AS l, sqlite_master AS m "
                                          "WHERE m.type = 'index' AND m.name = l.name AND l.\"unique\" = 0 "
                                          "AND l.origin = 'c' AND m.sql IS NOT NULL"));
    st->bind(1, m_table);
    QStringList names;
    QStringList definitions;
    while (st->step()) {
        names.append(st->value(0).toString());
        definitions.append(st->value(1).toString());
    }
    st.reset();
    for (const QString& name : names)
        m_db.executeScript(QStringLiteral("DROP INDEX \"") + QString(name).replace(u'"', QLatin1String("\"\"")) + u'"');
    m_definitions = definitions;
    m_dropped = true;
}

void DeferredIndexes::rebuild()
{
    if (!m_dropped)
        return;
    for (const QString& definition : std::as_const(m_definitions))
        m_db.executeScript(definition);
    m_definitions.clear();
    m_dropped = false;
}

} // namespace vellora
