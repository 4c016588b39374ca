#pragma once

#include "transfer/importmap.h"

#include <QAbstractTableModel>

namespace vellora {

// The mapping grid: Column, Name, DBColumn and some values of each source column; only DBColumn is edited.
class ImportMapModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ImportMapModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    static constexpr int kTargetColumn = 2;

    const ImportMap& map() const { return m_map; }
    void setMap(const ImportMap& map);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

signals:
    // A row's target was written from the grid.
    void targetAssigned();

private:
    ImportMap m_map;
};

} // namespace vellora
