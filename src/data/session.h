#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace vellora {

// What a write did to the drafts (the CheckID values of Checks).
struct RowChanges {
    std::vector<qint64> inserted;
    std::vector<qint64> changed;
    std::vector<qint64> deleted;
    bool isEmpty() const { return inserted.empty() && changed.empty() && deleted.empty(); }
};

// Who wrote a statement. The program's own statements may do anything; a statement built around a
// condition the operator typed may only read the drafts, and only for a limited time.
enum class StatementOrigin { Program, Operator };

// The one open handle on a database file that every connection to that file in the process shares, so
// that what one part of the program writes inside a transaction is seen by every other part, and no
// part waits on a lock another part of the same process holds. The engine stays behind this class and
// the dialect, so that another engine could take its place.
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
    sqlite3* handle() const;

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

    // Listeners hear of committed changes to the drafts only: after the outermost transaction commits, or
    // after a write outside any transaction completes. Rolled-back changes are never reported; a row
    // added then changed is reported as added, one added then deleted not at all.
    [[nodiscard]] Subscription subscribeChecks(std::function<void(const RowChanges&)> listener);

    // Long statements consult the check now and then; when it returns true the statement stops with a
    // Cancelled error. cancel() stops the statement running now (from any thread); it has no effect on
    // statements started after it returns control.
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

    // For Statement: compiles engine SQL. An operator's statement is compiled under rules that let it read
    // the Checks table and call the functions a condition has use for, and nothing else: whatever its text
    // says, another table, a view, a pragma, a write or an attached file makes it fail here.
    int prepare(const QByteArray& utf8, sqlite3_stmt** statement, const char** tail, StatementOrigin origin);
    // For Statement: steps it with the session's bookkeeping (change tracking and cancelling); returns
    // the engine result. A step still running at the deadline is stopped (SQLITE_INTERRUPT) and
    // lastStepTimedOut() then tells so.
    int step(sqlite3_stmt* statement, std::optional<std::chrono::steady_clock::time_point> deadline = {});
    bool lastStepTimedOut() const;
    // The rows changed by the last write that completed (before any listener ran).
    qint64 lastChanges() const;

private:
    Session(sqlite3* db, QString path);
    static std::shared_ptr<Session> openHandle(const QString& path, int flags);
    void afterStatement(std::size_t mark, int rc);
    void requireInnermost(int level) const;
    void deliver();
    void collect(int op, const char* table, qint64 rowid);
    int progress();

    std::unique_ptr<Private> d;
};

// Throws the DbError that matches an engine result code.
[[noreturn]] void throwEngineError(sqlite3* db, int rc, const QString& context = {}, const QString& engineMessage = {});

} // namespace vellora
