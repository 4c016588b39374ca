#pragma once

#include <QStringList>
#include <QStyledItemDelegate>

namespace vellora {

// The drop-down of the grid's DBColumn cells (cmbDBFields): an empty entry, then every target column.
class ImportTargetDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    ImportTargetDelegate(QStringList targets, QObject* parent) : QStyledItemDelegate(parent), m_targets(targets) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    QStringList m_targets;
};

} // namespace vellora
