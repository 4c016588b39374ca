#pragma once

#include "data/engine.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <QSet>
#include <sqlite3.h>
#include <thread>

namespace vellora {

// The engine on SQLite. The handle is opened in its serialized mode, so the window's thread and a job's
// may both use it.
class SqliteEngine final : public Engine {
public:
    // Opens the file; throws DbError (FileNotFound when there is no file to open).
    static std::unique_ptr<SqliteEngine> open(const QString& path, OpenMode mode);
    SqliteEngine(sqlite3* db, QString path);
    ~SqliteEngine() override;
    SqliteEngine(const SqliteEngine&) = delete;
    SqliteEngine& operator=(const SqliteEngine&) = delete;

    void close() override;
    void setHooks(Hooks hooks) override;
    void registerProgramFunctions() override;
    std::unique_ptr<EngineStatement> prepare(QByteArrayView utf8, StatementOrigin origin,
                                             qsizetype* consumed = nullptr) override;
    void runScript(const QByteArray& utf8) override;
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
    QList<std::pair<QString, QString>> plainIndexes(const QString& table) override;
    QString triggerDefinition(const QString& name, const QString& table) override;
    void bulkWrite(bool on) override;
    // An account's sign-in lock: a byte of the file beside the database named like it with "-signin",
    // locked through this handle's own open of it (an open-file-description lock), so that the system
    // frees it when the handle is closed or its process ends, however it ends.
    SessionLock takeSessionLock(qint64 key) override;
    void releaseSessionLock(qint64 key) override;

    // The handle itself, for code that must reach below the interface (tests standing for another
    // process).
    qint64 schemaGeneration() override;
    sqlite3* nativeHandle() const { return m_db; }

private:
    static int authorize(void* self, int action, const char* arg1, const char* arg2, const char* database,
                         const char* trigger);

    qint64 pragmaValue(const char* name);
    // Looks at the file's change counter now and then; a change another program committed is told.
    void watchOtherPrograms(sqlite3_stmt* st, qint64 seen);
    qint64 dataVersion(sqlite3_stmt* st);
    void stopWatching();

    sqlite3* m_db = nullptr;
    QString m_path;
    bool m_watchable = false; // a file in use (not one being built, nor one only read)
    std::thread m_watcher;
    std::mutex m_watchMutex;
    std::condition_variable m_watchWake;
    bool m_stopWatching = false;
    // The file's own cache settings, put back when a bulk write ends.
    qint64 m_cacheSize = 0;
    qint64 m_tempStore = 0;
    Hooks m_hooks;
    // The sign-in locks this handle holds, on its own open of the lock file (-1 until the first is taken).
    std::mutex m_sessionLockMutex;
    int m_sessionLockFile = -1;
    QSet<qint64> m_sessionLocks;
    // The thread compiling an operator's statement now: the authorizer judges only its statements by
    // the operator's rules.
    std::atomic<std::thread::id> m_operatorPreparer{};
};

// Throws the DbError that matches an engine result code.
[[noreturn]] void throwSqliteError(sqlite3* db, int rc, const QString& context = {}, const QString& engineMessage = {});
// The same error as a value, to throw later.
DbError sqliteError(sqlite3* db, int rc, const QString& context = {}, const QString& engineMessage = {});

namespace sqlitefunctions {
// Registers the program's functions and its NOCASE collation; LIKE asks *stopRequested now and then.
void registerAll(sqlite3* db, const std::function<bool()>* stopRequested);
// The rules of an operator's statement, as an authorizer's answer.
int authorizeOperator(int action, const char* arg1, const char* arg2, const char* database);
} // namespace sqlitefunctions

} // namespace vellora
