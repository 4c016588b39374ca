#pragma once

#include "data/columnkind.h"
#include "data/database.h"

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
// pages when they are needed. Other queries (joins, totals, stored queries) are read whole and are
// read-only. Positions count from 1; a pending edit is written when the cursor moves, as bound
// fields expect.
class RecordSet {
public:
    enum class EditMode { None, Edit, Add };

    // Position values reported when there is no current record.
    static constexpr int PosUnknown = -1;
    static constexpr int PosBOF = -2;
    static constexpr int PosEOF = -3;

    RecordSet(const Connection& connection, const QString& source, CursorType cursor = CursorType::Static,
              LockType lock = LockType::Optimistic);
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
    void addNew();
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

private:
    struct Field {
        QString name;
        ColumnKindInfo kind;
        QString tableColumn; // the column it writes to; empty when it cannot be changed
    };

    qsizetype count() const { return m_paged ? static_cast<qsizetype>(m_keys.size()) : m_rows.size(); }
    void open();
    bool tryOpenPaged();
    void loadKeys();
    void openMaterialized();
    const QVariantList& row(qsizetype index) const;
    void invalidateRows() const;
    void requireCurrent() const;
    void finishPendingEdit();
    void writeEdit();
    void writeAdd();
    QVariant storageValue(int fieldIndex) const;
    qint64 keyOfPosition(qsizetype index) const;

    DatabasePtr m_db;
    QString m_source;
    QString m_table;
    LockType m_lock;

    QList<Field> m_fields;
    QHash<QString, int> m_fieldByName;           // upper-case name -> index
    QHash<QString, ColumnKindInfo> m_tableKinds; // upper-case column -> kind

    // Paged mode: the keys in order, and a statement that reads one row by key.
    bool m_paged = false;
    QString m_keySql;
    std::vector<qint64> m_keys;
    std::unique_ptr<Statement> m_rowStatement;
    mutable QHash<qsizetype, QList<QVariantList>> m_pages;

    // Materialized mode: every row in memory.
    QList<QVariantList> m_rows;
    QString m_engineSql;

    qsizetype m_pos = -1; // -1 before the first row, count() past the last
    bool m_onDeleted = false;
    EditMode m_editMode = EditMode::None;
    QVariantList m_buffer;
    std::vector<bool> m_dirty;
    qsizetype m_posBeforeAdd = -1;
};

} // namespace vellora
