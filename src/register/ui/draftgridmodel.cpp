/*
 * Presents the data control's record set as a nine-column table for a Qt view, reading each cell
 * from the record set only when the view asks for it and writing edits back through the data
 * control. The constructor connects the data control's signals: a replaced record set leads to a
 * full reset in reload(), while moves and row changes go through follow(), which adjusts the row
 * count at the end and repaints every row. A cell can be edited only when applyUserRights() has
 * left its column unlocked. setData() also needs the CheckSave right, and then moves to the row,
 * stamps it and saves it. DraftGridDelegate caps typed text at the column's schema length.
 */
#include "register/ui/draftgridmodel.h"

#include "common/displayformat.h"
#include "common/prompter.h"
#include "data/dberror.h"
#include "data/schema.h"
#include "register/datacontrol.h"
#include "register/draftstamp.h"
#include "security/commandrights.h"
#include "security/usersession.h"

#include <optional>
#include <QLineEdit>

namespace vellora {

namespace {

// One table column: its header text, the record set field it shows, how the value is formatted,
// and the right an account needs to edit it.
struct GridColumn {
    const char* caption;
    const char* field;
    DisplayFormat format;
    std::optional<Permission> right; // the right that lets the column be edited
};

const GridColumn kGridColumns[DraftGridModel::kColumns] = {
    {"Company Name", "CompanyName", DisplayFormat::General, Permission::CustCompany},
    {"Contact Name", "ContactName", DisplayFormat::General, Permission::CustContact},
    {"City", "City", DisplayFormat::General, Permission::CustCity},
    {"ST", "State", DisplayFormat::General, Permission::CustState},
    {"Payee", "Payee", DisplayFormat::General, Permission::DraftPayee},
    {"Check #", "CheckNumber", DisplayFormat::General, Permission::DraftCheckNum},
    {"Date", "Date", DisplayFormat::DateMDYYYY, Permission::DraftDate},
    {"Amount", "Amount", DisplayFormat::Money, Permission::DraftAmt},
    // Ticked by the print job; ticking or clearing it by hand says what was printed, so it takes the
    // right to print drafts.
    {"Prt?", "Printed", DisplayFormat::YesNo, Permission::PrintCheck},
};

// These must match positions in kGridColumns: Check # is 5, Amount is 7 and Prt? is 8.
constexpr int kCheckNumber = 5;
constexpr int kAmount = 7;
constexpr int kPrinted = 8;

} // namespace

DraftGridModel::DraftGridModel(DataControl* data, QObject* parent) : QAbstractTableModel(parent), m_data(data)
{
    // Until reload() maps the fields, every column reads as absent, so data() returns nothing.
    m_fieldIndex.fill(-1);
    connect(m_data, &DataControl::recordsetReplaced, this, &DraftGridModel::reload);
    // Rows the record set gains or loses (a new draft, a deletion) show at once; a changed row is
    // painted again.
    connect(m_data, &DataControl::moveComplete, this, &DraftGridModel::follow);
    connect(m_data, &DataControl::rowsChanged, this, &DraftGridModel::follow);
    // Runs before any view is attached, so the row count and field map match whatever record set
    // exists now.
    reload();
}

QString DraftGridModel::columnField(int column)
{
    return QString::fromLatin1(kGridColumns[column].field);
}

void DraftGridModel::reload()
{
    beginResetModel();
    RecordSet* rs = m_data->recordset();
    // A missing record set gives an empty table rather than an error.
    m_rows = rs != nullptr ? rs->recordCount() : 0;
    for (int c = 0; c < kColumns; ++c)
        m_fieldIndex[static_cast<size_t>(c)] = rs != nullptr ? rs->fieldIndex(columnField(c)) : -1;
    endResetModel();
}

void DraftGridModel::follow()
{
    const RecordSet* rs = m_data->recordset();
    const int rows = rs != nullptr ? rs->recordCount() : 0;
    // Rows are only added or removed at the end: going from 10 to 12 rows inserts rows 10 to 11,
    // and going from 12 to 10 removes them.
    if (rows > m_rows) {
        beginInsertRows({}, m_rows, rows - 1);
        m_rows = rows;
        endInsertRows();
    } else if (rows < m_rows) {
        beginRemoveRows({}, rows, m_rows - 1);
        m_rows = rows;
        endRemoveRows();
    }
    // Visible cells may have changed without any count change, so every row is repainted each
    // time.
    if (m_rows > 0)
        emit dataChanged(index(0, 0), index(m_rows - 1, kColumns - 1));
}

void DraftGridModel::applyUserRights(const UserSession& session)
{
    // A column with no right keeps its current lock.
    for (int c = 0; c < kColumns; ++c)
        if (const auto& right = kGridColumns[c].right)
            setColumnLocked(c, !session.has(*right));
}

void DraftGridModel::setColumnLocked(int column, bool locked)
{
    if (column >= 0 && column < kColumns)
        m_locked[static_cast<size_t>(column)] = locked;
}

int DraftGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int DraftGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumns;
}

QVariant DraftGridModel::data(const QModelIndex& index, int role) const
{
    RecordSet* rs = m_data->recordset();
    const int field = m_fieldIndex[static_cast<size_t>(index.column())];
    if (rs == nullptr || field < 0 || !index.isValid())
        return {};
    // Amount and check number are right-aligned for every row, even before their value is read.
    if (role == Qt::TextAlignmentRole && (index.column() == kAmount || index.column() == kCheckNumber))
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    const QVariant value = rs->valueAt(index.row(), field);
    // The printed column shows only a check box, with no text: any non-zero stored value is
    // checked.
    if (index.column() == kPrinted) {
        if (role == Qt::CheckStateRole)
            return value.toInt() != 0 ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    // The editor gets the amount as a plain number without money formatting, so what the operator
    // edits can be read back as a value.
    if (index.column() == kAmount && role == Qt::EditRole)
        return displayText(value, DisplayFormat::General);
    return displayText(value, kGridColumns[index.column()].format);
}

QVariant DraftGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal && section >= 0 && section < kColumns)
        return QString::fromLatin1(kGridColumns[section].caption);
    return {};
}

Qt::ItemFlags DraftGridModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (!index.isValid())
        return f;
    // A locked column keeps the base flags, so its cells can still be selected but not edited or
    // ticked.
    if (m_locked[static_cast<size_t>(index.column())])
        return f;
    if (index.column() == kPrinted)
        return f | Qt::ItemIsUserCheckable;
    f |= Qt::ItemIsEditable;
    return f;
}

bool DraftGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    RecordSet* rs = m_data->recordset();
    if (rs == nullptr || !index.isValid())
        return false;
    // A check box arrives as CheckStateRole, and every other column arrives as EditRole; any other
    // role is refused.
    const bool check = index.column() == kPrinted && role == Qt::CheckStateRole;
    if ((!check && role != Qt::EditRole) || m_locked[static_cast<size_t>(index.column())])
        return false;
    // Said before anything is stamped or logged: the cell is not stored for an account that may not save.
    if (!m_data->account().has(Permission::CheckSave)) {
        m_data->asker().inform(rightRefusal(m_data->account(), Permission::CheckSave), programTitle(),
                               Icon::Exclamation);
        return false;
    }
    try {
        // absolutePosition is 1-based, so model row 0 is position 1; moving first makes the stamp
        // and update apply to the draft that was edited.
        if (rs->absolutePosition() != index.row() + 1)
            m_data->moveToPosition(index.row() + 1);
        // Text that reads as what the cell showed gives back nothing new: the stored value stays exact.
        if (!check && value.toString() == data(index, Qt::EditRole).toString())
            return true;
        // A check state is stored as a boolean: Qt::Checked gives true and anything else gives
        // false.
        const QVariant stored = check ? QVariant(value.toInt() == Qt::Checked) : value;
        rs->setValue(columnField(index.column()), stored);
        // The stamp is applied after the value is set and before update(), so the same save writes
        // both.
        DraftStamp::apply(*rs, m_data->context());
        rs->update();
        // Tells the data control's other listeners that the current row was saved.
        m_data->notify(DataControl::Reason::Update);
    } catch (const DbError& e) {
        // A failed write or save is reported and the cell keeps its old value in the view.
        m_data->reportError(e.number(), e.description());
        return false;
    }
    emit dataChanged(index, index);
    return true;
}

QWidget* DraftGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const
{
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto* edit = qobject_cast<QLineEdit*>(editor))
        if (const int length = Schema::checksTextLength(DraftGridModel::columnField(index.column())); length > 0)
            edit->setMaxLength(length);
    return editor;
}

} // namespace vellora
