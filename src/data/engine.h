#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <utility>

namespace vellora {

class DbError;

// Who wrote a statement. The program's own statements may do anything; a statement built around a
// condition the operator typed may only read the drafts, and only for a limited time.
enum class StatementOrigin { Program, Operator };

// What a value in a result row holds.
enum class ValueType { Null, Integer, Double, Text, Blob };

enum class OpenMode {
    ReadWrite, // an existing file
    Create,    // read-write, created when missing
    ReadOnly,
};

enum class RowOperation { Insert, Update, Delete };

enum class StepResult { Row, Done, Failed };

// A lock the engine holds for a connected handle and releases by itself when the handle's process or
// connection ends.
enum class SessionLock {
    Unsupported,  // the engine keeps no such locks
    Taken,        // taken now, for this handle
    AlreadyOurs,  // this handle held it already
    HeldElsewhere // another handle holds it
};

// A table or view of the database, and its columns, as the engine declares them.
struct CatalogObject {
    QString name;
    bool view = false;
};
struct CatalogColumn {
    QString name;
    QString declaredType; // in the program's words ("TEXT(50)", "MONEY", "YESNO", "DATETIME", ...)
    bool primaryKey = false;
};

// One compiled statement of an engine. Binding and reading are plain engine calls; stepping, resetting
// and destroying may run engine code that calls back into the session, so the session does those.
// Failures throw DbError with the numbers of dberror.h.
class EngineStatement {
public:
    virtual ~EngineStatement() = default;

    virtual int parameterCount() const = 0;
    // Indexes from 1.
    virtual void bindNull(int index) = 0;
    virtual void bindInt64(int index, qint64 value) = 0;
    virtual void bindDouble(int index, double value) = 0;
    // Unless copied, the bytes must stay as they are until the statement is reset.
    virtual void bindText(int index, QByteArrayView utf8, bool copy = true) = 0;
    virtual void bindBlob(int index, QByteArrayView bytes) = 0;
    // An amount, given in whole ten-thousandths, in the form the engine keeps amounts: dollars, as every
    // tool reads them (bindDollars); an engine with a decimal type binds it as one.
    virtual void bindAmount(int index, qint64 tenThousandths) { bindDollars(index, tenThousandths); }
    // An amount where the statement reads amounts in dollars (the program's own SQL, whose amount columns
    // read through vl_dollars and write through vl_units): the same value in dollars.
    virtual void bindDollars(int index, qint64 tenThousandths);
    virtual void clearBindings() = 0;

    virtual StepResult step() = 0;
    // The error of the last step that failed.
    virtual DbError stepError() const = 0;
    virtual void reset() = 0;
    // Whether it has begun and not yet run to its end or been reset.
    virtual bool isBusy() const = 0;
    virtual bool isReadOnly() const = 0;

    // Columns count from 0. Views stay valid until the next step, reset or read of another kind.
    virtual int columnCount() const = 0;
    virtual QByteArrayView columnName(int i) const = 0;
    virtual QByteArrayView declaredType(int i) const = 0; // empty for an expression
    virtual ValueType valueType(int i) const = 0;
    virtual qint64 int64(int i) const = 0;
    virtual double real(int i) const = 0;
    virtual QByteArrayView text(int i) const = 0; // UTF-8, not copied
    virtual QByteArrayView blob(int i) const = 0;
    // The whole ten-thousandths of an amount column's value as the engine keeps it: by default a whole
    // number is dollars, a double dollars read as Money::fromDouble reads them, a text its decimal. Nothing
    // for Null or a text that is no number; MoneyRangeError beyond the range.
    virtual std::optional<qint64> amountUnits(int i) const;
    // Holds the engine's lock over a run of reads of the current row, which then cost one lock instead
    // of one each. Nothing may step, reset or prepare in between.
    virtual void holdForReads() const = 0;
    virtual void releaseAfterReads() const = 0;
};

// What the session needs of a database engine on one file. One handle is used from more than one
// thread (the window's and a job's), so an implementation must be safe for that; the session still
// makes every call that can run statement code one at a time, which keeps the callbacks below in order.
class Engine {
public:
    // Called back on the thread whose statement causes them.
    struct Hooks {
        // A row of a table of the main file was written.
        std::function<void(RowOperation, QByteArrayView table, qint64 rowid)> rowChanged;
        // The engine rolled back a whole transaction (asked to, or by itself after a failure).
        std::function<void()> rolledBack;
        // Asked now and then while a statement runs; true stops it with a Cancelled error.
        std::function<bool()> stopRequested;
        // Drafts (rows of Checks) that one statement of another client of the same database wrote and
        // committed; called on a thread of the engine's own, by an engine that hears of them.
        std::function<void(RowOperation, const std::vector<qint64>& rowids)> changedElsewhere;
        // Another program committed a change to the file, which rows the engine cannot tell; called on a
        // thread of the engine's own.
        std::function<void()> fileChangedElsewhere;
    };

    // The engine of the location: a server's database for a server address (see address::isServer),
    // else the embedded engine on the file. Throws DbError (FileNotFound when there is nothing to open).
    static std::unique_ptr<Engine> open(const QString& path, OpenMode mode);

    virtual ~Engine() = default;
    // Closes the file; statements still open are finished when they are destroyed. Idempotent.
    virtual void close() = 0;

    virtual void setHooks(Hooks hooks) = 0;
    // The dialect's functions (vl_left, vl_datetext, LIKE over every alphabet, ...) and the NOCASE
    // collation of the program. Long ones ask stopRequested of the hooks.
    virtual void registerProgramFunctions() = 0;

    // Compiles the first statement of the text; *consumed tells how many bytes it took. Null when the
    // text holds only blanks and comments. An operator's statement is compiled under rules that let it
    // read the Checks table and call the functions a condition has use for, and nothing else.
    virtual std::unique_ptr<EngineStatement> prepare(QByteArrayView utf8, StatementOrigin origin,
                                                     qsizetype* consumed = nullptr) = 0;
    // Runs statements as they stand, with no result rows.
    virtual void runScript(const QByteArray& utf8) = 0;
    // The tables and views of the database, and the columns of one (none when it has no such object).
    virtual QList<CatalogObject> objects() = 0;
    virtual QList<CatalogColumn> columns(const QString& table) = 0;

    // What a bulk write may take away from a table and build again after it (see DeferredSchema): its
    // plain indexes, and a trigger by name, each with the statement that makes it again. An engine that
    // gives none keeps them through the write.
    virtual QList<std::pair<QString, QString>> plainIndexes(const QString&) { return {}; }
    virtual QString triggerDefinition(const QString& /*name*/, const QString& /*table*/) { return {}; }
    // A long bulk write begins (true) or has ended (false): the engine may size its caches for it.
    virtual void bulkWrite(bool) {}

    // One write at a time past this point, until the transaction ends: for reading the largest number in
    // use and adding the next one. An engine whose transactions take its write lock at once has it already.
    virtual void lockUntilCommit(qint64 /*key*/) {}
    // A session lock by number (see SessionLock), and its release.
    virtual SessionLock takeSessionLock(qint64) { return SessionLock::Unsupported; }
    virtual void releaseSessionLock(qint64) {}

    // After rows were copied in with their numbers: the table's own numbering goes on past them.
    virtual void continueNumbering(const QString& /*table*/) {}

    // A number that moves whenever the schema may have changed, cheap to ask: what is worked out from the
    // catalog is kept until it moves.
    virtual qint64 schemaGeneration() = 0;
    // Whether a prefix LIKE gains from a range in the program's case-blind order (an index on the embedded
    // engine's NOCASE). A server orders text by its own collation, which such a range need not follow.
    virtual bool prefixRangesHelp() const { return true; }

    // Whether a script goes to runScript whole rather than statement by statement through prepare: a
    // server's function bodies hold semicolons that only it can read.
    virtual bool runsWholeScripts() const { return false; }

    virtual void begin() = 0; // takes the write lock at once
    virtual void commit() = 0;
    virtual void rollback() = 0;
    virtual void savepoint(const QByteArray& name) = 0;
    virtual void releaseSavepoint(const QByteArray& name) = 0;
    virtual void rollbackToSavepoint(const QByteArray& name) = 0;
    virtual bool inTransaction() const = 0;

    virtual qint64 lastInsertRowId() const = 0;
    virtual void setLastInsertRowId(qint64 rowid) = 0;
    // Rows changed by the last write that completed.
    virtual qint64 changes() const = 0;

    // A consistent copy of the whole file into the existing file at destination, taken a few pages at a
    // time so writers elsewhere wait only briefly. Errors name `context`.
    virtual void backupTo(const QString& destination, const QString& context) = 0;
    // The engine's own consistency check: "ok" alone when the file is sound.
    virtual QStringList integrityCheck(const QString& context) = 0;
};

} // namespace vellora
