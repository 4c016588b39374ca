#include "data/keyedrowsource.h"

#include "data/dberror.h"
#include "data/sqltokenizer.h"
#include "data/statement.h"

#include <QSet>

namespace vellora {

namespace {

constexpr qsizetype kPageSize = 64;
constexpr qsizetype kMaxPages = 64;

} // namespace

KeyedRowSource::KeyedRowSource(DatabasePtr db, const SelectShape& shape, const QString& table, StatementOrigin origin)
    : m_db(std::move(db)), m_shape(shape), m_origin(origin)
{
    const QString rowid = m_shape.tableRef + QLatin1String(".rowid");
    m_keySql = QLatin1String("SELECT ") + rowid + QLatin1String(" FROM ") + m_shape.from;
    if (!m_shape.where.isEmpty())
        m_keySql += QLatin1String(" WHERE ") + m_shape.where;
    // Without an order the drafts come as they were stored: left to itself the engine may read the keys
    // from whichever index is smallest, which would list them by payee.
    m_keySql += QLatin1String(" ORDER BY ") + (m_shape.orderBy.isEmpty() ? rowid : m_shape.orderBy);
    if (!m_shape.limit.isEmpty())
        m_keySql += QLatin1String(" LIMIT ") + m_shape.limit;
    m_rowStatement =
        std::make_unique<Statement>(m_db,
                                    QLatin1String("SELECT ") + m_shape.selectList + QLatin1String(" FROM ") +
                                        m_shape.from + QLatin1String(" WHERE ") + rowid + QLatin1String(" = ?"),
                                    m_origin);

    QHash<QString, QString> tableColumn;
    m_db->withEngine([&](Engine& engine) {
        for (const CatalogColumn& column : engine.columns(table)) {
            tableColumn.insert(column.name.toUpper(), column.name);
            m_tableKinds.insert(column.name.toUpper(), columnKindFromDeclaredType(column.declaredType));
        }
    });
    for (int c = 0; c < m_rowStatement->columnCount(); ++c) {
        const QString name = m_rowStatement->columnName(c);
        m_fields.append({name, m_rowStatement->columnKind(c), tableColumn.value(name.toUpper())});
    }
    reload();
}

KeyedRowSource::~KeyedRowSource() = default;

void KeyedRowSource::reload()
{
    m_keys.clear();
    Statement keys(m_db, m_keySql, m_origin);
    while (keys.step())
        m_keys.push_back(keys.int64(0));
    m_pages.clear();
}

QVariantList KeyedRowSource::row(qsizetype index) const
{
    if (index < 0 || index >= count())
        return QVariantList(m_fields.size());
    const qsizetype page = index / kPageSize;
    auto it = m_pages.constFind(page);
    if (it == m_pages.constEnd()) {
        // Rows handed out are copies, so dropping every page here frees nothing a caller holds.
        if (m_pages.size() >= kMaxPages)
            m_pages.clear();
        QList<QVariantList> rows;
        const qsizetype first = page * kPageSize;
        const qsizetype last = std::min<qsizetype>(first + kPageSize, count());
        rows.reserve(last - first);
        const int columns = m_rowStatement->columnCount();
        for (qsizetype r = first; r < last; ++r) {
            m_rowStatement->reset();
            m_rowStatement->bind(1, m_keys[static_cast<size_t>(r)]);
            QVariantList values;
            values.reserve(columns);
            if (m_rowStatement->step()) {
                for (int c = 0; c < columns; ++c)
                    values.append(m_rowStatement->value(c));
            } else {
                // Deleted behind our back: show it empty rather than fail.
                values.resize(columns);
            }
            rows.append(values);
        }
        m_rowStatement->reset();
        m_rowsRead += last - first;
        it = m_pages.insert(page, rows);
    }
    return (*it)[index - page * kPageSize];
}

std::optional<qsizetype> KeyedRowSource::positionOfKey(qint64 key) const
{
    const auto it = std::find(m_keys.begin(), m_keys.end(), key);
    if (it == m_keys.end())
        return std::nullopt;
    return it - m_keys.begin();
}

void KeyedRowSource::appendKey(qint64 key)
{
    m_keys.push_back(key);
    m_pages.clear();
}

void KeyedRowSource::removeAt(qsizetype index)
{
    m_keys.erase(m_keys.begin() + index);
    m_pages.clear();
}

std::optional<qsizetype> KeyedRowSource::find(int field, const QVariant& value, qsizetype from) const
{
    if (from >= count() || field < 0 || field >= m_fields.size())
        return std::nullopt;
    const SourceField& f = m_fields[field];
    if (f.tableColumn.isEmpty())
        return std::nullopt;
    QVariant wanted;
    try {
        wanted = toStorageValue(value, m_tableKinds.value(f.tableColumn.toUpper()), f.tableColumn);
    } catch (const DbError&) {
        return std::nullopt; // a value the column cannot hold is in no row
    }
    if (!wanted.isValid() || wanted.isNull())
        return std::nullopt;
    // The engine picks the matching rows of the selection by the column (an index serves it where there
    // is one); their first place at or after `from` is then read off the key list.
    const bool text = m_tableKinds.value(f.tableColumn.toUpper()).kind == ColumnKind::Text;
    QString sql = QLatin1String("SELECT ") + m_shape.tableRef + QLatin1String(".rowid FROM ") + m_shape.from +
                  QLatin1String(" WHERE ");
    if (!m_shape.where.isEmpty())
        sql += u'(' + m_shape.where + QLatin1String(") AND ");
    sql += m_shape.tableRef + u'.' + SqlToken::quoted(f.tableColumn) +
           (text ? QLatin1String(" = ? COLLATE NOCASE") : QLatin1String(" = ?"));
    Statement matches(m_db, sql, m_origin);
    matches.bind(1, wanted);
    QSet<qint64> keys;
    while (matches.step())
        keys.insert(matches.int64(0));
    if (keys.isEmpty())
        return std::nullopt;
    for (qsizetype i = from; i < count(); ++i)
        if (keys.contains(m_keys[static_cast<size_t>(i)]))
            return i;
    return std::nullopt;
}

} // namespace vellora
