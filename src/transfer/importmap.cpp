#include "transfer/importmap.h"

namespace vellora {

ImportMap ImportMap::fromNames(const QStringList& names)
{
    ImportMap map;
    for (qsizetype i = 0; i < names.size(); ++i)
        map.m_rows.append({static_cast<int>(i + 1), names[i], QString()});
    return map;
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
