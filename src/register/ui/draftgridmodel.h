#pragma once

#include <array>
#include <QAbstractTableModel>
#include <QStyledItemDelegate>

namespace vellora {

class DataControl;
class UserSession;

// The table view's nine columns over the data control's record set. Rows are read on demand, so the
// table of a million drafts costs what a screenful costs.
class DraftGridModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kColumns = 9;

    explicit DraftGridModel(DataControl* data, QObject* parent = nullptr);

    // Locks each column whose right the account lacks (the printed mark has none).
    void applyUserRights(const UserSession& session);
    // Columns 0 to 7 can be locked against editing (by the user's rights).
    void setColumnLocked(int column, bool locked);
    bool isColumnLocked(int column) const { return m_locked.at(static_cast<size_t>(column)); }
    // The record set was replaced.
    void reload();
    // Rows were added to or removed from the record set, or changed.
    void follow();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    static QString columnField(int column);

private:
    DataControl* m_data;
    std::array<bool, kColumns> m_locked{};
    std::array<int, kColumns> m_fieldIndex{};
    int m_rows = 0;
};

// The table's cell editor: typing stops at the column's length, as in the record view.
class DraftGridDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace vellora
