#include "data/materializedrowsource.h"

#include "common/money.h"
#include "data/sqltokenizer.h"
#include "data/statement.h"

#include <QDateTime>

namespace vellora {

namespace {

constexpr qsizetype kFirstChunk = 256;

// A query with no LIMIT of its own at its top level can be read in slices.
bool canAddLimit(const QString& sql)
{
    int depth = 0;
    for (const SqlToken& t : SqlTokenizer::tokenize(sql)) {
        if (t.isSymbol("("))
            ++depth;
        else if (t.isSymbol(")"))
            --depth;
        else if (depth == 0 && t.isWord("LIMIT"))
            return false;
    }
    return true;
}

QString withoutTrailingSemicolons(const QString& sql)
{
    QList<SqlToken> tokens = SqlTokenizer::tokenize(sql);
    while (!tokens.isEmpty() &&
           (tokens.last().type == SqlToken::Type::Space || tokens.last().type == SqlToken::Type::Semicolon ||
            tokens.last().type == SqlToken::Type::Comment))
        tokens.removeLast();
    QString out;
    for (const SqlToken& t : tokens)
        out += t.text;
    return out;
}

// The query without its closing ORDER BY: counting does not depend on the order, and the engine would
// otherwise walk the rows in order (through every join) only to count them. Called only for a query
// with no LIMIT at its top level, where ORDER BY is the last clause.
QString withoutOrder(const QString& sql)
{
    const QList<SqlToken> tokens = SqlTokenizer::tokenize(sql);
    int depth = 0;
    QString out;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const SqlToken& t = tokens[i];
        if (t.isSymbol("("))
            ++depth;
        else if (t.isSymbol(")"))
            --depth;
        else if (depth == 0 && t.isWord("ORDER")) {
            const qsizetype by = SqlTokenizer::nextSignificant(tokens, i);
            if (by >= 0 && tokens[by].isWord("BY"))
                return out;
        }
        out += t.text;
    }
    return out;
}

bool matches(const QVariant& v, const QVariant& wanted, const ColumnKindInfo& kind)
{
    if (v.isNull() || !v.isValid())
        return false;
    if (kind.kind == ColumnKind::Text || v.typeId() == QMetaType::QString)
        return v.toString().compare(wanted.toString(), Qt::CaseInsensitive) == 0;
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime() == wanted.toDateTime();
    if (v.metaType() == QMetaType::fromType<Money>()) {
        // An amount matches the amount it is, exactly; a value that is no amount matches nothing.
        try {
            return Money::fromVariant(wanted) == v.value<Money>();
        } catch (const MoneyRangeError&) {
            return false;
        }
    }
    bool ok = false;
    const double w = wanted.toDouble(&ok);
    return ok && v.toDouble() == w;
}

} // namespace

MaterializedRowSource::MaterializedRowSource(DatabasePtr db, const QString& engineSql, StatementOrigin origin)
    : m_db(std::move(db)), m_sql(withoutTrailingSemicolons(engineSql)), m_origin(origin), m_chunked(canAddLimit(m_sql))
{
    Statement probe(m_db, m_sql, m_origin);
    for (int c = 0; c < probe.columnCount(); ++c)
        m_fields.append({probe.columnName(c), probe.columnKind(c), {}});
    reload();
}

void MaterializedRowSource::reload()
{
    m_rows.clear();
    m_complete = false;
    m_count = 0;
    if (!m_chunked) {
        readChunk(-1);
        return;
    }
    if (!readChunk(kFirstChunk))
        return;
    Statement count(m_db, QLatin1String("SELECT count(*) FROM (") + withoutOrder(m_sql) + u')', m_origin);
    m_count = count.step() ? count.int64(0) : m_rows.size();
    if (m_count <= m_rows.size()) {
        m_count = m_rows.size();
        m_complete = true;
    }
}

bool MaterializedRowSource::readChunk(qsizetype limit) const
{
    const int columns = static_cast<int>(m_fields.size());
    qsizetype read = 0;
    if (limit < 0) {
        Statement st(m_db, m_sql, m_origin);
        while (st.step()) {
            QVariantList values;
            values.reserve(columns);
            for (int c = 0; c < columns; ++c)
                values.append(st.value(c));
            m_rows.append(values);
        }
    } else {
        Statement st(m_db, m_sql + QLatin1String(" LIMIT ? OFFSET ?"), m_origin);
        st.bind(1, limit);
        st.bind(2, m_rows.size());
        while (st.step()) {
            QVariantList values;
            values.reserve(columns);
            for (int c = 0; c < columns; ++c)
                values.append(st.value(c));
            m_rows.append(values);
            ++read;
        }
    }
    if (limit < 0 || read < limit) {
        // The end of the selection: what was read is all there is.
        m_complete = true;
        m_count = m_rows.size();
        return false;
    }
    return true;
}

void MaterializedRowSource::readThrough(qsizetype index) const
{
    while (!m_complete && index >= m_rows.size()) {
        // Growing chunks: walking the whole selection re-runs the query only a few times.
        const qsizetype want = std::max({index + 1 - m_rows.size(), m_rows.size(), kFirstChunk});
        if (!readChunk(want))
            break;
        if (m_rows.size() >= m_count) {
            m_count = m_rows.size();
            m_complete = true;
        }
    }
}

QVariantList MaterializedRowSource::row(qsizetype index) const
{
    if (index < 0)
        return {};
    readThrough(index);
    if (index >= m_rows.size()) {
        QVariantList empty;
        empty.resize(m_fields.size());
        return empty;
    }
    return m_rows[index];
}

std::optional<qsizetype> MaterializedRowSource::find(int field, const QVariant& value, qsizetype from) const
{
    if (field < 0 || field >= m_fields.size())
        return std::nullopt;
    for (qsizetype i = std::max<qsizetype>(from, 0); i < count(); ++i) {
        readThrough(i);
        if (i >= m_rows.size())
            break;
        if (matches(m_rows[i].value(field), value, m_fields[field].kind))
            return i;
    }
    return std::nullopt;
}

} // namespace vellora
