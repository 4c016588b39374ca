/*
 * Keeps one shared Session per open database in the process, wrapping an Engine behind one
 * recursive mutex that every statement step, transaction change and catalog read takes. open()
 * looks sessions up in a registry of weak references, keyed by server address or by canonical path
 * plus device and inode, and checks the password against DbInfo's stored hash, remembering pairs
 * that verified. Each thread has its own ThreadState for deadlines, cancel checks, change counts
 * and last rowid. Transactions nest as an engine transaction plus named savepoints owned by one
 * thread. Row events on Checks are journaled and, once no transaction is open, reduced to net
 * changes for subscribers.
 */
#include "data/session.h"

#include "common/clock.h"
#include "common/passwordhash.h"
#include "common/termination.h"
#include "common/usformat.h"
#include "data/databaseaddress.h"
#include "data/dberror.h"
#include "data/sqldialect.h"
#include "data/statement.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <sys/stat.h>
#include <thread>
#include <utility>

namespace vellora {

namespace {

// ---- Password ----------------------------------------------------------------------------------------

// Verifying a slow hash on every open would make each operation wait; remember what was verified.
QSet<QByteArray>& verifiedPasswords()
{
    // Holds SHA-256 keys of stored-hash and password pairs that verified; entries are only added,
    // for the life of the process.
    static QSet<QByteArray> verified;
    return verified;
}

std::mutex& verifiedPasswordsMutex()
{
    static std::mutex m;
    return m;
}

bool wasVerified(const QByteArray& key)
{
    std::lock_guard lock(verifiedPasswordsMutex());
    return verifiedPasswords().contains(key);
}

void rememberVerified(const QByteArray& key)
{
    std::lock_guard lock(verifiedPasswordsMutex());
    verifiedPasswords().insert(key);
}

// The zero byte between the two parts keeps "ab" with "c" apart from "a" with "bc". A different
// stored hash yields a different key, so earlier successes stop counting.
QByteArray verificationKey(const QString& storedHash, const QString& password)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(storedHash.toUtf8());
    h.addData(QByteArrayView("\0", 1));
    h.addData(password.toUtf8());
    return h.result();
}

// A missing DbInfo or an unknown format is reported as UnrecognizedFormat naming the path; other
// DbErrors pass on unchanged.
void checkPassword(const std::shared_ptr<Session>& session, const QString& password)
{
    QString stored;
    try {
        Statement st(session, QStringLiteral("SELECT Value FROM DbInfo WHERE Name = 'PasswordHash'"));
        if (st.step())
            stored = st.value(0).toString();
    } catch (const DbError& e) {
        if (e.number() == dberr::ItemNotFound || e.number() == dberr::UnrecognizedFormat)
            throw DbError(dberr::UnrecognizedFormat,
                          QStringLiteral("Unrecognized database format '%1'.").arg(session->path()));
        throw;
    }
    const QByteArray key = verificationKey(stored, password);
    // Only a success is remembered, so a wrong password pays the full hash cost on every attempt.
    if (wasVerified(key))
        return;
    if (!PasswordHash::verify(stored, password))
        throw DbError(dberr::NotValidPassword, QStringLiteral("Not a valid password."));
    rememberVerified(key);
}

// ---- The sessions of the process --------------------------------------------------------------------

struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileId&) const = default;
};

// A failed stat gives device and inode 0.
FileId fileId(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return {info.st_dev, info.st_ino};
}

// The weak pointer lets the registry find a live session without keeping it alive.
struct RegistryEntry {
    std::weak_ptr<Session> session;
    FileId id;
};

// Keyed by canonical path; a file replaced under the same name (another inode) gets a session of its own.
std::map<QString, RegistryEntry>& registry()
{
    static std::map<QString, RegistryEntry> sessions;
    return sessions;
}

std::recursive_mutex& registryMutex()
{
    static std::recursive_mutex m;
    return m;
}

// What a thread leaves to be done when it ends: each session it used forgets what it kept for it.
class ThreadExit {
public:
    // Runs when the thread ends, through the thread_local below, so every session the thread used
    // drops its ThreadState.
    ~ThreadExit()
    {
        for (const auto& [owner, forget] : m_forget)
            forget();
    }
    void add(std::weak_ptr<const void> owner, std::function<void()> forget)
    {
        // Entries of sessions already gone are pruned before each add, so a long-lived thread
        // using many sessions does not pile them up.
        std::erase_if(m_forget, [](const auto& entry) { return entry.first.expired(); });
        m_forget.emplace_back(std::move(owner), std::move(forget));
    }

private:
    std::vector<std::pair<std::weak_ptr<const void>, std::function<void()>>> m_forget;
};

thread_local ThreadExit t_threadExit;

DbError busyWithAnotherJob()
{
    return DbError(dberr::Busy, Session::busyWithAnotherJobText());
}

} // namespace

// What each thread using the session has of its own.
struct Session::ThreadState {
    std::function<bool()> cancelCheck;
    std::optional<std::chrono::steady_clock::time_point> deadline;
    bool timedOut = false;
    qint64 lastChanges = 0;
    qint64 lastInsertRowId = 0;
    // Set while deliver() runs on this thread, so a write made by a listener does not start a
    // nested delivery; the outer loop reports its events instead.
    bool delivering = false;
};

struct Session::Listener {
    std::function<void(const RowChanges&)> call;
    bool queued = false;
    // A QPointer, so it reads null once the object is destroyed and notify then skips the
    // listener.
    QPointer<QObject> context;
    // Cleared on unsubscribing, so a queued notice still on its way is dropped.
    std::atomic<bool> active{true};
};

struct Session::Private {
    std::unique_ptr<Engine> engine;
    QString path;
    QString registryKey;

    // Guards everything below, and is held across every engine call that can run statement code, so the
    // engine's callbacks (row changes, stop checks) always find the session's state consistent.
    mutable std::recursive_mutex mutex;

    struct Level {
        bool savepoint = false;
        // Rolling back this savepoint cuts the journal back to this size.
        std::size_t mark = 0; // journal size when it began
    };
    std::vector<Level> levels;
    // Only this thread may write or end transactions while any level is open.
    std::thread::id owner; // the thread whose transaction is open
    // Row events on Checks not yet reported, in order.
    std::vector<std::pair<RowOperation, qint64>> journal;

    std::map<std::uint64_t, std::shared_ptr<Listener>> listeners;
    std::uint64_t nextListener = 1;

    // Keyed by thread id. std::map keeps references to entries valid across other inserts, so
    // threadState() can return one.
    mutable std::map<std::thread::id, ThreadState> threads;
    // The thread stepping a statement now, and the one cancel() stopped; neither needs the lock.
    std::atomic<std::thread::id> stepping{};
    std::atomic<std::thread::id> interrupted{};

    // The catalog facts and the engine's schema generation they were read at.
    std::optional<qint64> factsGeneration;
    CatalogFacts facts;
    // Whether a server database's accounts are its logins, once read.
    std::optional<bool> accountLogins;
};

Session::Session(std::unique_ptr<Engine> engine, QString path) : d(std::make_unique<Private>())
{
    d->engine = std::move(engine);
    d->path = std::move(path);
    Engine::Hooks hooks;
    hooks.rowChanged = [this](RowOperation op, QByteArrayView table, qint64 rowid) { collect(op, table, rowid); };
    // After an engine rollback the journal is empty, so every level's mark drops to 0 to match.
    hooks.rolledBack = [this] {
        // The whole transaction is gone: nothing it did may be reported.
        std::lock_guard lock(d->mutex);
        d->journal.clear();
        for (Private::Level& level : d->levels)
            level.mark = 0;
    };
    hooks.stopRequested = [this] { return stopRequested(); };
    // Changes seen on another connection are not journaled but reported at once, as inserted,
    // deleted or changed by the operation.
    hooks.changedElsewhere = [this](RowOperation op, const std::vector<qint64>& rowids) {
        RowChanges changes;
        (op == RowOperation::Insert   ? changes.inserted
         : op == RowOperation::Delete ? changes.deleted
                                      : changes.changed) = rowids;
        notify(changes);
    };
    hooks.fileChangedElsewhere = [this] {
        RowChanges changes;
        changes.unknown = true;
        notify(changes);
    };
    d->engine->setHooks(std::move(hooks));
    d->engine->registerProgramFunctions();
}

// The entry is erased only if its session is gone. A replaced file's new session may already hold
// the same key, and its entry must stay.
Session::~Session()
{
    {
        std::lock_guard lock(registryMutex());
        auto it = registry().find(d->registryKey);
        if (it != registry().end() && it->second.session.expired())
            registry().erase(it);
    }
    d->engine->close();
}

const QString& Session::path() const
{
    return d->path;
}

// On a thread's first use, a forget is registered with that thread's ThreadExit. It holds the
// session weakly, so a session that ends first is simply skipped.
Session::ThreadState& Session::threadState() const
{
    std::lock_guard lock(d->mutex);
    const std::thread::id me = std::this_thread::get_id();
    const auto it = d->threads.find(me);
    if (it != d->threads.end())
        return it->second;
    const std::weak_ptr<const Session> self = weak_from_this();
    t_threadExit.add(self, [self, me] {
        if (const auto session = self.lock()) {
            std::lock_guard forgetting(session->d->mutex);
            session->d->threads.erase(me);
        }
    });
    return d->threads[me];
}

std::shared_ptr<Session> Session::openEngine(const QString& path, OpenMode mode)
{
    // Every session is owned by a shared_ptr from the start, which weak_from_this in threadState
    // and subscribeChecks relies on.
    return std::shared_ptr<Session>(new Session(Engine::open(path, mode), path));
}

std::shared_ptr<Session> Session::open(const QString& path, const QString& password, bool* opened)
{
    // A server's database is known by its address; a file by where it really is and which file it is.
    const bool server = address::isServer(path);
    const QFileInfo info(path);
    if (!server && !info.isFile())
        throw DbError(dberr::FileNotFound, QStringLiteral("Could not find file '%1'.").arg(path));
    // A server is keyed by its trimmed address; a file by its canonical path, so different
    // spellings of one file share a session.
    const QString key = server ? path.trimmed() : info.canonicalFilePath();
    const FileId id = server ? FileId{} : fileId(key);
    std::shared_ptr<Session> session;
    bool fresh = false;
    {
        std::lock_guard lock(registryMutex());
        auto it = registry().find(key);
        // A file deleted and recreated under the same name has a new inode. The ids then differ, a
        // new engine opens even while the old session lives, and the entry is overwritten.
        if (it != registry().end() && it->second.id == id)
            session = it->second.session.lock();
        if (!session) {
            session = openEngine(path, OpenMode::ReadWrite);
            session->d->registryKey = key;
            registry()[key] = RegistryEntry{session, id};
            fresh = true;
        }
    }
    // The password is checked on every open, also of a reused session, and outside the registry
    // lock, so the slow hash does not hold up other opens.
    checkPassword(session, password);
    if (opened != nullptr)
        *opened = fresh;
    return session;
}

std::shared_ptr<Session> Session::openPrivate(const QString& path)
{
    // Not registered: each call gets an engine of its own, opened in Create mode.
    return openEngine(path, OpenMode::Create);
}

std::shared_ptr<Session> Session::openReadOnly(const QString& path, const QString& password)
{
    if (!address::isServer(path) && !QFileInfo(path).isFile())
        throw DbError(dberr::FileNotFound, QStringLiteral("Could not find file '%1'.").arg(path));
    // Not registered either: each read-only open has its own engine.
    std::shared_ptr<Session> session = openEngine(path, OpenMode::ReadOnly);
    // Another program's file is read by its tables alone: a view of the same name could compute anything, for
    // as long as it likes, before the password is even checked.
    session->withEngine([&](Engine& engine) {
        for (const CatalogObject& object : engine.objects()) {
            if (object.view && (object.name.compare(QLatin1String("Checks"), Qt::CaseInsensitive) == 0 ||
                                object.name.compare(QLatin1String("DbInfo"), Qt::CaseInsensitive) == 0))
                throw DbError(dberr::UnrecognizedFormat,
                              QStringLiteral("'%1' cannot be read: its %2 is a view, not a table.")
                                  .arg(address::shown(path), object.name));
        }
    });
    checkPassword(session, password);
    return session;
}

int Session::liveSessionCount()
{
    std::lock_guard lock(registryMutex());
    // Entries whose session has ended but are not yet erased are not counted.
    return static_cast<int>(std::count_if(registry().begin(), registry().end(),
                                          [](const auto& entry) { return !entry.second.session.expired(); }));
}

QString Session::busyWithAnotherJobText()
{
    return QStringLiteral("The database is busy with another job; try again when it has finished.");
}

// ---- Statements ----------------------------------------------------------------------------------------

std::unique_ptr<EngineStatement> Session::prepare(QByteArrayView utf8, StatementOrigin origin, qsizetype* consumed)
{
    std::lock_guard lock(d->mutex);
    return d->engine->prepare(utf8, origin, consumed);
}

// Recomputed only when the engine's schema generation differs from the one last read; a copy is
// returned. Prefix search columns are looked up only where the engine says prefix ranges help, and
// are empty otherwise.
Session::CatalogFacts Session::catalogFacts()
{
    std::lock_guard lock(d->mutex);
    Engine& engine = *d->engine;
    const qint64 generation = engine.schemaGeneration();
    if (d->factsGeneration != generation) {
        d->facts.dateColumns = SqlDialect::dateColumnsOf(engine);
        d->facts.prefixSearchColumns =
            engine.prefixRangesHelp() ? SqlDialect::prefixSearchColumnsOf(engine) : QSet<QString>();
        d->factsGeneration = generation;
    }
    return d->facts;
}

std::optional<bool> Session::knownAccountLogins() const
{
    std::lock_guard lock(d->mutex);
    return d->accountLogins;
}

void Session::setAccountLogins(bool logins)
{
    std::lock_guard lock(d->mutex);
    d->accountLogins = logins;
}

void Session::withEngine(const std::function<void(Engine&)>& f)
{
    std::lock_guard lock(d->mutex);
    f(*d->engine);
}

void Session::backupTo(const QString& destination, const QString& context)
{
    d->engine->backupTo(destination, context);
}

// Called with the mutex held. With no level open any thread passes; otherwise only the owner does,
// and others get Busy.
void Session::requireOwnTransaction() const
{
    if (!d->levels.empty() && d->owner != std::this_thread::get_id())
        throw busyWithAnotherJob();
}

// Reads run on any thread, even during another thread's transaction; writes are checked against
// the transaction's owner.
StepResult Session::step(EngineStatement& statement, std::optional<std::chrono::steady_clock::time_point> deadline)
{
    std::unique_lock lock(d->mutex);
    const std::thread::id me = std::this_thread::get_id();
    const bool readOnly = statement.isReadOnly();
    // A write of this thread would land inside the other thread's transaction.
    if (!readOnly)
        requireOwnTransaction();
    ThreadState& state = threadState();
    const std::size_t mark = d->journal.size();
    // A cancel() stops the statement it found running, not the ones this thread starts after it.
    if (d->interrupted.load() == me && !statement.isBusy())
        d->interrupted = std::thread::id();
    // The outer deadline and stepping thread are saved and restored, so a step nested on the same
    // thread, which the recursive mutex allows, hands them back.
    const auto outerDeadline = state.deadline;
    const std::thread::id outerStepping = d->stepping.exchange(me);
    state.deadline = deadline;
    state.timedOut = false;
    // The engine keeps one last rowid for the handle; each thread reads back its own.
    d->engine->setLastInsertRowId(state.lastInsertRowId);
    const StepResult result = statement.step();
    state.lastInsertRowId = d->engine->lastInsertRowId();
    d->stepping = outerStepping;
    state.deadline = outerDeadline;
    // A Row means the statement is still running; the journal and delivery wait for Done or a
    // failure.
    if (result == StepResult::Row)
        return result;
    afterStatement(mark, result, readOnly);
    // Delivery happens only when no level is open and the engine's transaction has ended, and
    // after unlocking, so listeners run without the lock.
    const bool ended = d->levels.empty() && !d->engine->inTransaction();
    lock.unlock();
    if (ended)
        deliver();
    return result;
}

void Session::resetStatement(EngineStatement& statement)
{
    std::lock_guard lock(d->mutex);
    statement.reset();
}

void Session::finishStatement(std::unique_ptr<EngineStatement> statement)
{
    std::lock_guard lock(d->mutex);
    statement.reset();
}

bool Session::lastStepTimedOut() const
{
    return threadState().timedOut;
}

bool Session::inEngineTransaction() const
{
    return d->engine->inTransaction();
}

qint64 Session::lastChanges() const
{
    return threadState().lastChanges;
}

qint64 Session::lastInsertRowId() const
{
    return threadState().lastInsertRowId;
}

void Session::afterStatement(std::size_t mark, StepResult result, bool readOnly)
{
    // Only a finished write updates lastChanges. Any other result drops the journal entries the
    // statement added after mark.
    if (result == StepResult::Done) {
        if (!readOnly)
            threadState().lastChanges = d->engine->changes();
    } else if (d->journal.size() > mark) {
        d->journal.resize(mark); // the engine undid the failed statement
    }
}

void Session::executeScript(const QString& engineSql)
{
    const QByteArray utf8 = engineSql.toUtf8();
    // An engine that runs whole scripts gets the text in one call under the lock; others are
    // prepared and stepped one statement at a time.
    if (d->engine->runsWholeScripts()) {
        withEngine([&](Engine& engine) { engine.runScript(utf8); });
        return;
    }
    QByteArrayView rest(utf8);
    while (!rest.isEmpty()) {
        qsizetype consumed = 0;
        std::unique_ptr<EngineStatement> st = prepare(rest, StatementOrigin::Program, &consumed);
        // Advancing by at least one byte, and at most what is left, keeps the loop moving even
        // when the engine reports 0 consumed.
        rest = rest.sliced(std::min(std::max<qsizetype>(consumed, 1), rest.size()));
        if (!st)
            continue; // blanks or a comment
        StepResult result;
        while ((result = step(*st)) == StepResult::Row) {
        }
        // The first failing statement stops the script. Its error is thrown after the statement is
        // finished, and earlier statements keep their effect.
        if (result == StepResult::Failed) {
            const DbError error = st->stepError();
            finishStatement(std::move(st));
            throw error;
        }
        finishStatement(std::move(st));
    }
}

// ---- Transactions -------------------------------------------------------------------------------------

int Session::beginTransaction()
{
    std::lock_guard lock(d->mutex);
    requireOwnTransaction();
    // Whether this is the outermost level comes from the engine. If the engine has ended its
    // transaction on its own, stale levels are cleared, and a new engine transaction begins at
    // level 1.
    const bool outermost = !d->engine->inTransaction();
    const int level = static_cast<int>(d->levels.size()) + 1;
    if (outermost && !d->levels.empty())
        d->levels.clear(); // the engine ended the transaction these belonged to
    if (outermost)
        d->engine->begin();
    else
        d->engine->savepoint("vl_" + QByteArray::number(level));
    d->levels.push_back(Private::Level{!outermost, d->journal.size()});
    d->owner = std::this_thread::get_id();
    return static_cast<int>(d->levels.size());
}

int Session::transactionDepth() const
{
    std::lock_guard lock(d->mutex);
    return static_cast<int>(d->levels.size());
}

// Called with the mutex held. For example, with levels 1 and 2 open, committing 1 throws.
void Session::requireInnermost(int level) const
{
    requireOwnTransaction();
    if (level != static_cast<int>(d->levels.size()))
        throw DbError(dberr::General, QStringLiteral("A transaction can end only after the ones begun inside it."));
}

void Session::commitTransaction(int level)
{
    {
        std::lock_guard lock(d->mutex);
        requireInnermost(level);
        const QByteArray name = "vl_" + QByteArray::number(level);
        // Releasing a savepoint keeps its work inside the outer transaction, so nothing is
        // delivered yet.
        if (d->levels.back().savepoint) {
            d->engine->releaseSavepoint(name);
            d->levels.pop_back();
            return;
        }
        if (!d->engine->inTransaction()) {
            // The engine already rolled it back (an interrupted write, a full disk).
            d->levels.pop_back();
            throw DbError(dberr::General, QStringLiteral("The transaction was rolled back; nothing was saved."));
        }
        d->engine->commit();
        d->levels.pop_back();
    }
    // Runs after the lock is released, so listeners see the committed rows without holding the
    // session.
    deliver();
}

void Session::rollbackTransaction(int level)
{
    std::lock_guard lock(d->mutex);
    requireInnermost(level);
    const Private::Level ended = d->levels.back();
    d->levels.pop_back();
    // The engine has already undone everything, so every journaled event is void.
    if (!d->engine->inTransaction()) {
        d->journal.clear();
        return; // nothing left to undo
    }
    if (ended.savepoint) {
        const QByteArray name = "vl_" + QByteArray::number(level);
        d->engine->rollbackToSavepoint(name);
        d->engine->releaseSavepoint(name);
        // For example, a savepoint begun at mark 4 with the journal at 7 cuts it back to 4,
        // dropping the undone events.
        if (d->journal.size() > ended.mark)
            d->journal.resize(ended.mark);
    } else {
        d->engine->rollback();
        d->journal.clear();
    }
}

// ---- Change notification ----------------------------------------------------------------------------

void Session::collect(RowOperation op, QByteArrayView table, qint64 rowid)
{
    // Only Checks rows are journaled; the table name is compared without regard to case.
    if (table.compare(QByteArrayView("Checks"), Qt::CaseInsensitive) != 0)
        return;
    std::lock_guard lock(d->mutex);
    d->journal.emplace_back(op, rowid);
}

Session::Subscription Session::subscribeChecks(std::function<void(const RowChanges&)> listener)
{
    auto entry = std::make_shared<Listener>();
    entry->call = std::move(listener);
    std::lock_guard lock(d->mutex);
    const std::uint64_t id = d->nextListener++;
    d->listeners.emplace(id, std::move(entry));
    // The Subscription holds the session weakly with this id; the listener runs on whatever thread
    // delivers.
    return Subscription(weak_from_this(), id);
}

Session::Subscription Session::subscribeChecks(std::function<void(const RowChanges&)> listener, const QObject* context)
{
    auto entry = std::make_shared<Listener>();
    entry->call = std::move(listener);
    // A queued listener runs later, on the context object's thread, through its event loop.
    entry->queued = true;
    // Only its thread and its lifetime are used.
    entry->context = const_cast<QObject*>(context);
    std::lock_guard lock(d->mutex);
    const std::uint64_t id = d->nextListener++;
    d->listeners.emplace(id, std::move(entry));
    return Subscription(weak_from_this(), id);
}

void Session::deliver()
{
    std::unique_lock lock(d->mutex);
    ThreadState& state = threadState();
    // A delivery already running on this thread, or an empty journal, leaves nothing to do.
    if (state.delivering || d->journal.empty())
        return;
    state.delivering = true;
    const qint64 rowid = state.lastInsertRowId;
    // Loops because listeners may write, and their events land in the journal while the lock is
    // released.
    while (!d->journal.empty()) {
        // Per row: did it exist before the first event and after the last?
        struct Net {
            bool before;
            bool after;
        };
        QHash<qint64, Net> net;
        for (const auto& [op, id] : d->journal) {
            auto it = net.find(id);
            if (it == net.end())
                it = net.insert(id, Net{op != RowOperation::Insert, true});
            it->after = op != RowOperation::Delete;
        }
        d->journal.clear();
        RowChanges changes;
        for (auto it = net.cbegin(); it != net.cend(); ++it) {
            if (!it->before && it->after)
                changes.inserted.push_back(it.key());
            else if (it->before && it->after)
                changes.changed.push_back(it.key());
            else if (it->before && !it->after)
                changes.deleted.push_back(it.key());
        }
        if (changes.isEmpty())
            continue;
        // Each list is handed to listeners in ascending rowid order.
        std::sort(changes.inserted.begin(), changes.inserted.end());
        std::sort(changes.changed.begin(), changes.changed.end());
        std::sort(changes.deleted.begin(), changes.deleted.end());
        // Listeners run without the lock, so the other thread goes on meanwhile; a listener may
        // unsubscribe itself or others while it runs.
        lock.unlock();
        notify(changes);
        lock.lock();
    }
    // What listeners ran must not change what the writer reads back.
    state.lastInsertRowId = rowid;
    state.delivering = false;
}

void Session::notify(const RowChanges& changes)
{
    // The list is copied under the lock and called without it, so a listener may subscribe or
    // unsubscribe while it runs.
    std::vector<std::shared_ptr<Listener>> listeners;
    {
        std::lock_guard lock(d->mutex);
        for (const auto& entry : d->listeners)
            listeners.push_back(entry.second);
    }
    for (const std::shared_ptr<Listener>& listener : listeners) {
        if (!listener->active)
            continue;
        if (listener->queued) {
            QObject* context = listener->context.data();
            if (context != nullptr)
                QMetaObject::invokeMethod(
                    context,
                    [listener, changes] {
                        if (listener->active)
                            listener->call(changes);
                    },
                    Qt::QueuedConnection);
            continue;
        }
        // Only std::exception is caught and logged; anything else thrown by a listener passes on.
        try {
            listener->call(changes);
        } catch (const std::exception& e) {
            // The write itself succeeded; a listener's failure is its own.
            qWarning("A change listener failed: %s", e.what());
        }
    }
}

Session::Subscription::~Subscription()
{
    unsubscribe();
}

// The moved-from id becomes 0, so its destructor unsubscribes nothing.
Session::Subscription::Subscription(Subscription&& other) noexcept
    : m_session(std::move(other.m_session)), m_id(std::exchange(other.m_id, 0))
{
}

Session::Subscription& Session::Subscription::operator=(Subscription&& other) noexcept
{
    if (this != &other) {
        unsubscribe();
        m_session = std::move(other.m_session);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

void Session::Subscription::unsubscribe()
{
    if (m_id == 0)
        return;
    // A session already gone has nothing left to remove. The id is cleared either way, so a second
    // call does nothing.
    if (const auto session = m_session.lock()) {
        std::lock_guard lock(session->d->mutex);
        auto it = session->d->listeners.find(m_id);
        if (it != session->d->listeners.end()) {
            // Marked inactive before erasure, so a notice already queued or copied for delivery is
            // dropped.
            it->second->active = false;
            session->d->listeners.erase(it);
        }
    }
    m_id = 0;
    m_session.reset();
}

// ---- Cancelling -------------------------------------------------------------------------------------

void Session::setCancelCheck(std::function<bool()> check)
{
    threadState().cancelCheck = std::move(check);
}

// Only marks the thread stepping now; if none is stepping, nothing happens.
void Session::cancel()
{
    // The statement running now is on the thread stepping it; the other thread's are not touched.
    const std::thread::id running = d->stepping.load();
    if (running != std::thread::id())
        d->interrupted = running;
}

// Polled through the engine hook while a statement runs. The checks go in order: program
// termination, then this thread's deadline (which sets timedOut), then a cancel() aimed at this
// thread, then its cancel check.
bool Session::stopRequested()
{
    // A signal that ends the program stops a long statement too, so its work rolls back at once.
    if (Termination::requested())
        return true;
    ThreadState& state = threadState();
    if (state.deadline && std::chrono::steady_clock::now() >= *state.deadline) {
        state.timedOut = true;
        return true;
    }
    if (d->interrupted.load() == std::this_thread::get_id())
        return true;
    return state.cancelCheck && state.cancelCheck();
}

namespace {
// Shared by the whole process and read without locks; starts at 30 seconds.
std::atomic<std::int64_t> operatorLimitMs{30'000};
}

void Session::setOperatorTimeLimit(std::chrono::milliseconds limit)
{
    operatorLimitMs = limit.count();
}

std::chrono::milliseconds Session::operatorTimeLimit()
{
    return std::chrono::milliseconds(operatorLimitMs.load());
}

} // namespace vellora
