/*
 * Supplies the DBColumn editor: a combo box with an empty entry followed by the target names. It
 * is preset from the cell, and the choice is written back only when it differs.
 */
#include "transfer/ui/importtargetdelegate.h"

#include <QComboBox>

namespace vellora {

QWidget* ImportTargetDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QStringLiteral("cmbDBFields"));
    // Index 0 is the empty entry, which clears the target.
    combo->addItem(QString());
    combo->addItems(m_targets);
    // A choice is written at once, so Import Data and Save Map follow it.
    connect(combo, &QComboBox::activated, this,
            [this, combo] { emit const_cast<ImportTargetDelegate*>(this)->commitData(combo); });
    return combo;
}

void ImportTargetDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* combo = static_cast<QComboBox*>(editor);
    // MatchFixedString compares without case; a value not in the list selects the empty entry.
    const int at = combo->findText(index.data(Qt::EditRole).toString(), Qt::MatchFixedString);
    combo->setCurrentIndex(at < 0 ? 0 : at);
}

void ImportTargetDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    const QString text = static_cast<QComboBox*>(editor)->currentText();
    // Writing only a changed value keeps setData, and with it targetAssigned, from firing when the
    // same entry is picked again.
    if (model->data(index, Qt::EditRole).toString() != text)
        model->setData(index, text, Qt::EditRole);
}

} // namespace vellora
