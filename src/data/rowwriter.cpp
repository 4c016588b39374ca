/*
 * Turns a record set's changes into rowid-keyed UPDATE, INSERT and DELETE statements for one
 * table. The static builders only make the SQL text; the instance methods bind values and run it
 * through Statement on the held database. Placeholders are bound in text order: column values
 * first, then the key, then any expected values.
 */
#include "data/rowwriter.h"

#include "data/sqltokenizer.h"
#include "data/statement.h"

namespace vellora {

RowWriter::RowWriter(DatabasePtr db, QString table) : m_db(std::move(db)), m_table(std::move(table)) {}

QString RowWriter::updateSql(const QString& table, const QStringList& columns)
{
    QStringList sets;
    for (const QString& c : columns)
        sets.append(SqlToken::quoted(c) + QLatin1String(" = ?"));
    // For columns {A, B} this gives UPDATE "T" SET "A" = ?, "B" = ? WHERE rowid = ?, so the key is
    // bound last.
    return QLatin1String("UPDATE ") + SqlToken::quoted(table) + QLatin1String(" SET ") +
           sets.join(QLatin1String(", ")) + QLatin1String(" WHERE rowid = ?");
}

QString RowWriter::insertSql(const QString& table, const QStringList& columns)
{
    QString sql = QLatin1String("INSERT INTO ") + SqlToken::quoted(table);
    if (columns.isEmpty())
        return sql + QLatin1String(" DEFAULT VALUES");
    QStringList names;
    QStringList marks;
    for (const QString& c : columns) {
        names.append(SqlToken::quoted(c));
        marks.append(QStringLiteral("?"));
    }
    return sql + QLatin1String(" (") + names.join(QLatin1String(", ")) + QLatin1String(") VALUES (") +
           marks.join(QLatin1String(", ")) + u')';
}

QString RowWriter::deleteSql(const QString& table)
{
    return QLatin1String("DELETE FROM ") + SqlToken::quoted(table) + QLatin1String(" WHERE rowid = ?");
}

void RowWriter::update(qint64 key, const QStringList& columns, const QVariantList& values) const
{
    // With no columns nothing runs at all.
    if (columns.isEmpty())
        return;
    QVariantList all = values;
    all.append(key);
    Statement(m_db, updateSql(m_table, columns)).run(all);
}

qint64 RowWriter::updateIfUnchanged(qint64 key, const QStringList& columns, const QVariantList& values,
                                    const QStringList& unchanged, const QVariantList& expected) const
{
    QString sql = updateSql(m_table, columns);
    // Each condition comes after the rowid test, so `expected` must follow `unchanged` in count
    // and order; IS NOT DISTINCT FROM lets a NULL match a NULL.
    for (const QString& c : unchanged)
        sql += QLatin1String(" AND ") + SqlToken::quoted(c) + QLatin1String(" IS NOT DISTINCT FROM ?");
    QVariantList all = values;
    all.append(key);
    all.append(expected);
    return Statement(m_db, sql).run(all);
}

qint64 RowWriter::insert(const QStringList& columns, const QVariantList& values) const
{
    Statement(m_db, insertSql(m_table, columns)).run(values);
    // The key is read back from the same database right after its insert.
    return m_db->lastInsertRowId();
}

void RowWriter::remove(qint64 key) const
{
    Statement(m_db, deleteSql(m_table)).run({key});
}

} // namespace vellora
