/*
 * Presents the rows of a SELECT, or of a bare table or query name, as a cursor with a current
 * position, field lookup by name and buffered edits. open() translates the source through
 * SqlDialect and refuses anything that does not read. When the query reads one real table it gets
 * a KeyedRowSource and a RowWriter; otherwise it gets a MaterializedRowSource that cannot be
 * written. Moves first call finishPendingEdit, so a pending edit or add is saved by update()
 * before the position changes. After deleteCurrent, m_onDeleted marks the current place as the
 * deleted row until the next move.
 */
#include "data/recordset.h"

#include "common/usformat.h"
#include "data/connection.h"
#include "data/dberror.h"
#include "data/keyedrowsource.h"
#include "data/materializedrowsource.h"
#include "data/selectshape.h"
#include "data/sqldialect.h"
#include "data/sqltokenizer.h"
#include "data/statement.h"

#include <QDateTime>

namespace vellora {

namespace {

// Thrown by the methods that need a current record when the position is outside the rows or on a
// deleted one.
[[noreturn]] void noCurrentRecord()
{
    throw DbError(dberr::NoCurrentRecord,
                  QStringLiteral("Either BOF or EOF is True, or the current record has been deleted. Requested "
                                 "operation requires a current record."));
}

[[noreturn]] void notUpdatable()
{
    throw DbError(dberr::NotUpdatable, QStringLiteral("The current record set does not support updating."));
}

// Decides for setValue whether a write changes anything. Null and invalid count as the same and
// equal only each other, and matching types compare directly. Any mix of int, long long, double
// and bool compares as doubles, so 1 equals 1.0 and true equals 1. Other mixed types, such as the
// text "1" against the number 1, are unequal.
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

// The engine's own spelling of a table, or empty when there is no table of that name (a view, say).
QString tableNamed(const DatabasePtr& db, const QString& name)
{
    QString spelled;
    // Matches without regard to case and skips views, so a view's name gives empty and the record
    // set opens without keys or a writer.
    db->withEngine([&](Engine& engine) {
        for (const CatalogObject& object : engine.objects())
            if (!object.view && object.name.compare(name, Qt::CaseInsensitive) == 0)
                spelled = object.name;
    });
    return spelled;
}

} // namespace

// The cursor type is ignored, and the source opens at once, so a bad source throws from the
// constructor.
RecordSet::RecordSet(const Connection& connection, const QString& source, CursorType, LockType lock,
                     StatementOrigin origin)
    : m_db(connection.database()), m_source(source), m_lock(lock), m_origin(origin)
{
    open();
}

RecordSet::~RecordSet() = default;

void RecordSet::open()
{
    QString sql = m_source.trimmed();
    // A bare name opens that table or stored query directly.
    const QList<SqlToken> sourceTokens = SqlTokenizer::tokenize(sql);
    // Counts the tokens other than spaces and semicolons; when there is just one, nameAt points at
    // it.
    qsizetype significant = 0;
    qsizetype nameAt = -1;
    for (qsizetype i = 0; i < sourceTokens.size(); ++i) {
        const auto& t = sourceTokens[i];
        if (t.type == SqlToken::Type::Space || t.type == SqlToken::Type::Semicolon)
            continue;
        ++significant;
        nameAt = i;
    }
    // A single word or bracketed name, as in "Customers;", becomes SELECT * FROM [Customers]; a
    // lone token of any other kind passes through unchanged.
    if (significant == 1 &&
        (sourceTokens[nameAt].type == SqlToken::Type::Word || sourceTokens[nameAt].type == SqlToken::Type::Bracketed))
        sql = QLatin1String("SELECT * FROM [") + sourceTokens[nameAt].name() + QLatin1String("]");

    const QString engineSql = SqlDialect::translate(sql);
    const SelectShape shape = SelectShape::parse(engineSql);
    // A record set reads: a pragma, a write or a second statement is refused before anything runs.
    if (!shape.isQuery)
        throw DbError(dberr::ReadOnlyRefused,
                      QStringLiteral("Only a query that reads records (SELECT) can be used as a record source."));
    {
        // Preparing the statement confirms that it only reads, after the shape check; a query
        // without result columns is refused as well.
        Statement probe(m_db, engineSql, m_origin);
        if (!probe.isReadOnly() || probe.columnCount() == 0)
            throw DbError(dberr::ReadOnlyRefused,
                          QStringLiteral("Only a query that reads records (SELECT) can be used as a record source."));
    }
    // Only a single real table gets keys, column kinds and a writer; joins, views and other shapes
    // are materialized.
    const QString table = shape.singleTable ? tableNamed(m_db, shape.table) : QString();
    if (!table.isEmpty()) {
        auto keyed = std::make_unique<KeyedRowSource>(m_db, shape, table, m_origin);
        m_tableKinds = keyed->tableKinds();
        m_rows = std::move(keyed);
        m_table = table;
        m_writer = std::make_unique<RowWriter>(m_db, table);
    } else {
        m_rows = std::make_unique<MaterializedRowSource>(m_db, engineSql, m_origin);
    }
    m_fields = m_rows->fields();
    // The first field of a name wins, so with two columns named ID, name lookups reach the earlier
    // one and the later is reachable only by index.
    for (int c = 0; c < m_fields.size(); ++c)
        if (!m_fieldByName.contains(m_fields[c].name.toUpper()))
            m_fieldByName.insert(m_fields[c].name.toUpper(), c);
    // -1 marks before-first; for an empty set bof and eof then both report true.
    m_pos = count() > 0 ? 0 : -1;
}

qsizetype RecordSet::count() const
{
    return m_rows->count();
}

qsizetype RecordSet::rowsRead() const
{
    return m_rows->rowsRead();
}

QVariantList RecordSet::row(qsizetype index) const
{
    return m_rows->row(index);
}

bool RecordSet::bof() const
{
    // With rows present, an add hides both ends because the new record is current wherever m_pos
    // is. With no rows, bof stays true even while adding.
    return count() == 0 || (m_editMode != EditMode::Add && m_pos < 0);
}

bool RecordSet::eof() const
{
    // With no rows, eof is true except while adding.
    return count() == 0 ? m_editMode != EditMode::Add : (m_editMode != EditMode::Add && m_pos >= count());
}

int RecordSet::absolutePosition() const
{
    // Positions are 1-based (m_pos 0 reports 1); an empty set gives PosUnknown before m_pos is
    // looked at.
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
    // A failing save, such as a write conflict, throws here, before the caller's move changes the
    // position.
    if (m_editMode != EditMode::None)
        update();
}

void RecordSet::setAbsolutePosition(int position)
{
    finishPendingEdit();
    // The valid range is 1..count(); m_pos stores position - 1.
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
    // After a delete the later rows have shifted up, so the next row already sits at m_pos.
    // Example: with 3 rows, deleting at m_pos 2 leaves count 2 and m_pos 2, which is eof.
    if (m_onDeleted) {
        // The row after a deleted one already sits at its place.
        m_onDeleted = false;
        m_pos = std::min(m_pos, count());
        return;
    }
    // Stepping onto eof (m_pos == count()) is allowed; stepping beyond it throws.
    if (eof())
        noCurrentRecord();
    ++m_pos;
}

void RecordSet::movePrevious()
{
    finishPendingEdit();
    m_onDeleted = false;
    // From m_pos 0 this reaches -1 (bof); from -1 it throws. After a delete it goes to the row
    // before the deleted one.
    if (bof())
        noCurrentRecord();
    --m_pos;
}

int RecordSet::fieldIndex(const QString& name) const
{
    // Keys are upper case, so lookups ignore case; an unknown name gives -1.
    return m_fieldByName.value(name.toUpper(), -1);
}

void RecordSet::requireCurrent() const
{
    // While adding, the buffer is the current record even when m_pos is out of range.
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
    // During an edit or add the buffered values are read, so unsaved changes show.
    if (m_editMode != EditMode::None)
        return m_buffer.value(index);
    return row(m_pos).value(index);
}

QVariant RecordSet::valueAt(int rowIndex, int index) const
{
    if (rowIndex < 0 || rowIndex >= count() || index < 0 || index >= fieldCount())
        return {};
    // Only an edit's own row shows the buffer; during an add the buffer belongs to no stored row.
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
    // A field without a table column, such as an expression, cannot be written even on a keyed
    // set; an out-of-range index also lands here.
    if (!isUpdatable() || m_fields.value(index).tableColumn.isEmpty())
        notUpdatable();
    requireCurrent();
    // Writing back what is already there changes nothing, and must not turn every shown row into an edit.
    const QVariant current = m_editMode != EditMode::None ? m_buffer.value(index) : row(m_pos).value(index);
    if (sameValue(current, v))
        return;
    // The first real change starts the edit. m_editStart keeps the row as read, for writeEdit's
    // stamp check, and every dirty flag starts false.
    if (m_editMode == EditMode::None) {
        m_buffer = row(m_pos);
        m_editStart = m_buffer;
        m_dirty.assign(static_cast<size_t>(fieldCount()), false);
        m_editMode = EditMode::Edit;
    }
    m_buffer[index] = v;
    m_dirty[static_cast<size_t>(index)] = true;
}

void RecordSet::addNew()
{
    if (!isUpdatable())
        notUpdatable();
    finishPendingEdit();
    m_posBeforeAdd = m_pos;
    m_onDeleted = false;
    // The new record starts with all fields null and none dirty, so update() writes only the
    // fields that were set.
    m_buffer = QVariantList(fieldCount());
    m_dirty.assign(static_cast<size_t>(fieldCount()), false);
    m_editMode = EditMode::Add;
}

QVariant RecordSet::storageValue(int fieldIndex) const
{
    const SourceField& f = m_fields[fieldIndex];
    // Converts the buffered value by the column kind the keyed source recorded for that table
    // column.
    return toStorageValue(m_buffer[fieldIndex], m_tableKinds.value(f.tableColumn.toUpper()), f.tableColumn);
}

qint64 RecordSet::keyOfPosition(qsizetype index) const
{
    // Only a keyed source has row keys; a materialized one is refused here.
    if (!m_rows->hasKeys())
        notUpdatable();
    return m_rows->key(index);
}

QStringList RecordSet::editedFields() const
{
    QStringList names;
    for (std::size_t i = 0; i < m_dirty.size(); ++i)
        if (m_dirty[i])
            names.append(fieldName(static_cast<int>(i)));
    return names;
}

void RecordSet::update()
{
    if (m_editMode == EditMode::None)
        return;
    // The write check runs only for edits and before anything is written; it can stop the save by
    // throwing.
    if (m_editMode == EditMode::Edit && m_writeCheck)
        m_writeCheck();
    QStringList columns;
    QVariantList values;
    for (int i = 0; i < fieldCount(); ++i) {
        if (!m_dirty[static_cast<size_t>(i)])
            continue;
        columns.append(m_fields[i].tableColumn);
        values.append(storageValue(i));
    }
    if (m_editMode == EditMode::Edit) {
        writeEdit(columns, values);
        // Dropping the cached values makes the next read fetch the saved row.
        m_rows->forgetValues();
    } else {
        // The new row joins the end of the selection, as a static cursor shows it.
        m_rows->appendKey(m_writer->insert(columns, values));
        m_pos = count() - 1;
    }
    // State is cleared only after the write succeeds; a throw from writeEdit or insert leaves the
    // edit and buffer in place.
    m_editMode = EditMode::None;
    m_buffer.clear();
    m_dirty.clear();
}

// A draft's save stamp (who saved it last, and when) tells whether another clerk saved it since this edit
// began: then this save is refused, naming them, and the edit stays as it is. The stamp now on file
// becomes the edit's own, so saving again, after a look, keeps this clerk's changes.
void RecordSet::writeEdit(const QStringList& columns, const QVariantList& values)
{
    const qint64 key = keyOfPosition(m_pos);
    QStringList stamp;
    QVariantList expected;
    for (const char* name : {"ModifiedBy", "DateModified"}) {
        const int i = fieldIndex(QString::fromLatin1(name));
        if (i < 0 || m_fields[i].tableColumn.isEmpty())
            continue;
        stamp.append(m_fields[i].tableColumn);
        expected.append(toStorageValue(m_editStart.value(i), m_tableKinds.value(m_fields[i].tableColumn.toUpper()),
                                       m_fields[i].tableColumn));
    }
    // Unless both stamp fields are in the selection, the update is unconditional.
    if (stamp.size() < 2) {
        m_writer->update(key, columns, values);
        return;
    }
    // updateIfUnchanged writes only while the stamp columns still hold the values the edit began
    // with; a count above zero means the row was saved. With no dirty columns nothing can be lost,
    // so a zero count is accepted.
    if (m_writer->updateIfUnchanged(key, columns, values, stamp, expected) > 0 || columns.isEmpty())
        return;
    // Otherwise someone saved since; the stamp now on file is read to name them.
    Statement now(m_db, QStringLiteral("SELECT %1, %2 FROM %3 WHERE rowid = ?")
                            .arg(SqlToken::quoted(stamp[0]), SqlToken::quoted(stamp[1]), SqlToken::quoted(m_table)));
    now.bind(1, key);
    if (!now.step())
        return; // gone meanwhile: nothing is left to overwrite
    const QVariant by = now.value(0);
    const QDateTime at = now.value(1).toDateTime();
    // Adopting the stamp on file lets a second update() succeed unless yet another save comes in
    // between; m_editMode is untouched, so the edit stays open.
    m_editStart[fieldIndex(QStringLiteral("ModifiedBy"))] = by;
    m_editStart[fieldIndex(QStringLiteral("DateModified"))] = now.value(1);
    QString who = by.toString();
    {
        // The saver is shown by user name when Users has one, else by the raw ID, else by a
        // generic phrase.
        Statement name(m_db, QStringLiteral("SELECT UserName FROM Users WHERE UserID = ?"));
        name.bind(1, by);
        if (name.step() && !name.value(0).toString().isEmpty())
            who = name.value(0).toString();
    }
    if (who.isEmpty())
        who = QStringLiteral("Another user");
    throw DbError(dberr::WriteConflict,
                  QStringLiteral("%1 saved this draft at %2, after you began changing it. Your changes are still on "
                                 "screen: check them against theirs, then save again to keep yours.")
                      .arg(who, at.isValid() ? us::generalDate(at) : QStringLiteral("a moment ago")));
}

void RecordSet::cancelUpdate()
{
    // Cancelling an add returns to the row that was current before; cancelling an edit leaves the
    // position.
    if (m_editMode == EditMode::Add)
        m_pos = m_posBeforeAdd;
    m_editMode = EditMode::None;
    m_buffer.clear();
    m_dirty.clear();
}

void RecordSet::deleteCurrent()
{
    // Deleting an unsaved new record only discards it.
    if (m_editMode == EditMode::Add) {
        cancelUpdate();
        return;
    }
    if (!isUpdatable())
        notUpdatable();
    requireCurrent();
    // A pending edit of this row is discarded, not saved, before the delete.
    cancelUpdate();
    m_writer->remove(keyOfPosition(m_pos));
    // Later rows shift up by one, which moveNext and find rely on.
    m_rows->removeAt(m_pos);
    // The deleted row stays current until the next move.
    m_onDeleted = true;
}

void RecordSet::requery()
{
    finishPendingEdit();
    m_onDeleted = false;
    // Reloading reruns the source, so rows added or deleted elsewhere show; the position returns
    // to the first row.
    m_rows->reload();
    m_pos = count() > 0 ? 0 : -1;
}

QVariant RecordSet::bookmark() const
{
    requireCurrent();
    // Keyed sets bookmark by row key, which survives deletes and reloads; materialized sets
    // bookmark by position.
    if (m_rows->hasKeys())
        return QVariant::fromValue(m_rows->key(m_pos));
    return QVariant::fromValue(static_cast<qint64>(m_pos));
}

void RecordSet::setBookmark(const QVariant& bookmark)
{
    finishPendingEdit();
    const qint64 wanted = bookmark.toLongLong();
    if (m_rows->hasKeys()) {
        const auto at = m_rows->positionOfKey(wanted);
        if (!at)
            noCurrentRecord();
        m_pos = *at;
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
    // The search starts at the current row, or the next one when skipCurrent; from bof it starts
    // at row 0. After a delete the row at m_pos is already the next one, so the skip is undone:
    // deleting at 2 and searching with skip starts at 2, not 3.
    qsizetype start = std::max<qsizetype>(m_pos, 0) + (skipCurrent ? 1 : 0);
    if (m_onDeleted && skipCurrent)
        --start;
    m_onDeleted = false;
    const auto at = m_rows->find(index, wanted, start);
    // A miss leaves the cursor at eof.
    m_pos = at ? *at : count();
    return at.has_value();
}

} // namespace vellora
