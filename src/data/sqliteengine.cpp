#include "data/sqliteengine.h"

#include "data/dberror.h"
#include "data/session.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <QFile>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vellora {

namespace {

constexpr int kMaxValueBytes = Session::kMaxValueBytes;
constexpr int kProgressInterval = 1000; // engine steps between stop checks
// The largest value an operator's statement may read or build: far past any draft's, and small enough that
// one function call over such values ends well within a time limit.
constexpr int kOperatorValueBytes = 1024 * 1024;
// The longest LIKE or GLOB pattern of an operator's statement: the engine's GLOB tries a pattern at every
// place of a value without asking to stop.
constexpr int kOperatorPatternBytes = 256;

// Holds the handle's own lock, so that an error message read after a call is that call's, whatever the
// other thread does meanwhile.
class HandleLock {
public:
    explicit HandleLock(sqlite3* db) : m_mutex(sqlite3_db_mutex(db)) { sqlite3_mutex_enter(m_mutex); }
    ~HandleLock() { sqlite3_mutex_leave(m_mutex); }
    HandleLock(const HandleLock&) = delete;
    HandleLock& operator=(const HandleLock&) = delete;

private:
    sqlite3_mutex* m_mutex;
};

QByteArrayView view(const void* data, int bytes)
{
    return data != nullptr ? QByteArrayView(static_cast<const char*>(data), bytes) : QByteArrayView();
}

class SqliteStatement final : public EngineStatement {
public:
    SqliteStatement(sqlite3* db, sqlite3_stmt* stmt, bool operatorStatement)
        : m_db(db), m_stmt(stmt), m_operator(operatorStatement)
    {
    }
    ~SqliteStatement() override { sqlite3_finalize(m_stmt); }
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    int parameterCount() const override { return sqlite3_bind_parameter_count(m_stmt); }
    void bindNull(int index) override { check(sqlite3_bind_null(m_stmt, index)); }
    void bindInt64(int index, qint64 value) override { check(sqlite3_bind_int64(m_stmt, index, value)); }
    void bindDouble(int index, double value) override { check(sqlite3_bind_double(m_stmt, index, value)); }
    void bindText(int index, QByteArrayView utf8, bool copy) override
    {
        check(sqlite3_bind_text(m_stmt, index, utf8.isNull() ? "" : utf8.data(), static_cast<int>(utf8.size()),
                                copy ? SQLITE_TRANSIENT : SQLITE_STATIC));
    }
    void bindBlob(int index, QByteArrayView bytes) override
    {
        check(sqlite3_bind_blob(m_stmt, index, bytes.isNull() ? "" : bytes.data(), static_cast<int>(bytes.size()),
                                SQLITE_TRANSIENT));
    }
    void clearBindings() override { sqlite3_clear_bindings(m_stmt); }

    StepResult step() override
    {
        const HandleLock lock(m_db);
        // The operator's statement builds no value past its own bound, and only while it steps: the
        // program's statements on the same handle keep theirs.
        const int bound = m_operator ? sqlite3_limit(m_db, SQLITE_LIMIT_LENGTH, kOperatorValueBytes) : 0;
        const int patterns =
            m_operator ? sqlite3_limit(m_db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, kOperatorPatternBytes) : 0;
        const int rc = sqlite3_step(m_stmt);
        if (m_operator) {
            sqlite3_limit(m_db, SQLITE_LIMIT_LENGTH, bound);
            sqlite3_limit(m_db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, patterns);
        }
        if (rc == SQLITE_ROW)
            return StepResult::Row;
        if (rc == SQLITE_DONE)
            return StepResult::Done;
        m_error = m_operator && (rc & 0xff) == SQLITE_TOOBIG
                      ? DbError(dberr::General, QStringLiteral("The condition would make a value larger than %1 MB.")
                                                    .arg(kOperatorValueBytes / (1024 * 1024)))
                      : sqliteError(m_db, rc);
        sqlite3_reset(m_stmt);
        return StepResult::Failed;
    }
    DbError stepError() const override
    {
        return m_error ? *m_error : DbError(dberr::General, QStringLiteral("The statement has not failed."));
    }
    void reset() override { sqlite3_reset(m_stmt); }
    bool isBusy() const override { return sqlite3_stmt_busy(m_stmt) != 0; }
    bool isReadOnly() const override { return sqlite3_stmt_readonly(m_stmt) != 0; }

    int columnCount() const override { return sqlite3_column_count(m_stmt); }
    QByteArrayView columnName(int i) const override
    {
        const char* name = sqlite3_column_name(m_stmt, i);
        return name != nullptr ? QByteArrayView(name, qstrlen(name)) : QByteArrayView();
    }
    QByteArrayView declaredType(int i) const override
    {
        const char* type = sqlite3_column_decltype(m_stmt, i);
        return type != nullptr ? QByteArrayView(type, qstrlen(type)) : QByteArrayView();
    }
    ValueType valueType(int i) const override
    {
        switch (sqlite3_column_type(m_stmt, i)) {
        case SQLITE_INTEGER:
            return ValueType::Integer;
        case SQLITE_FLOAT:
            return ValueType::Double;
        case SQLITE_TEXT:
            return ValueType::Text;
        case SQLITE_BLOB:
            return ValueType::Blob;
        default:
            return ValueType::Null;
        }
    }
    qint64 int64(int i) const override { return sqlite3_column_int64(m_stmt, i); }
    double real(int i) const override { return sqlite3_column_double(m_stmt, i); }
    QByteArrayView text(int i) const override
    {
        // The text first, then its length, as the engine converts a number to text on the first call.
        const unsigned char* t = sqlite3_column_text(m_stmt, i);
        return view(t, sqlite3_column_bytes(m_stmt, i));
    }
    QByteArrayView blob(int i) const override
    {
        const void* b = sqlite3_column_blob(m_stmt, i);
        return view(b, sqlite3_column_bytes(m_stmt, i));
    }
    // The handle's lock is recursive: each read inside takes it again at little cost.
    void holdForReads() const override { sqlite3_mutex_enter(sqlite3_db_mutex(m_db)); }
    void releaseAfterReads() const override { sqlite3_mutex_leave(sqlite3_db_mutex(m_db)); }

private:
    void check(int rc) const
    {
        if (rc != SQLITE_OK)
            throwSqliteError(m_db, rc);
    }

    sqlite3* m_db;
    sqlite3_stmt* m_stmt;
    bool m_operator = false;
    std::optional<DbError> m_error;
};

// Closes an engine handle of our own at the end of a scope.
struct Handle {
    sqlite3* db = nullptr;
    ~Handle() { sqlite3_close_v2(db); }
};

} // namespace

std::unique_ptr<SqliteEngine> SqliteEngine::open(const QString& path, OpenMode mode)
{
    // One handle serves the window's thread and a job's: the engine guards it with its own lock.
    int flags = SQLITE_OPEN_FULLMUTEX;
    switch (mode) {
    case OpenMode::ReadWrite:
        flags |= SQLITE_OPEN_READWRITE;
        break;
    case OpenMode::Create:
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        break;
    case OpenMode::ReadOnly:
        flags |= SQLITE_OPEN_READONLY;
        break;
    }
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, flags, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close_v2(raw);
        if (rc == SQLITE_CANTOPEN)
            throw DbError(dberr::FileNotFound, QStringLiteral("Could not open the database file '%1'.").arg(path));
        throwSqliteError(nullptr, rc, path);
    }
    auto engine = std::make_unique<SqliteEngine>(raw, path);
    engine->m_watchable = mode == OpenMode::ReadWrite;
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, 5000);
    // "name" is a column, never text: a misspelt column fails instead of comparing a constant.
    sqlite3_db_config(raw, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(raw, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    sqlite3_limit(raw, SQLITE_LIMIT_LENGTH, kMaxValueBytes);
    return engine;
}

SqliteEngine::SqliteEngine(sqlite3* db, QString path) : m_db(db), m_path(std::move(path))
{
    SqliteEngine* self = this;
    sqlite3_progress_handler(
        m_db, kProgressInterval,
        [](void* p) {
            const auto& stop = static_cast<SqliteEngine*>(p)->m_hooks.stopRequested;
            return stop && stop() ? 1 : 0;
        },
        self);
    sqlite3_update_hook(
        m_db,
        [](void* p, int op, const char* database, const char* table, sqlite3_int64 rowid) {
            const auto& changed = static_cast<SqliteEngine*>(p)->m_hooks.rowChanged;
            if (!changed || sqlite3_stricmp(database, "main") != 0)
                return;
            const RowOperation operation = op == SQLITE_INSERT   ? RowOperation::Insert
                                           : op == SQLITE_DELETE ? RowOperation::Delete
                                                                 : RowOperation::Update;
            changed(operation, QByteArrayView(table, qstrlen(table)), rowid);
        },
        self);
    sqlite3_rollback_hook(
        m_db,
        [](void* p) {
            if (const auto& rolledBack = static_cast<SqliteEngine*>(p)->m_hooks.rolledBack)
                rolledBack();
        },
        self);
    sqlite3_set_authorizer(m_db, authorize, self);
}

SqliteEngine::~SqliteEngine()
{
    close();
}

void SqliteEngine::close()
{
    stopWatching();
    {
        // Closing the lock file frees every sign-in lock this handle took on it.
        const std::lock_guard guard(m_sessionLockMutex);
        if (m_sessionLockFile >= 0)
            ::close(m_sessionLockFile);
        m_sessionLockFile = -1;
        m_sessionLocks.clear();
    }
    if (m_db == nullptr)
        return;
    sqlite3_close_v2(m_db);
    m_db = nullptr;
}

namespace {

// The file that holds a database's sign-in locks, beside it as the engine's journal is; made on the first
// sign-in with the database's own permissions, so that whoever may write the one may lock the other.
int openSessionLockFile(sqlite3* db)
{
    const char* name = db != nullptr ? sqlite3_db_filename(db, "main") : nullptr;
    if (name == nullptr || *name == '\0')
        return -1; // a database in memory: nobody else can sign in to it
    const QByteArray path = QByteArray(name) + "-signin";
    struct stat database {};
    const mode_t mode = ::stat(name, &database) == 0 ? (database.st_mode & 0666) : (S_IRUSR | S_IWUSR);
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) {
        ::fchmod(fd, mode); // as the database's, whatever the process's umask took away
        return fd;
    }
    if (errno != EEXIST)
        return -1;
    fd = ::open(path.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    struct stat lockFile {};
    // Only a plain file: never a device or a pipe someone put in its place.
    if (fd >= 0 && (::fstat(fd, &lockFile) != 0 || !S_ISREG(lockFile.st_mode))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

SessionLock SqliteEngine::takeSessionLock(qint64 key)
{
    if (key < 0)
        return SessionLock::Unsupported;
    const std::lock_guard guard(m_sessionLockMutex);
    if (m_sessionLocks.contains(key))
        return SessionLock::AlreadyOurs;
    if (m_sessionLockFile < 0)
        m_sessionLockFile = openSessionLockFile(m_db);
    // Where no lock file can be kept (a folder only read), the LoggedIn mark alone guards the account.
    if (m_sessionLockFile < 0)
        return SessionLock::Unsupported;
    // One byte per account, at its number. The lock belongs to this open of the file, not to the process:
    // another handle, even in this process, is refused it, and it goes when the file is closed.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(key);
    lock.l_len = 1;
    if (::fcntl(m_sessionLockFile, F_OFD_SETLK, &lock) == 0) {
        m_sessionLocks.insert(key);
        return SessionLock::Taken;
    }
    return errno == EAGAIN || errno == EACCES ? SessionLock::HeldElsewhere : SessionLock::Unsupported;
}

void SqliteEngine::releaseSessionLock(qint64 key)
{
    const std::lock_guard guard(m_sessionLockMutex);
    if (!m_sessionLocks.remove(key) || m_sessionLockFile < 0)
        return;
    struct flock lock {};
    lock.l_type = F_UNLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(key);
    lock.l_len = 1;
    ::fcntl(m_sessionLockFile, F_OFD_SETLK, &lock);
}

void SqliteEngine::setHooks(Hooks hooks)
{
    stopWatching();
    m_hooks = std::move(hooks);
    if (!m_watchable || !m_hooks.fileChangedElsewhere || m_db == nullptr)
        return;
    // The counter as it stands before this returns: nothing another program commits from here on is missed.
    sqlite3_stmt* st = nullptr;
    {
        const HandleLock handle(m_db);
        if (sqlite3_prepare_v2(m_db, "PRAGMA data_version", -1, &st, nullptr) != SQLITE_OK)
            return;
    }
    const qint64 seen = dataVersion(st);
    m_stopWatching = false;
    m_watcher = std::thread([this, st, seen] { watchOtherPrograms(st, seen); });
}

qint64 SqliteEngine::dataVersion(sqlite3_stmt* st)
{
    const HandleLock handle(m_db);
    const qint64 v = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_reset(st);
    return v;
}

void SqliteEngine::stopWatching()
{
    {
        const std::lock_guard lock(m_watchMutex);
        m_stopWatching = true;
    }
    m_watchWake.notify_all();
    if (m_watcher.joinable())
        m_watcher.join();
}

// Two programs on one file follow each other: the engine's counter of what other handles committed (its
// own commits leave it as it is) is read twice a second, a statement of a few steps.
void SqliteEngine::watchOtherPrograms(sqlite3_stmt* st, qint64 seen)
{
    std::unique_lock lock(m_watchMutex);
    while (!m_watchWake.wait_for(lock, std::chrono::milliseconds(500), [this] { return m_stopWatching; })) {
        const qint64 now = dataVersion(st);
        if (now >= 0 && now != seen) {
            seen = now;
            m_hooks.fileChangedElsewhere();
        }
    }
    const HandleLock handle(m_db);
    sqlite3_finalize(st);
}

void SqliteEngine::registerProgramFunctions()
{
    sqlitefunctions::registerAll(m_db, &m_hooks.stopRequested);
}

int SqliteEngine::authorize(void* p, int action, const char* arg1, const char* arg2, const char* database, const char*)
{
    const auto* self = static_cast<const SqliteEngine*>(p);
    if (self->m_operatorPreparer.load() == std::this_thread::get_id())
        return sqlitefunctions::authorizeOperator(action, arg1, arg2, database);
    // Emptying a table all at once skips the row events; deleting drafts row by row keeps them reported.
    if (action == SQLITE_DELETE && arg1 != nullptr && sqlite3_stricmp(arg1, "Checks") == 0)
        return SQLITE_IGNORE;
    // printf pads to any width one character at a time, out of reach of the cancel check and the length
    // limit; the program's dialect has no use for it.
    if (action == SQLITE_FUNCTION && arg2 != nullptr &&
        (sqlite3_stricmp(arg2, "printf") == 0 || sqlite3_stricmp(arg2, "format") == 0))
        return SQLITE_DENY;
    return SQLITE_OK;
}

std::unique_ptr<EngineStatement> SqliteEngine::prepare(QByteArrayView utf8, StatementOrigin origin, qsizetype* consumed)
{
    const HandleLock lock(m_db);
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    if (origin == StatementOrigin::Operator)
        m_operatorPreparer = std::this_thread::get_id();
    const char* text = utf8.isNull() ? "" : utf8.data();
    const int rc = sqlite3_prepare_v2(m_db, text, static_cast<int>(utf8.size()), &stmt, &tail);
    m_operatorPreparer = std::thread::id();
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        throwSqliteError(m_db, rc);
    }
    if (consumed != nullptr)
        *consumed = tail != nullptr ? tail - text : utf8.size();
    if (stmt == nullptr)
        return nullptr;
    return std::make_unique<SqliteStatement>(m_db, stmt, origin == StatementOrigin::Operator);
}

qint64 SqliteEngine::schemaGeneration()
{
    // The file's schema cookie: every change of the schema, by any connection, moves it.
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(m_db, "PRAGMA schema_version", -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return -1;
    }
    const qint64 version = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -1;
    sqlite3_finalize(stmt);
    return version;
}

void SqliteEngine::runScript(const QByteArray& utf8)
{
    const HandleLock lock(m_db);
    char* message = nullptr;
    const int rc = sqlite3_exec(m_db, utf8.constData(), nullptr, nullptr, &message);
    const QString text = message != nullptr ? QString::fromUtf8(message) : QString();
    sqlite3_free(message);
    if (rc != SQLITE_OK)
        throwSqliteError(m_db, rc, {}, text);
}

void SqliteEngine::begin()
{
    runScript("BEGIN IMMEDIATE");
}

void SqliteEngine::commit()
{
    runScript("COMMIT");
}

void SqliteEngine::rollback()
{
    runScript("ROLLBACK");
}

void SqliteEngine::savepoint(const QByteArray& name)
{
    runScript("SAVEPOINT " + name);
}

void SqliteEngine::releaseSavepoint(const QByteArray& name)
{
    runScript("RELEASE " + name);
}

void SqliteEngine::rollbackToSavepoint(const QByteArray& name)
{
    runScript("ROLLBACK TO " + name);
}

bool SqliteEngine::inTransaction() const
{
    return sqlite3_get_autocommit(m_db) == 0;
}

qint64 SqliteEngine::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

void SqliteEngine::setLastInsertRowId(qint64 rowid)
{
    sqlite3_set_last_insert_rowid(m_db, rowid);
}

qint64 SqliteEngine::changes() const
{
    return sqlite3_changes64(m_db);
}

void SqliteEngine::backupTo(const QString& destination, const QString& context)
{
    Handle to;
    int rc = sqlite3_open_v2(QFile::encodeName(destination).constData(), &to.db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK)
        throwSqliteError(to.db, rc, context);
    sqlite3_backup* backup = sqlite3_backup_init(to.db, "main", m_db, "main");
    if (backup == nullptr)
        throwSqliteError(to.db, sqlite3_errcode(to.db), context);
    // Small steps, so a writer elsewhere is kept waiting only briefly; a change made meanwhile
    // restarts the copy, which the engine does by itself.
    do {
        rc = sqlite3_backup_step(backup, 256);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE)
        throwSqliteError(to.db, rc, context);
}

QStringList SqliteEngine::integrityCheck(const QString& context)
{
    const HandleLock lock(m_db);
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(m_db, "PRAGMA integrity_check", -1, &st, nullptr);
    if (rc != SQLITE_OK)
        throwSqliteError(m_db, rc, context);
    QStringList problems;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        problems.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))));
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        throwSqliteError(m_db, rc, context);
    return problems;
}

QList<CatalogObject> SqliteEngine::objects()
{
    const HandleLock lock(m_db);
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(m_db, "SELECT name, type FROM sqlite_master WHERE type IN ('table', 'view')", -1, &st,
                                nullptr);
    if (rc != SQLITE_OK)
        throwSqliteError(m_db, rc);
    QList<CatalogObject> list;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        list.append({QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))),
                     qstrcmp(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)), "view") == 0});
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        throwSqliteError(m_db, rc);
    return list;
}

QList<CatalogColumn> SqliteEngine::columns(const QString& table)
{
    const HandleLock lock(m_db);
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(m_db, "SELECT name, type, pk FROM pragma_table_info(?)", -1, &st, nullptr);
    if (rc != SQLITE_OK)
        throwSqliteError(m_db, rc);
    const QByteArray name = table.toUtf8();
    sqlite3_bind_text(st, 1, name.constData(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    QList<CatalogColumn> list;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
        list.append({QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))),
                     type != nullptr ? QString::fromUtf8(type) : QString(), sqlite3_column_int(st, 2) != 0});
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        throwSqliteError(m_db, rc);
    return list;
}

QList<std::pair<QString, QString>> SqliteEngine::plainIndexes(const QString& table)
{
    const HandleLock lock(m_db);
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(m_db,
                                "SELECT m.name, m.sql FROM pragma_index_list(?) AS l, sqlite_master AS m "
                                "WHERE m.type = 'index' AND m.name = l.name AND l.\"unique\" = 0 "
                                "AND l.origin = 'c' AND m.sql IS NOT NULL",
                                -1, &st, nullptr);
    if (rc != SQLITE_OK)
        throwSqliteError(m_db, rc);
    const QByteArray name = table.toUtf8();
    sqlite3_bind_text(st, 1, name.constData(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    QList<std::pair<QString, QString>> list;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        list.append({QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))),
                     QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)))});
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        throwSqliteError(m_db, rc);
    return list;
}

QString SqliteEngine::triggerDefinition(const QString& name, const QString& table)
{
    const HandleLock lock(m_db);
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(
        m_db, "SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = ? AND tbl_name = ?", -1, &st, nullptr);
    if (rc != SQLITE_OK)
        throwSqliteError(m_db, rc);
    const QByteArray n = name.toUtf8();
    const QByteArray t = table.toUtf8();
    sqlite3_bind_text(st, 1, n.constData(), static_cast<int>(n.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, t.constData(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
    QString definition;
    if ((rc = sqlite3_step(st)) == SQLITE_ROW)
        definition = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        throwSqliteError(m_db, rc);
    return definition;
}

qint64 SqliteEngine::pragmaValue(const char* name)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(m_db, (QByteArray("PRAGMA ") + name).constData(), -1, &st, nullptr) != SQLITE_OK)
        return 0;
    const qint64 value = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
    sqlite3_finalize(st);
    return value;
}

// A larger page cache keeps a large write from writing pages out and reading them back before it
// commits, and the index rebuild sorts in it. The drafts' triggers give every insert a statement journal
// (so a refused row undoes only itself), which belongs in memory rather than in a file written once a
// row. Settings the engine refuses (temp_store while temporary tables are in use inside a transaction)
// only make the write slower.
void SqliteEngine::bulkWrite(bool on)
{
    const HandleLock lock(m_db);
    if (on) {
        m_cacheSize = pragmaValue("cache_size");
        m_tempStore = pragmaValue("temp_store");
        sqlite3_exec(m_db, "PRAGMA cache_size = -65536", nullptr, nullptr, nullptr); // KiB
        sqlite3_exec(m_db, "PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr);
    } else {
        sqlite3_exec(m_db, QByteArray("PRAGMA cache_size = " + QByteArray::number(m_cacheSize)).constData(), nullptr,
                     nullptr, nullptr);
        sqlite3_exec(m_db, QByteArray("PRAGMA temp_store = " + QByteArray::number(m_tempStore)).constData(), nullptr,
                     nullptr, nullptr);
    }
}

// ---- Errors ---------------------------------------------------------------------------------------------

DbError sqliteError(sqlite3* db, int rc, const QString& context, const QString& engineMessage)
{
    const QString engine = !engineMessage.isEmpty() ? engineMessage
                           : db != nullptr          ? QString::fromUtf8(sqlite3_errmsg(db))
                                                    : QString::fromUtf8(sqlite3_errstr(rc));
    const QString where = context.isEmpty() ? QString() : QLatin1String(" (") + context + u')';
    // A write that found the disk full says so, whichever of the two ways the engine tells it.
    if ((rc & 0xff) == SQLITE_FULL ||
        ((rc & 0xff) == SQLITE_IOERR && db != nullptr && sqlite3_system_errno(db) == ENOSPC))
        return DbError(dberr::DiskFull,
                       QStringLiteral("The database cannot be written: No space left on device") + where + u'.');
    switch (rc & 0xff) {
    case SQLITE_CONSTRAINT:
        if (rc == SQLITE_CONSTRAINT_PRIMARYKEY || rc == SQLITE_CONSTRAINT_UNIQUE)
            return DbError(dberr::DuplicateKey,
                           QStringLiteral("The changes you requested were not successful because they would create "
                                          "duplicate values in the index or primary key: ") +
                               engine);
        return DbError(dberr::General, engine + where);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return DbError(dberr::Busy, QStringLiteral("Could not update; currently locked by another user: ") + engine);
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return DbError(dberr::UnrecognizedFormat, QStringLiteral("Unrecognized database format") + where + u'.');
    case SQLITE_CANTOPEN:
        return DbError(dberr::FileNotFound, QStringLiteral("Could not open the database file") + where + u'.');
    case SQLITE_READONLY:
        return DbError(dberr::General, QStringLiteral("The database file cannot be written: ") + engine);
    case SQLITE_AUTH:
        return DbError(dberr::General, QStringLiteral("The statement reads or does what it may not: ") + engine);
    case SQLITE_INTERRUPT:
        return DbError(dberr::Cancelled, QStringLiteral("Operation canceled; the statement was stopped."));
    case SQLITE_TOOBIG:
        return DbError(
            dberr::General,
            QStringLiteral("The statement would make a value larger than %1 MB.").arg(kMaxValueBytes / (1024 * 1024)));
    case SQLITE_ERROR:
        if (engine.startsWith(QLatin1String("no such column")) || engine.startsWith(QLatin1String("no such table")))
            return DbError(dberr::ItemNotFound, engine + where);
        if (engine.startsWith(QLatin1String("not authorized")))
            return DbError(dberr::General,
                           QStringLiteral("The statement uses a function that cannot be used here") + where + u'.');
        return DbError(dberr::SyntaxError, engine + where);
    default:
        return DbError(dberr::General, engine + where);
    }
}

void throwSqliteError(sqlite3* db, int rc, const QString& context, const QString& engineMessage)
{
    throw sqliteError(db, rc, context, engineMessage);
}

} // namespace vellora
