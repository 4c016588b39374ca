#include "data/ui/recordsetmodel.h"

#include "common/displayformat.h"
#include "common/money.h"
#include "common/usformat.h"
#include "data/recordset.h"

#include <QDateTime>

namespace vellora {

RecordSetModel::RecordSetModel(QObject* parent) : QAbstractTableModel(parent) {}

void RecordSetModel::setRecordSet(const RecordSet* records)
{
    beginResetModel();
    m_records = records;
    endResetModel();
}

void RecordSetModel::refresh()
{
    beginResetModel();
    endResetModel();
}

int RecordSetModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || m_records == nullptr ? 0 : m_records->recordCount();
}

int RecordSetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() || m_records == nullptr ? 0 : m_records->fieldCount();
}

QVariant RecordSetModel::data(const QModelIndex& index, int role) const
{
    if (m_records == nullptr || !index.isValid())
        return {};
    const ColumnKindInfo kind = m_records->fieldKind(index.column());
    switch (role) {
    case Qt::DisplayRole:
        return displayText(m_records->valueAt(index.row(), index.column()), kind);
    case Qt::EditRole:
        return m_records->valueAt(index.row(), index.column());
    case Qt::TextAlignmentRole:
        if (kind.kind == ColumnKind::Integer || kind.kind == ColumnKind::Money || kind.kind == ColumnKind::Double)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant RecordSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && m_records != nullptr &&
        section < m_records->fieldCount())
        return m_records->fieldName(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags RecordSetModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

QString RecordSetModel::displayText(const QVariant& value, const ColumnKindInfo& kind)
{
    switch (kind.kind) {
    case ColumnKind::YesNo:
        return vellora::displayText(value, DisplayFormat::YesNo);
    case ColumnKind::Money:
        try {
            if (const auto amount = Money::fromVariant(value); amount && value.typeId() != QMetaType::QDateTime)
                return amount->toString();
        } catch (const MoneyRangeError&) {
        }
        break;
    case ColumnKind::Double:
        if (value.typeId() != QMetaType::QDateTime && value.isValid() && !value.isNull())
            return us::plain(value.toDouble());
        break;
    default:
        break;
    }
    return vellora::displayText(value, DisplayFormat::General);
}

} // namespace vellora
