/*
 * Presents an ImportMap as a flat four-column table of source column, name, target and sample
 * values, where only the target cell is editable. setMap resets the whole model. setData writes a
 * target into the map, then emits targetAssigned so the window can enable its buttons.
 */
#include "transfer/ui/importmapmodel.h"

namespace vellora {

void ImportMapModel::setMap(const ImportMap& map)
{
    beginResetModel();
    m_map = map;
    endResetModel();
}

int ImportMapModel::rowCount(const QModelIndex& parent) const
{
    // Rows have no children: any valid parent has zero rows.
    return parent.isValid() ? 0 : m_map.size();
}

int ImportMapModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 4;
}

QVariant ImportMapModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const ImportMapRow& row = m_map.rows().at(index.row());
    switch (index.column()) {
    case 0:
        return row.column;
    case 1:
        return row.name;
    case kTargetColumn:
        return row.dbColumn;
    default:
        // Column 3, and any column past it, shows the sample.
        return row.sample;
    }
}

QVariant ImportMapModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const char* const names[] = {"Column", "Name", "DBColumn", "Sample Values"};
    // Sections outside 0..3 give an empty QVariant.
    return section >= 0 && section < 4 ? QString::fromLatin1(names[section]) : QVariant();
}

Qt::ItemFlags ImportMapModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.column() == kTargetColumn)
        f |= Qt::ItemIsEditable;
    return f;
}

bool ImportMapModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.column() != kTargetColumn || role != Qt::EditRole)
        return false;
    m_map.setTarget(index.row(), value.toString());
    // dataChanged is sent before targetAssigned, so views already show the new target when
    // listeners react.
    emit dataChanged(index, index);
    emit targetAssigned();
    return true;
}

} // namespace vellora
