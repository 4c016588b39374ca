#include "transfer/importmap.h"

namespace vellora {

ImportMap ImportMap::fromNames(const QStringList& names)
{
    ImportMap map;
    for (qsizetype i = 0; i < names.size(); ++i)
        map.m_rows.append({static_cast<int>(i + 1), names[i], QString()});
    return map;
}

void ImportMap::setSamples(const QList<QStringList>& samples)
{
    for (qsizetype i = 0; i < m_rows.size() && i < samples.size(); ++i)
        m_rows[i].sample = samples[i].join(QStringLiteral(" | "));
}

int ImportMap::matchNames(const QStringList& targets)
{
    int matched = 0;
    for (ImportMapRow& row : m_rows) {
        if (!row.dbColumn.isEmpty())
            continue;
        const QString name = row.name.trimmed();
        for (const QString& target : targets)
            if (name.compare(target, Qt::CaseInsensitive) == 0) {
                row.dbColumn = target;
                ++matched;
                break;
            }
    }
    return matched;
}

bool ImportMap::hasAssignment() const
{
    for (const ImportMapRow& row : m_rows)
        if (!row.dbColumn.isEmpty())
            return true;
    return false;
}

QStringList ImportMap::targets() const
{
    QStringList list;
    list.reserve(m_rows.size());
    for (const ImportMapRow& row : m_rows)
        list.append(row.dbColumn);
    return list;
}

} // namespace vellora
