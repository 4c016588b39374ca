#include "data/recordset.h"

#include "data/connection.h"
#include "data/dberror.h"
#include "data/sqldialect.h"
#include "data/sqltokenizer.h"
#include "data/statement.h"

#include <QDateTime>

namespace vellora {

namespace {

constexpr qsizetype kPageSize = 64;
constexpr qsizetype kMaxPages = 64;

[[noreturn]] void noCurrentRecord()
{
    throw DbError(dberr::NoCurrentRecord,
                  QStringLiteral("Either BOF or EOF is True, or the current record has been deleted. Requested "
                                 "operation requires a current record."));
}

QString quoteName(const QString& name)
{
    QString inner = name;
    inner.replace(u'"', QLatin1String("\"\""));
    return u'"' + inner + u'"';
}

bool isClauseWord(const SqlToken& t)
{
    static const char* const words[] = {"WHERE",     "ORDER",  "LIMIT", "GROUP", "HAVING", "UNION", "EXCEPT",
                                        "INTERSECT", "WINDOW", "JOIN",  "INNER", "LEFT",   "RIGHT", "CROSS",
                                        "NATURAL",   "FULL",   "OUTER", "ON",    "USING"};
    for (const char* w : words)
        if (t.isWord(w))
            return true;
    return false;
}

bool isNameToken(const SqlToken& t)
{
    return t.type == SqlToken::Type::Word || t.type == SqlToken::Type::DoubleQuoted ||
           t.type == SqlToken::Type::Bracketed;
}

QString joinTokens(const QList<SqlToken>& tokens, qsizetype from, qsizetype to)
{
    QString s;
    for (qsizetype i = from; i < to; ++i)
        s += tokens[i].text;
    return s;
}

bool sameValue(const QVariant& a, const QVariant& b)
{
    const bool aNull = a.isNull() || !a.isValid();
    const bool bNull = b.isNull() || !b.isValid();
    if (aNull || bNull)
        return aNull && bNull;
    if (a.typeId() == b.typeId())
        return a == b;
    const bool aNumber = a.typeId() == QMetaType::Int || a.typeId() == QMetaType::LongLong ||
                         a.typeId() == QMetaType::Double || a.typeId() == QMetaType::Bool;
    const bool bNumber = b.typeId() == QMetaType::Int || b.typeId() == QMetaType::LongLong ||
                         b.typeId() == QMetaType::Double || b.typeId() == QMetaType::Bool;
    if (aNumber && bNumber)
        return a.toDouble() == b.toDouble();
    return false;
}

} // namespace

RecordSet::RecordSet(const Connection& connection, const QString& source, CursorType, LockType lock)
    : m_db(connection.database()), m_source(source), m_lock(lock)
{
    open();
}

RecordSet::~RecordSet() = default;

void RecordSet::open()
{
    QString sql = m_source.trimmed();
    // A bare name opens that table or stored query directly.
    const QList<SqlToken> sourceTokens = SqlTokenizer::tokenize(sql);
    qsizetype significant = 0;
    qsizetype nameAt = -1;
    for (qsizetype i = 0; i < sourceTokens.size(); ++i) {
        const auto& t = sourceTokens[i];
        if (t.type == SqlToken::Type::Space || t.type == SqlToken::Type::Semicolon)
            continue;
        ++significant;
        nameAt = i;
    }
    if (significant == 1 &&
        (sourceTokens[nameAt].type == SqlToken::Type::Word || sourceTokens[nameAt].type == SqlToken::Type::Bracketed))
        sql = QLatin1String("SELECT * FROM [") + sourceTokens[nameAt].name() + QLatin1String("]");

    m_engineSql = SqlDialect::translate(sql);
    {
        // A record set reads: a write, or a second statement, is refused before anything runs.
        Statement probe(m_db, m_engineSql);
        if (!probe.isReadOnly() || probe.columnCount() == 0)
            throw DbError(dberr::ReadOnlyRefused, QStringLiteral("Only a query that reads records can be used here."));
    }
    if (!tryOpenPaged())
        openMaterialized();
    m_pos = count() > 0 ? 0 : -1;
}

bool RecordSet::tryOpenPaged()
{
    QList<SqlToken> tokens = SqlTokenizer::tokenize(m_engineSql);
    while (!tokens.isEmpty() &&
           (tokens.last().type == SqlToken::Type::Space || tokens.last().type == SqlToken::Type::Semicolon ||
            tokens.last().type == SqlToken::Type::Comment))
        tokens.removeLast();
    qsizetype i = SqlTokenizer::nextSignificant(tokens, -1);
    if (i < 0 || !tokens[i].isWord("SELECT"))
        return false;
    const qsizetype listStart = i + 1;
    i = SqlTokenizer::nextSignificant(tokens, i);
    if (i < 0 || tokens[i].isWord("DISTINCT") || tokens[i].isWord("ALL"))
        return false;
    // The select list: plain column names only (no expressions, no totals).
    qsizetype fromAt = -1;
    for (; i >= 0; i = SqlTokenizer::nextSignificant(tokens, i)) {
        const SqlToken& t = tokens[i];
        if (t.isWord("FROM")) {
            fromAt = i;
            break;
        }
        if (isNameToken(t) || t.isSymbol(".") || t.isSymbol(",") || t.isSymbol("*"))
            continue;
        return false;
    }
    if (fromAt < 0)
        return false;
    const qsizetype tableAt = SqlTokenizer::nextSignificant(tokens, fromAt);
    if (tableAt < 0 || !isNameToken(tokens[tableAt]))
        return false;
    QString ref = tokens[tableAt].text;
    qsizetype afterTable = tableAt + 1;
    qsizetype k = SqlTokenizer::nextSignificant(tokens, tableAt);
    if (k >= 0 && tokens[k].isSymbol("."))
        return false; // schema-qualified: read it whole
    if (k >= 0 && tokens[k].isWord("AS"))
        k = SqlTokenizer::nextSignificant(tokens, k);
    if (k >= 0 && isNameToken(tokens[k]) && !isClauseWord(tokens[k])) {
        ref = tokens[k].text;
        afterTable = k + 1;
        k = SqlTokenizer::nextSignificant(tokens, k);
    }
    // Only WHERE, ORDER BY and LIMIT may follow one table.
    int depth = 0;
    bool inWhereOrOrder = false;
    for (qsizetype j = k; j >= 0; j = SqlTokenizer::nextSignificant(tokens, j)) {
        const SqlToken& t = tokens[j];
        if (t.isSymbol("("))
            ++depth;
        else if (t.isSymbol(")"))
            --depth;
        if (depth != 0)
            continue;
        if (t.isWord("WHERE") || t.isWord("ORDER") || t.isWord("LIMIT"))
            inWhereOrOrder = true;
        else if (!inWhereOrOrder || isClauseWord(t))
            return false; // a join, a second table or totals: read it whole
    }
    const QString table = tokens[tableAt].type == SqlToken::Type::Word ? tokens[tableAt].text : tokens[tableAt].name();
    {
        Statement type(m_db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ? "
                                            "COLLATE NOCASE"));
        type.bind(1, table);
        if (!type.step())
            return false;
        m_table = type.value(0).toString();
    }
    const QString selectList = joinTokens(tokens, listStart, fromAt).trimmed();
    const QString tableAndAlias = joinTokens(tokens, tableAt, afterTable).trimmed();
    const QString tail = joinTokens(tokens, tableAt, tokens.size());
    m_keySql = QLatin1String("SELECT ") + ref + QLatin1String(".rowid FROM ") + tail;
    m_rowStatement = std::make_unique<Statement>(m_db, QLatin1String("SELECT ") + selectList + QLatin1String(" FROM ") +
                                                           tableAndAlias + QLatin1String(" WHERE ") + ref +
                                                           QLatin1String(".rowid = ?"));

    Statement columns(m_db, QStringLiteral("SELECT name, type FROM pragma_table_info(?)"));
    columns.bind(1, m_table);
    QHash<QString, QString> tableColumn;
    while (columns.step()) {
        const QString name = columns.value(0).toString();
        tableColumn.insert(name.toUpper(), name);
        m_tableKinds.insert(name.toUpper(), columnKindFromDeclaredType(columns.value(1).toString()));
    }
    for (int c = 0; c < m_rowStatement->columnCount(); ++c) {
        const QString name = m_rowStatement->columnName(c);
        m_fields.append({name, m_rowStatement->columnKind(c), tableColumn.value(name.toUpper())});
        m_fieldByName.insert(name.toUpper(), c);
    }
    m_paged = true;
    loadKeys();
    return true;
}

void RecordSet::loadKeys()
{
    m_keys.clear();
    Statement keys(m_db, m_keySql);
    while (keys.step())
        m_keys.push_back(keys.int64(0));
    invalidateRows();
}

void RecordSet::openMaterialized()
{
    m_paged = false;
    m_table.clear();
    m_rows.clear();
    m_fields.clear();
    m_fieldByName.clear();
    Statement st(m_db, m_engineSql);
    for (int c = 0; c < st.columnCount(); ++c) {
        m_fields.append({st.columnName(c), st.columnKind(c), {}});
        if (!m_fieldByName.contains(st.columnName(c).toUpper()))
            m_fieldByName.insert(st.columnName(c).toUpper(), c);
    }
    while (st.step()) {
        QVariantList row;
        row.reserve(st.columnCount());
        for (int c = 0; c < st.columnCount(); ++c)
            row.append(st.value(c));
        m_rows.append(row);
    }
}

void RecordSet::invalidateRows() const
{
    m_pages.clear();
}

const QVariantList& RecordSet::row(qsizetype index) const
{
    if (!m_paged)
        return m_rows[index];
    const qsizetype page = index / kPageSize;
    auto it = m_pages.find(page);
    if (it == m_pages.end()) {
        if (m_pages.size() >= kMaxPages)
            m_pages.clear();
        QList<QVariantList> rows;
        const qsizetype first = page * kPageSize;
        const qsizetype last = std::min<qsizetype>(first + kPageSize, static_cast<qsizetype>(m_keys.size()));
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
                for (int c = 0; c < columns; ++c)
                    values.append(QVariant());
            }
            rows.append(values);
        }
        m_rowStatement->reset();
        it = m_pages.insert(page, rows);
    }
    return (*it)[index - page * kPageSize];
}

bool RecordSet::bof() const
{
    return count() == 0 || (m_editMode != EditMode::Add && m_pos < 0);
}

bool RecordSet::eof() const
{
    return count() == 0 ? m_editMode != EditMode::Add : (m_editMode != EditMode::Add && m_pos >= count());
}

int RecordSet::absolutePosition() const
{
    if (count() == 0)
        return PosUnknown;
    if (m_pos < 0)
        return PosBOF;
    if (m_pos >= count())
        return PosEOF;
    return static_cast<int>(m_pos + 1);
}

void RecordSet::finishPendingEdit()
{
    if (m_editMode != EditMode::None)
        update();
}

void RecordSet::setAbsolutePosition(int position)
{
    finishPendingEdit();
    if (position < 1 || position > count())
        noCurrentRecord();
    m_onDeleted = false;
    m_pos = position - 1;
}

void RecordSet::moveFirst()
{
    finishPendingEdit();
    m_onDeleted = false;
    m_pos = count() > 0 ? 0 : -1;
}

void RecordSet::moveLast()
{
    finishPendingEdit();
    m_onDeleted = false;
    m_pos = count() > 0 ? count() - 1 : -1;
}

void RecordSet::moveNext()
{
    finishPendingEdit();
    if (m_onDeleted) {
        // The row after a deleted one already sits at its place.
        m_onDeleted = false;
        m_pos = std::min(m_pos, count());
        return;
    }
    if (eof())
        noCurrentRecord();
    ++m_pos;
}

void RecordSet::movePrevious()
{
    finishPendingEdit();
    m_onDeleted = false;
    if (bof())
        noCurrentRecord();
    --m_pos;
}

int RecordSet::fieldIndex(const QString& name) const
{
    return m_fieldByName.value(name.toUpper(), -1);
}

void RecordSet::requireCurrent() const
{
    if (m_editMode == EditMode::Add)
        return;
    if (m_onDeleted || m_pos < 0 || m_pos >= count())
        noCurrentRecord();
}

QVariant RecordSet::value(const QString& name) const
{
    const int index = fieldIndex(name);
    if (index < 0)
        throw DbError(dberr::ItemNotFound,
                      QStringLiteral("Item cannot be found in the collection corresponding to the requested name or "
                                     "ordinal: %1")
                          .arg(name));
    return value(index);
}

QVariant RecordSet::value(int index) const
{
    requireCurrent();
    if (index < 0 || index >= fieldCount())
        throw DbError(dberr::ItemNotFound, QStringLiteral("There is no field %1.").arg(index));
    if (m_editMode != EditMode::None)
        return m_buffer.value(index);
    return row(m_pos).value(index);
}

QVariant RecordSet::valueAt(int rowIndex, int index) const
{
    if (rowIndex < 0 || rowIndex >= count() || index < 0 || index >= fieldCount())
        return {};
    if (m_editMode == EditMode::Edit && rowIndex == m_pos)
        return m_buffer.value(index);
    return row(rowIndex).value(index);
}

void RecordSet::setValue(const QString& name, const QVariant& v)
{
    const int index = fieldIndex(name);
    if (index < 0)
        throw DbError(dberr::ItemNotFound,
                      QStringLiteral("Item cannot be found in the collection corresponding to the requested name or "
                                     "ordinal: %1")
                          .arg(name));
    setValue(index, v);
}

void RecordSet::setValue(int index, const QVariant& v)
{
    if (!isUpdatable() || m_fields.value(index).tableColumn.isEmpty())
        throw DbError(dberr::NotUpdatable, QStringLiteral("The current record set does not support updating."));
    requireCurrent();
    // Writing back what is already there changes nothing, and must not turn every shown row into an edit.
    const QVariant current = m_editMode != EditMode::None ? m_buffer.value(index) : row(m_pos).value(index);
    if (sameValue(current, v))
        return;
    if (m_editMode == EditMode::None) {
        m_buffer = row(m_pos);
        m_dirty.assign(static_cast<size_t>(fieldCount()), false);
        m_editMode = EditMode::Edit;
    }
    m_buffer[index] = v;
    m_dirty[static_cast<size_t>(index)] = true;
}

void RecordSet::addNew()
{
    if (!isUpdatable())
        throw DbError(dberr::NotUpdatable, QStringLiteral("The current record set does not support updating."));
    finishPendingEdit();
    m_posBeforeAdd = m_pos;
    m_onDeleted = false;
    m_buffer = QVariantList(fieldCount());
    m_dirty.assign(static_cast<size_t>(fieldCount()), false);
    m_editMode = EditMode::Add;
}

QVariant RecordSet::storageValue(int fieldIndex) const
{
    const Field& f = m_fields[fieldIndex];
    return toStorageValue(m_buffer[fieldIndex], m_tableKinds.value(f.tableColumn.toUpper()), f.tableColumn);
}

void RecordSet::writeEdit()
{
    QStringList sets;
    QVariantList values;
    for (int i = 0; i < fieldCount(); ++i) {
        if (!m_dirty[static_cast<size_t>(i)])
            continue;
        sets.append(quoteName(m_fields[i].tableColumn) + QLatin1String(" = ?"));
        values.append(storageValue(i));
    }
    if (sets.isEmpty())
        return;
    values.append(keyOfPosition(m_pos));
    Statement(m_db, QLatin1String("UPDATE ") + quoteName(m_table) + QLatin1String(" SET ") +
                        sets.join(QLatin1String(", ")) + QLatin1String(" WHERE rowid = ?"))
        .run(values);
}

void RecordSet::writeAdd()
{
    QStringList columns;
    QVariantList values;
    for (int i = 0; i < fieldCount(); ++i) {
        if (!m_dirty[static_cast<size_t>(i)])
            continue;
        columns.append(quoteName(m_fields[i].tableColumn));
        values.append(storageValue(i));
    }
    QString sql = QLatin1String("INSERT INTO ") + quoteName(m_table);
    if (columns.isEmpty()) {
        sql += QLatin1String(" DEFAULT VALUES");
    } else {
        QStringList marks;
        for (qsizetype i = 0; i < columns.size(); ++i)
            marks.append(QStringLiteral("?"));
        sql += QLatin1String(" (") + columns.join(QLatin1String(", ")) + QLatin1String(") VALUES (") +
               marks.join(QLatin1String(", ")) + u')';
    }
    Statement(m_db, sql).run(values);
}

qint64 RecordSet::keyOfPosition(qsizetype index) const
{
    if (!m_paged)
        throw DbError(dberr::NotUpdatable, QStringLiteral("The current record set does not support updating."));
    return m_keys[static_cast<size_t>(index)];
}

void RecordSet::update()
{
    if (m_editMode == EditMode::None)
        return;
    if (m_editMode == EditMode::Edit) {
        writeEdit();
        invalidateRows();
    } else {
        writeAdd();
        // The new row joins the end of the selection, as a static cursor shows it.
        Statement last(m_db, QStringLiteral("SELECT last_insert_rowid()"));
        last.step();
        m_keys.push_back(last.int64(0));
        m_pos = count() - 1;
        invalidateRows();
    }
    m_editMode = EditMode::None;
    m_buffer.clear();
    m_dirty.clear();
}

void RecordSet::cancelUpdate()
{
    if (m_editMode == EditMode::Add)
        m_pos = m_posBeforeAdd;
    m_editMode = EditMode::None;
    m_buffer.clear();
    m_dirty.clear();
}

void RecordSet::deleteCurrent()
{
    if (m_editMode == EditMode::Add) {
        cancelUpdate();
        return;
    }
    if (!isUpdatable())
        throw DbError(dberr::NotUpdatable, QStringLiteral("The current record set does not support updating."));
    requireCurrent();
    cancelUpdate();
    Statement(m_db, QLatin1String("DELETE FROM ") + quoteName(m_table) + QLatin1String(" WHERE rowid = ?"))
        .run({keyOfPosition(m_pos)});
    m_keys.erase(m_keys.begin() + m_pos);
    invalidateRows();
    // The deleted row stays current until the next move.
    m_onDeleted = true;
}

void RecordSet::requery()
{
    finishPendingEdit();
    m_onDeleted = false;
    if (m_paged)
        loadKeys();
    else
        openMaterialized();
    m_pos = count() > 0 ? 0 : -1;
}

QVariant RecordSet::bookmark() const
{
    requireCurrent();
    if (m_paged)
        return QVariant::fromValue(m_keys[static_cast<size_t>(m_pos)]);
    return QVariant::fromValue(static_cast<qint64>(m_pos));
}

void RecordSet::setBookmark(const QVariant& bookmark)
{
    finishPendingEdit();
    const qint64 wanted = bookmark.toLongLong();
    if (m_paged) {
        const auto it = std::find(m_keys.begin(), m_keys.end(), wanted);
        if (it == m_keys.end())
            noCurrentRecord();
        m_pos = it - m_keys.begin();
    } else {
        if (wanted < 0 || wanted >= count())
            noCurrentRecord();
        m_pos = wanted;
    }
    m_onDeleted = false;
}

bool RecordSet::find(const QString& field, const QVariant& wanted, bool skipCurrent)
{
    finishPendingEdit();
    const int index = fieldIndex(field);
    if (index < 0)
        throw DbError(dberr::ItemNotFound, QStringLiteral("There is no field %1.").arg(field));
    qsizetype start = std::max<qsizetype>(m_pos, 0) + (skipCurrent ? 1 : 0);
    if (m_onDeleted && skipCurrent)
        --start;
    m_onDeleted = false;
    const ColumnKindInfo kind = m_fields[index].kind;
    const bool isKey = m_paged && kind.kind == ColumnKind::Integer &&
                       m_fields[index].tableColumn.compare(QLatin1String("rowid"), Qt::CaseInsensitive) != 0 && [&] {
                           Statement pk(m_db, QStringLiteral("SELECT type, pk FROM pragma_table_info(?) WHERE name = ? "
                                                             "COLLATE NOCASE"));
                           pk.bind(1, m_table);
                           pk.bind(2, m_fields[index].tableColumn);
                           return pk.step() && pk.int64(1) == 1 &&
                                  pk.value(0).toString().compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0;
                       }();
    if (isKey) {
        bool ok = false;
        const qint64 key = wanted.toLongLong(&ok);
        if (ok) {
            for (qsizetype i = start; i < count(); ++i) {
                if (m_keys[static_cast<size_t>(i)] == key) {
                    m_pos = i;
                    return true;
                }
            }
        }
        m_pos = count();
        return false;
    }
    for (qsizetype i = start; i < count(); ++i) {
        const QVariant v = row(i).value(index);
        bool match = false;
        if (kind.kind == ColumnKind::Text || v.typeId() == QMetaType::QString)
            match = v.toString().compare(wanted.toString(), Qt::CaseInsensitive) == 0 && !v.isNull();
        else if (v.typeId() == QMetaType::QDateTime)
            match = v.toDateTime() == wanted.toDateTime();
        else
            match = !v.isNull() && v.toDouble() == wanted.toDouble();
        if (match) {
            m_pos = i;
            return true;
        }
    }
    m_pos = count();
    return false;
}

} // namespace vellora
