#pragma once

#include "data/database.h"
#include "data/rowsource.h"
#include "data/selectshape.h"

#include <memory>
#include <QHash>
#include <vector>

namespace vellora {

class Statement;

// A selection over one table held as its row keys in order; row values are read by key a page at a
// time when asked for, and only a bounded number of pages is kept.
class KeyedRowSource final : public RowSource {
public:
    // `table` is the table's name as the engine spells it; every statement built from the shape has the
    // origin of the text it came from.
    KeyedRowSource(DatabasePtr db, const SelectShape& shape, const QString& table,
                   StatementOrigin origin = StatementOrigin::Program);
    ~KeyedRowSource() override;

    const QList<SourceField>& fields() const override { return m_fields; }
    qsizetype count() const override { return static_cast<qsizetype>(m_keys.size()); }
    QVariantList row(qsizetype index) const override;
    void reload() override;
    std::optional<qsizetype> find(int field, const QVariant& value, qsizetype from) const override;
    qsizetype rowsRead() const override { return m_rowsRead; }

    bool hasKeys() const override { return true; }
    qint64 key(qsizetype index) const override { return m_keys[static_cast<size_t>(index)]; }
    std::optional<qsizetype> positionOfKey(qint64 key) const override;
    void appendKey(qint64 key) override;
    void removeAt(qsizetype index) override;
    void forgetValues() override { m_pages.clear(); }

    // The declared kind of each table column, by upper-case name.
    const QHash<QString, ColumnKindInfo>& tableKinds() const { return m_tableKinds; }

private:
    DatabasePtr m_db;
    SelectShape m_shape;
    StatementOrigin m_origin;
    QString m_keySql;
    std::vector<qint64> m_keys;
    std::unique_ptr<Statement> m_rowStatement;
    QList<SourceField> m_fields;
    QHash<QString, ColumnKindInfo> m_tableKinds;
    mutable QHash<qsizetype, QList<QVariantList>> m_pages;
    mutable qsizetype m_rowsRead = 0;
};

} // namespace vellora
