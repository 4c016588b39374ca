#pragma once

#include "data/database.h"
#include "data/rowsource.h"

namespace vellora {

// Any query (joins, totals, stored queries), read in its own order and kept. Rows are read as far as
// they are asked for, in growing chunks, so the first screen of a long selection costs a screenful;
// the number of rows comes from a count the engine makes. Between chunks no statement stays open, so
// the file is never held locked while a view sits on the rows.
class MaterializedRowSource final : public RowSource {
public:
    MaterializedRowSource(DatabasePtr db, const QString& engineSql, StatementOrigin origin = StatementOrigin::Program);

    const QList<SourceField>& fields() const override { return m_fields; }
    qsizetype count() const override { return m_count; }
    QVariantList row(qsizetype index) const override;
    void reload() override;
    std::optional<qsizetype> find(int field, const QVariant& value, qsizetype from) const override;
    qsizetype rowsRead() const override { return m_rows.size(); }

private:
    // Reads on until `index` is loaded or the selection ends.
    void readThrough(qsizetype index) const;
    // Reads up to `limit` more rows; false when the selection ended.
    bool readChunk(qsizetype limit) const;

    DatabasePtr m_db;
    QString m_sql;
    StatementOrigin m_origin;
    bool m_chunked = false; // LIMIT/OFFSET can be added; otherwise it is read whole at once
    QList<SourceField> m_fields;
    mutable QList<QVariantList> m_rows;
    mutable qsizetype m_count = 0;
    mutable bool m_complete = false;
};

} // namespace vellora
