#pragma once

#include "data/engine.h"

#include <atomic>
#include <libpq-fe.h>
#include <mutex>
#include <QByteArray>
#include <QHash>
#include <QSet>
#include <thread>
#include <vector>

namespace vellora {

class DbError;

// The engine on a PostgreSQL server's database, over one libpq connection that the window's thread and a
// job's share one call at a time. It reads the program's engine SQL (the SQLite form the dialect gives)
// and makes of it what the server reads: "?" parameters become $1.., names take the case the schema
// spells them in, and every table's `rowid` column stands for the row number the program keys rows by.
// A failed statement inside a transaction rolls back only itself, as on the embedded engine.
class PgEngine final : public Engine {
public:
    // Connects to the address (a URL or a keyword string); throws DbError when the server cannot be
    // reached or refuses.
    static std::unique_ptr<PgEngine> connect(const QString& address, OpenMode mode);
    ~PgEngine() override;
    PgEngine(const PgEngine&) = delete;
    PgEngine& operator=(const PgEngine&) = delete;

    void close() override;
    void setHooks(Hooks hooks) override;
    void registerProgramFunctions() override;
    std::unique_ptr<EngineStatement> prepare(QByteArrayView utf8, StatementOrigin origin,
                                             qsizetype* consumed = nullptr) override;
    void runScript(const QByteArray& utf8) override;
    bool runsWholeScripts() const override { return true; }
    // Moved by the schema changes this client makes; another client's, which come only with a new version
    // of the program and its migration, are read at the next connection.
    qint64 schemaGeneration() override { return m_schemaGeneration; }
    bool prefixRangesHelp() const override { return false; }
    void bulkWrite(bool on) override;
    void lockUntilCommit(qint64 key) override;
    void continueNumbering(const QString& table) override;
    SessionLock takeSessionLock(qint64 key) override;
    void releaseSessionLock(qint64 key) override;
    void begin() override;
    void commit() override;
    void rollback() override;
    void savepoint(const QByteArray& name) override;
    void releaseSavepoint(const QByteArray& name) override;
    void rollbackToSavepoint(const QByteArray& name) override;
    bool inTransaction() const override;
    qint64 lastInsertRowId() const override;
    void setLastInsertRowId(qint64 rowid) override;
    qint64 changes() const override;
    void backupTo(const QString& destination, const QString& context) override;
    QStringList integrityCheck(const QString& context) override;
    QList<CatalogObject> objects() override;
    QList<CatalogColumn> columns(const QString& table) override;

    // What a column of a table is declared as, in the words the program's column kinds read ("MONEY",
    // "YESNO", "DATETIME", "TEXT", ...); empty when unknown.
    QByteArray declaredType(unsigned tableOid, int column);

    // The server's stored form (SCRAM) of a login's password, made here from the password.
    QString passwordVerifier(const QByteArray& login, const QByteArray& password);

    // For the engine's statements.
    struct Parameters {
        std::vector<QByteArray> values;
        std::vector<bool> nulls;
        std::vector<unsigned> types;
        std::vector<int> formats;
        // One value more, in text form, of the given type (0: as the statement has it).
        void add(QByteArray value, unsigned type = 0)
        {
            values.push_back(std::move(value));
            nulls.push_back(false);
            types.push_back(type);
            formats.push_back(0);
        }
    };
    // Runs one statement to its end, stopping it when the hooks ask; throws DbError. A confined statement
    // (the operator's) reads as the role that may read the drafts only, read-only, within the time limit.
    PGresult* run(const QByteArray& sql, const Parameters& parameters, bool confined = false);
    // Describes a statement without running it: its columns, or throws DbError.
    PGresult* describe(const QByteArray& sql, int parameterCount, bool confined = false);
    void reportRows(RowOperation op, QByteArrayView table, const PGresult* result, int column);
    void setChanges(qint64 changes) { m_changes = changes; }
    std::recursive_mutex& lock() { return m_mutex; }

private:
    PgEngine(PGconn* conn, QString address);
    // Hears the drafts other clients commit on the listening connection, until the engine closes.
    void watch(PGconn* listener);
    PGresult* execute(const QByteArray& sql, const Parameters* parameters, bool describeOnly, int parameterCount);
    PGresult* executeAlone(const QByteArray& sql, const Parameters* parameters, bool describeOnly, int parameterCount,
                           bool confined);
    PGresult* wait(const QByteArray& sql);
    PGresult* awaitResult();
    // Runs a statement of the engine's own with whole-number parameters and gives its first value.
    QByteArray valueOf(const QByteArray& sql, std::initializer_list<qint64> numbers);
    void command(const QByteArray& sql);
    void loadNames();
    QString canonicalName(const QString& name);

    friend class PgStatement;
    PGconn* m_conn = nullptr;
    QString m_address;
    int m_backend = 0; // the server process of m_conn: its own notices are not another client's
    std::thread m_watcher;
    std::atomic<bool> m_stopWatching{false};
    mutable std::recursive_mutex m_mutex;
    Hooks m_hooks;
    qint64 m_lastInsertRowId = 0;
    qint64 m_changes = 0;
    bool m_namesLoaded = false;
    std::atomic<qint64> m_schemaGeneration{0};
    QHash<QString, QString> m_names;            // upper case -> as the schema spells it
    QHash<quint64, QByteArray> m_declaredTypes; // table oid << 16 | column -> the program's type word
    QHash<QString, QString> m_rowKeys;          // upper-case table name -> its row number's column
    QSet<QString> m_tables;                     // upper-case names of the tables and views
    QByteArray m_conditionRole;                 // the role an operator's statement reads as (DbInfo)
};

// The DbError of a failed result (or of the connection when there is none).
DbError pgError(PGconn* conn, const PGresult* result, const QString& context = {});

} // namespace vellora
