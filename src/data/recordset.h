#pragma once

#include "data/columnkind.h"
#include "data/database.h"
#include "data/rowsource.h"
#include "data/rowwriter.h"

#include <functional>
#include <memory>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <vector>

namespace vellora {

class Connection;
class Statement;

enum class CursorType { ForwardOnly, Static };
enum class LockType { ReadOnly, Optimistic, BatchOptimistic };

// A static, client-side cursor over one query, a table or a stored query. It stays light on large
// tables: for a plain select over one table it holds only the row keys in order and reads row values in
// pages when they are needed (KeyedRowSource). Other queries (joins, totals, stored queries) are read
// in their order as far as they are needed and are read-only (MaterializedRowSource). A record source
// is a query: anything else is refused before it runs. A source built around the operator's condition
// (StatementOrigin::Operator) may read only the drafts, in every statement made of it. Positions count from 1;
// a pending edit is written when the cursor moves, as bound fields expect.
class RecordSet {
public:
    enum class EditMode { None, Edit, Add };

    // Position values reported when there is no current record.
    static constexpr int PosUnknown = -1;
    static constexpr int PosBOF = -2;
    static constexpr int PosEOF = -3;

    RecordSet(const Connection& connection, const QString& source, CursorType cursor = CursorType::Static,
              LockType lock = LockType::Optimistic, StatementOrigin origin = StatementOrigin::Program);
    ~RecordSet();
    RecordSet(const RecordSet&) = delete;
    RecordSet& operator=(const RecordSet&) = delete;

    const QString& source() const { return m_source; }
    // The table that changes go to; empty when the record set is read-only.
    const QString& table() const { return m_table; }
    bool isUpdatable() const { return !m_table.isEmpty() && m_lock != LockType::ReadOnly; }

    // Position
    int recordCount() const { return static_cast<int>(count()); }
    bool isEmpty() const { return count() == 0; }
    bool bof() const;
    bool eof() const;
    int absolutePosition() const;
    void setAbsolutePosition(int position);
    void moveFirst();
    void moveLast();
    void moveNext();
    void movePrevious();

    // Fields
    int fieldCount() const { return static_cast<int>(m_fields.size()); }
    QString fieldName(int index) const { return m_fields.value(index).name; }
    ColumnKindInfo fieldKind(int index) const { return m_fields.value(index).kind; }
    int fieldIndex(const QString& name) const; // -1 when there is none
    QVariant value(const QString& name) const;
    QVariant value(int index) const;
    void setValue(const QString& name, const QVariant& value);
    void setValue(int index, const QVariant& value);
    // Any row's value, for views of the whole selection; row counts from 0.
    QVariant valueAt(int row, int index) const;

    // Changes
    EditMode editMode() const { return m_editMode; }
    // Run before a changed row is written (update(), which every move makes first when an edit is
    // pending); when it throws, nothing is written and the edit stays pending for the caller to drop.
    void setWriteCheck(std::function<void()> check) { m_writeCheck = std::move(check); }
    void addNew();
    // The names of the fields set since the row's edit began, in field order.
    QStringList editedFields() const;
    void update();
    void cancelUpdate();
    void deleteCurrent();
    void requery();

    // Bookmarks stay valid across moves and re-queries while the row exists.
    QVariant bookmark() const;
    void setBookmark(const QVariant& bookmark);
    // Moves to the first row from the current one on (the current included unless skipCurrent) whose
    // field equals the value (text without regard to case). Stands past the last row when none does.
    bool find(const QString& field, const QVariant& value, bool skipCurrent = false);

    // How many rows' values have been read from the database so far: views use it to show they read
    // only what is on screen.
    qsizetype rowsRead() const;

private:
    qsizetype count() const;
    void open();
    QVariantList row(qsizetype index) const;
    void requireCurrent() const;
    void finishPendingEdit();
    QVariant storageValue(int fieldIndex) const;
    qint64 keyOfPosition(qsizetype index) const;

    DatabasePtr m_db;
    QString m_source;
    QString m_table;
    LockType m_lock;
    StatementOrigin m_origin;

    std::unique_ptr<RowSource> m_rows;
    std::unique_ptr<RowWriter> m_writer;
    QList<SourceField> m_fields;
    QHash<QString, int> m_fieldByName;           // upper-case name -> index
    QHash<QString, ColumnKindInfo> m_tableKinds; // upper-case column -> kind

    qsizetype m_pos = -1; // -1 before the first row, count() past the last
    bool m_onDeleted = false;
    EditMode m_editMode = EditMode::None;
    void writeEdit(const QStringList& columns, const QVariantList& values);
    QVariantList m_buffer;
    QVariantList m_editStart; // the row as it was when its edit began: what another user's save would change
    std::vector<bool> m_dirty;
    qsizetype m_posBeforeAdd = -1;
    std::function<void()> m_writeCheck;
};

} // namespace vellora
