#pragma once

#include "data/database.h"

#include <QList>
#include <QString>
#include <QVariant>

namespace vellora {

// Writes one table's rows by their key (rowid): the UPDATE, INSERT and DELETE behind a record set's
// changes. Values are already in the form the columns store.
class RowWriter {
public:
    RowWriter(DatabasePtr db, QString table);

    const QString& table() const { return m_table; }
    void update(qint64 key, const QStringList& columns, const QVariantList& values) const;
    // The same, only while the `unchanged` columns still hold `expected`; returns the rows written (0 when
    // another write changed them meanwhile, or the row is gone).
    qint64 updateIfUnchanged(qint64 key, const QStringList& columns, const QVariantList& values,
                             const QStringList& unchanged, const QVariantList& expected) const;
    // Returns the new row's key. With no columns the row gets its defaults.
    qint64 insert(const QStringList& columns, const QVariantList& values) const;
    void remove(qint64 key) const;

    // The statements themselves, for those who want to see what would run.
    static QString updateSql(const QString& table, const QStringList& columns);
    static QString insertSql(const QString& table, const QStringList& columns);
    static QString deleteSql(const QString& table);

private:
    DatabasePtr m_db;
    QString m_table;
};

} // namespace vellora
