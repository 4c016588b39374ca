#pragma once

#include "data/engine.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <QByteArray>
#include <QSet>
#include <QString>
#include <QtGlobal>
#include <vector>

class QObject;

namespace vellora {

// What a write did to the drafts (the CheckID values of Checks).
struct RowChanges {
    std::vector<qint64> inserted;
    std::vector<qint64> changed;
    std::vector<qint64> deleted;
    bool unknown = false; // another program changed the file: which drafts, the engine cannot tell
    bool isEmpty() const { return inserted.empty() && changed.empty() && deleted.empty() && !unknown; }
};

// The one open handle on a database file that every connection to that file in the process shares, so
// that what one part of the program writes inside a transaction is seen by every other part, and no
// part waits on a lock another part of the same process holds. The engine stays behind this class and
// the dialect, so that another engine could take its place.
//
// Two threads may use a session at once: the window's and one job's, each through connections of its
// own. A transaction belongs to the thread that began it; while it is open, the other thread may read
// (and sees its uncommitted rows) but its writes and transactions are refused as busy at once. Cancel
// checks, time limits, the last insert's rowid and the rows changed are each thread's own.
class Session : public std::enable_shared_from_this<Session> {
    struct Private;

public:
    // Keeps a change listener registered while it lives.
    class Subscription {
    public:
        Subscription() = default;
        ~Subscription();
        Subscription(Subscription&& other) noexcept;
        Subscription& operator=(Subscription&& other) noexcept;
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;
        bool isActive() const { return m_id != 0 && !m_session.expired(); }
        void unsubscribe();

    private:
        friend class Session;
        Subscription(std::weak_ptr<Session> session, std::uint64_t id) : m_session(std::move(session)), m_id(id) {}
        std::weak_ptr<Session> m_session;
        std::uint64_t m_id = 0;
    };

    // The session of the file, opened when no connection has it open yet. The password is checked on
    // every call. `opened` tells whether this call opened the file (false: it joined a live session).
    static std::shared_ptr<Session> open(const QString& path, const QString& password, bool* opened = nullptr);
    // A handle of its own on a file being built (created when missing), shared with nobody and not
    // password-checked: for making a new database before it is put in place.
    static std::shared_ptr<Session> openPrivate(const QString& path);
    // A handle of its own that can only read the file (password-checked, no schema brought up to date):
    // for reading another database file without changing a byte of it.
    static std::shared_ptr<Session> openReadOnly(const QString& path, const QString& password);
    // How many files have a live session in this process.
    static int liveSessionCount();

    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const QString& path() const;

    // Runs engine SQL as it stands, several statements allowed.
    void executeScript(const QString& engineSql);

    // Transactions nest: the outermost is a real transaction, the inner ones savepoints. begin returns the
    // level (1 for the outermost); each level is ended by one commit or rollback of it, innermost first.
    int beginTransaction();
    void commitTransaction(int level);
    void rollbackTransaction(int level);
    int transactionDepth() const;
    // Whether the engine still has a transaction open: some failures (a full disk) make it roll back the
    // whole transaction, and a long writer must then stop rather than go on outside it.
    bool inEngineTransaction() const;
    // "The database is busy with another job; ...": what a write or a transaction of one thread is
    // refused with while another thread's transaction is open (number dberr::Busy).
    static QString busyWithAnotherJobText();

    // Listeners hear of committed changes to the drafts only: after the outermost transaction commits, or
    // after a write outside any transaction completes. They also hear, on a thread of the engine's own and
    // shortly after, of what other programs commit: on a server the drafts other clients changed, on a file
    // that it changed (`unknown`). Rolled-back changes are never
    // reported; a row added then changed is reported as added, one added then deleted not at all. The listener runs on
    // the thread that committed; with a context object, it runs instead by a queued call on that
    // object's thread, and not at all once the object is gone.
    [[nodiscard]] Subscription subscribeChecks(std::function<void(const RowChanges&)> listener);
    [[nodiscard]] Subscription subscribeChecks(std::function<void(const RowChanges&)> listener, const QObject* context);

    // Long statements consult the check now and then; when it returns true the statement stops with a
    // Cancelled error. The check belongs to the calling thread: it stops only statements stepped on that
    // thread (an empty function removes it). cancel() stops the statement running now (from any thread);
    // it has no effect on statements started after it returns control.
    void setCancelCheck(std::function<bool()> check);
    void cancel();
    // For the program's own functions, which run long inside one engine step: whether the statement
    // running now is to stop (the cancel check, cancel() or its time limit).
    bool stopRequested();

    // How long a statement the operator typed may spend in the engine (30 seconds unless set).
    static void setOperatorTimeLimit(std::chrono::milliseconds limit);
    static std::chrono::milliseconds operatorTimeLimit();

    // The largest text or blob a statement may produce or store.
    static constexpr int kMaxValueBytes = 100 * 1024 * 1024;

    // For Statement: compiles engine SQL (see Engine::prepare). An operator's statement is compiled under
    // rules that let it read the Checks table and call the functions a condition has use for, and nothing
    // else: whatever its text says, another table, a view, a pragma, a write or an attached file makes it
    // fail here. Null when the text holds no statement.
    std::unique_ptr<EngineStatement> prepare(QByteArrayView utf8, StatementOrigin origin,
                                             qsizetype* consumed = nullptr);
    // For Statement: steps it with the session's bookkeeping (change tracking, cancelling, the busy
    // rule). A step still running at the deadline is stopped (a Cancelled error) and lastStepTimedOut()
    // then tells so on this thread.
    StepResult step(EngineStatement& statement, std::optional<std::chrono::steady_clock::time_point> deadline = {});
    bool lastStepTimedOut() const;
    // Resetting or destroying a statement may end the engine's work on it; the session does it in turn
    // with the other thread's steps.
    void resetStatement(EngineStatement& statement);
    void finishStatement(std::unique_ptr<EngineStatement> statement);
    // The rows changed by this thread's last write that completed (before any listener ran).
    qint64 lastChanges() const;
    // The rowid of this thread's last insert.
    qint64 lastInsertRowId() const;

    // What statements are made with, from the database's catalog: its date columns, and the text columns a
    // prefix LIKE gains a range on (see SqlDialect). Read again only after the schema changed.
    struct CatalogFacts {
        QSet<QString> dateColumns;
        QSet<QString> prefixSearchColumns;
    };
    CatalogFacts catalogFacts();
    // Whether the server database's accounts are its logins (see serverlogin.h), once known: it changes
    // only when the database is secured, which says so here.
    std::optional<bool> knownAccountLogins() const;
    void setAccountLogins(bool logins);

    // Runs f with the engine, in turn with every other use of it: for the data layer's own reads of the
    // schema, and checks and copies of the whole file.
    void withEngine(const std::function<void(Engine&)>& f);
    // A consistent copy of the file into the existing file at destination (see Engine::backupTo). It
    // takes the engine's locks a few pages at a time, so both threads go on meanwhile.
    void backupTo(const QString& destination, const QString& context);

private:
    struct ThreadState;
    struct Listener;
    Session(std::unique_ptr<Engine> engine, QString path);
    static std::shared_ptr<Session> openEngine(const QString& path, OpenMode mode);
    void afterStatement(std::size_t mark, StepResult result, bool readOnly);
    void requireInnermost(int level) const;
    void requireOwnTransaction() const;
    void deliver();
    void notify(const RowChanges& changes);
    void collect(RowOperation op, QByteArrayView table, qint64 rowid);
    ThreadState& threadState() const;

    std::unique_ptr<Private> d;
};

} // namespace vellora
