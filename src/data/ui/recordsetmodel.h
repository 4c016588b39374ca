#pragma once

#include "data/columnkind.h"

#include <QAbstractTableModel>

namespace vellora {

class RecordSet;

// A read-only table over a record set: one row per record, one column per field, headed by the field
// names. Values are read when a view asks for them, so a large selection costs only what is shown.
// Not final: the main window's grid builds on it.
class RecordSetModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit RecordSetModel(QObject* parent = nullptr);

    // The record set stays its owner's; it must outlive its use here (nullptr empties the model).
    void setRecordSet(const RecordSet* records);
    const RecordSet* recordSet() const { return m_records; }
    // Shows the record set anew after it changed (re-query, rows added or deleted).
    void refresh();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // A value as the grid shows it: dates M/d/yyyy h:mm:ss AM, numbers with a "." decimal point,
    // yes/no as True/False, null as nothing.
    static QString displayText(const QVariant& value, const ColumnKindInfo& kind);

private:
    const RecordSet* m_records = nullptr;
};

} // namespace vellora
