#include "data/session.h"

#include "common/clock.h"
#include "common/money.h"
#include "common/passwordhash.h"
#include "common/termination.h"
#include "common/usformat.h"
#include "data/dberror.h"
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
#include <QSet>
#include <sqlite3.h>
#include <sys/stat.h>
#include <utility>

namespace vellora {

namespace {

// ---- Functions of the program's dialect ----------------------------------------------------------------

QString argText(sqlite3_value* v)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
}

void resultText(sqlite3_context* ctx, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_result_text(ctx, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
}

std::optional<QDateTime> argDate(sqlite3_value* v)
{
    if (sqlite3_value_type(v) == SQLITE_NULL)
        return std::nullopt;
    return us::fromStorage(argText(v));
}

// The date as the program displays it, so that LIKE '1/31/2026%' finds the drafts of that day.
void fnDateText(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto d = argDate(argv[0]);
    resultText(ctx, d ? us::generalDate(*d) : argText(argv[0]));
}

void fnLeft(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    resultText(ctx, argText(argv[0]).left(sqlite3_value_int(argv[1])));
}

void fnRight(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    resultText(ctx, argText(argv[0]).right(sqlite3_value_int(argv[1])));
}

template <int Part> void fnDatePart(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const auto d = argDate(argv[0]);
    if (!d) {
        sqlite3_result_null(ctx);
        return;
    }
    const QDate date = d->date();
    sqlite3_result_int(ctx, Part == 0 ? date.year() : Part == 1 ? date.month() : date.day());
}

void fnNow(sqlite3_context* ctx, int, sqlite3_value**)
{
    resultText(ctx, us::toStorage(nowToSecond()));
}

// An amount in dollars, as a statement writes it, in its stored form of whole ten-thousandths: rounded as
// typed text is (Money::fromVariant); a text that is no number is 0.
void fnUnits(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    try {
        switch (sqlite3_value_type(argv[0])) {
        case SQLITE_NULL:
            sqlite3_result_null(ctx);
            return;
        case SQLITE_INTEGER:
            sqlite3_result_int64(ctx,
                                 Money::fromVariant(QVariant(qint64(sqlite3_value_int64(argv[0]))))->tenThousandths());
            return;
        case SQLITE_FLOAT:
            sqlite3_result_int64(ctx, Money::fromDouble(sqlite3_value_double(argv[0])).tenThousandths());
            return;
        default: {
            const auto amount = Money::parse(QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_value_text(argv[0])), sqlite3_value_bytes(argv[0])));
            sqlite3_result_int64(ctx, amount ? amount->tenThousandths() : 0);
            return;
        }
        }
    } catch (const MoneyRangeError& e) {
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

void fnCStr(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    resultText(ctx, argText(argv[0]));
}

// ---- Case without regard to script ------------------------------------------------------------------------
// The engine folds only ASCII letters; operators type names in every alphabet ("Émile"). Text that is
// all ASCII keeps the engine's fast byte comparison; anything else is folded by Qt.

bool isAscii(const unsigned char* s, int n)
{
    for (int i = 0; i < n; ++i)
        if (s[i] >= 0x80)
            return false;
    return true;
}

unsigned char asciiLower(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

int sign(int v)
{
    return (v > 0) - (v < 0);
}

int nocaseCompare(void*, int n1, const void* p1, int n2, const void* p2)
{
    const auto* a = static_cast<const unsigned char*>(p1);
    const auto* b = static_cast<const unsigned char*>(p2);
    const int n = std::min(n1, n2);
    // Identical bytes fold alike, whatever they hold: skip them a word at a time. The first difference
    // then stands after a character boundary or inside a character, where Qt decides as below.
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        quint64 x;
        quint64 y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y)
            break;
    }
    for (; i < n; ++i) {
        if (a[i] >= 0x80 || b[i] >= 0x80) {
            // Decided by Qt on the whole texts; the ASCII prefix compared so far folds the same either way.
            const QString x = QString::fromUtf8(reinterpret_cast<const char*>(a), n1);
            const QString y = QString::fromUtf8(reinterpret_cast<const char*>(b), n2);
            return sign(QString::compare(x, y, Qt::CaseInsensitive));
        }
        const int d = asciiLower(a[i]) - asciiLower(b[i]);
        if (d != 0)
            return sign(d);
    }
    if (n1 == n2)
        return 0;
    // One text is an ASCII prefix of the other: the shorter sorts first, as Qt sorts it.
    return n1 < n2 ? -1 : 1;
}

// LIKE with % and _ and an optional escape character, over folded characters. The search backtracks
// only to the last %, so its cost stays proportional to text times pattern; as that can still be long
// for one call, the search asks now and then whether to stop (nullopt: it was stopped).
template <typename C>
std::optional<bool> likeMatch(const C* p, std::size_t pn, const C* t, std::size_t tn, C esc, bool hasEsc,
                              Session* session)
{
    constexpr std::uint32_t kStepsBetweenChecks = 1u << 16;
    std::uint32_t steps = 0;
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    std::size_t pi = 0;
    std::size_t ti = 0;
    std::size_t starP = none;
    std::size_t starT = 0;
    const auto isWildcard = [&](C c, C wildcard) { return c == wildcard && !(hasEsc && esc == wildcard); };
    while (ti < tn) {
        if (++steps == kStepsBetweenChecks) {
            steps = 0;
            if (session != nullptr && session->stopRequested())
                return std::nullopt;
        }
        if (pi < pn) {
            const C c = p[pi];
            if (hasEsc && c == esc) {
                if (pi + 1 < pn && p[pi + 1] == t[ti]) {
                    pi += 2;
                    ++ti;
                    continue;
                }
            } else if (isWildcard(c, C('%'))) {
                starP = ++pi;
                starT = ti;
                continue;
            } else if (isWildcard(c, C('_')) || c == t[ti]) {
                ++pi;
                ++ti;
                continue;
            }
        }
        if (starP == none)
            return false;
        pi = starP;
        ti = ++starT;
    }
    while (pi < pn && isWildcard(p[pi], C('%')))
        ++pi;
    return pi == pn;
}

void fnLike(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    for (int i = 0; i < argc; ++i) {
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
            sqlite3_result_null(ctx);
            return;
        }
    }
    const auto* pattern = sqlite3_value_text(argv[0]);
    const int patternBytes = sqlite3_value_bytes(argv[0]);
    const auto* text = sqlite3_value_text(argv[1]);
    const int textBytes = sqlite3_value_bytes(argv[1]);
    if (pattern == nullptr || text == nullptr) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    if (patternBytes > sqlite3_limit(sqlite3_context_db_handle(ctx), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1)) {
        sqlite3_result_error(ctx, "LIKE or GLOB pattern too complex", -1);
        return;
    }
    QString escape;
    if (argc == 3) {
        escape = argText(argv[2]);
        if (escape.toUcs4().size() != 1) {
            sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
            return;
        }
    }
    auto* session = static_cast<Session*>(sqlite3_user_data(ctx));
    std::optional<bool> matched;
    if (isAscii(pattern, patternBytes) && isAscii(text, textBytes) &&
        (escape.isEmpty() || escape.at(0).unicode() < 0x80)) {
        QByteArray p(reinterpret_cast<const char*>(pattern), patternBytes);
        QByteArray t(reinterpret_cast<const char*>(text), textBytes);
        for (char& c : p)
            c = static_cast<char>(asciiLower(static_cast<unsigned char>(c)));
        for (char& c : t)
            c = static_cast<char>(asciiLower(static_cast<unsigned char>(c)));
        const char esc = escape.isEmpty() ? '\0' : static_cast<char>(asciiLower(escape.at(0).toLatin1()));
        matched = likeMatch(p.constData(), static_cast<std::size_t>(p.size()), t.constData(),
                            static_cast<std::size_t>(t.size()), esc, !escape.isEmpty(), session);
    } else {
        const QList<uint> p = argText(argv[0]).toCaseFolded().toUcs4();
        const QList<uint> t = argText(argv[1]).toCaseFolded().toUcs4();
        const uint esc = escape.isEmpty() ? 0 : escape.toCaseFolded().toUcs4().value(0);
        matched = likeMatch(p.constData(), static_cast<std::size_t>(p.size()), t.constData(),
                            static_cast<std::size_t>(t.size()), esc, !escape.isEmpty(), session);
    }
    if (!matched) {
        sqlite3_result_error_code(ctx, SQLITE_INTERRUPT);
        return;
    }
    sqlite3_result_int(ctx, *matched ? 1 : 0);
}

void registerFunctions(sqlite3* db, Session* session)
{
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function_v2(db, "vl_datetext", 1, flags, nullptr, fnDateText, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "vl_left", 2, flags, nullptr, fnLeft, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "vl_right", 2, flags, nullptr, fnRight, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "vl_year", 1, flags, nullptr, fnDatePart<0>, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "vl_month", 1, flags, nullptr, fnDatePart<1>, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "vl_day", 1, flags, nullptr, fnDatePart<2>, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "vl_now", 0, SQLITE_UTF8, nullptr, fnNow, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "vl_cstr", 1, flags, nullptr, fnCStr, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "vl_units", 1, flags, nullptr, fnUnits, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "like", 2, flags, session, fnLike, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "like", 3, flags, session, fnLike, nullptr, nullptr, nullptr);
    sqlite3_create_collation_v2(db, "NOCASE", SQLITE_UTF8, nullptr, nocaseCompare, nullptr);
}

// ---- Password ----------------------------------------------------------------------------------------

// Verifying a slow hash on every open would make each operation wait; remember what was verified.
QSet<QByteArray>& verifiedPasswords()
{
    static QSet<QByteArray> verified;
    return verified;
}

QByteArray verificationKey(const QString& storedHash, const QString& password)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(storedHash.toUtf8());
    h.addData(QByteArrayView("\0", 1));
    h.addData(password.toUtf8());
    return h.result();
}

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
    if (verifiedPasswords().contains(key))
        return;
    if (!PasswordHash::verify(stored, password))
        throw DbError(dberr::NotValidPassword, QStringLiteral("Not a valid password."));
    verifiedPasswords().insert(key);
}

// ---- The sessions of the process --------------------------------------------------------------------

struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileId&) const = default;
};

FileId fileId(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return {info.st_dev, info.st_ino};
}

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

constexpr int kProgressInterval = 1000; // engine steps between cancel checks

bool anyStatementBusy(sqlite3* db)
{
    for (sqlite3_stmt* s = sqlite3_next_stmt(db, nullptr); s != nullptr; s = sqlite3_next_stmt(db, s))
        if (sqlite3_stmt_busy(s) != 0)
            return true;
    return false;
}

// The functions a condition on the drafts has use for: the engine's plain ones for text, numbers and
// dates, and the program's own. Anything else (the tokenizer's address, blobs of any size, the engine's
// own settings) is refused in an operator's statement.
bool conditionFunction(const char* name)
{
    static const char* const allowed[] = {
        "abs",      "avg",      "coalesce",  "count",     "date",        "datetime", "glob",       "group_concat",
        "ifnull",   "iif",      "instr",     "julianday", "length",      "like",     "likelihood", "likely",
        "lower",    "ltrim",    "max",       "min",       "nullif",      "replace",  "round",      "rtrim",
        "strftime", "substr",   "substring", "sum",       "time",        "total",    "trim",       "typeof",
        "unicode",  "unlikely", "upper",     "vl_cstr",   "vl_datetext", "vl_day",   "vl_left",    "vl_month",
        "vl_now",   "vl_right", "vl_year",
    };
    for (const char* a : allowed)
        if (sqlite3_stricmp(name, a) == 0)
            return true;
    return false;
}

// An operator's statement reads the drafts' table of the main file, and calls the functions above.
int authorizeOperator(int action, const char* arg1, const char* arg2, const char* database)
{
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    case SQLITE_READ:
        // A read through a view or a common table expression names the table underneath, so a view is
        // judged by what it reads.
        return arg1 != nullptr && sqlite3_stricmp(arg1, "Checks") == 0 &&
                       (database == nullptr || sqlite3_stricmp(database, "main") == 0)
                   ? SQLITE_OK
                   : SQLITE_DENY;
    case SQLITE_FUNCTION:
        return arg2 != nullptr && conditionFunction(arg2) ? SQLITE_OK : SQLITE_DENY;
    default:
        return SQLITE_DENY;
    }
}

int authorize(void* operatorPrepare, int action, const char* arg1, const char* arg2, const char* database, const char*)
{
    if (*static_cast<const bool*>(operatorPrepare))
        return authorizeOperator(action, arg1, arg2, database);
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

} // namespace

struct Session::Private {
    sqlite3* db = nullptr;
    QString path;
    QString registryKey;

    struct Level {
        bool savepoint = false;
        std::size_t mark = 0; // journal size when it began
    };
    std::vector<Level> levels;
    // Row events on Checks not yet reported, in order: (engine operation, rowid).
    std::vector<std::pair<int, qint64>> journal;
    qint64 lastChanges = 0;

    std::map<std::uint64_t, std::function<void(const RowChanges&)>> listeners;
    std::uint64_t nextListener = 1;
    bool delivering = false;

    std::function<bool()> cancelCheck;
    std::atomic<bool> interrupted{false}; // cancel() was called; cleared when a statement starts on an idle handle
    std::optional<std::chrono::steady_clock::time_point> deadline;
    bool timedOut = false;
    bool operatorPrepare = false; // an operator's statement is being compiled
};

Session::Session(sqlite3* db, QString path) : d(std::make_unique<Private>())
{
    d->db = db;
    d->path = std::move(path);
}

Session::~Session()
{
    {
        std::lock_guard lock(registryMutex());
        auto it = registry().find(d->registryKey);
        if (it != registry().end() && it->second.session.expired())
            registry().erase(it);
    }
    sqlite3_close_v2(d->db);
}

const QString& Session::path() const
{
    return d->path;
}

sqlite3* Session::handle() const
{
    return d->db;
}

std::shared_ptr<Session> Session::openHandle(const QString& path, int flags)
{
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, flags, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close_v2(raw);
        if (rc == SQLITE_CANTOPEN)
            throw DbError(dberr::FileNotFound, QStringLiteral("Could not open the database file '%1'.").arg(path));
        throwEngineError(nullptr, rc, path);
    }
    std::shared_ptr<Session> session(new Session(raw, path));
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, 5000);
    // "name" is a column, never text: a misspelt column fails instead of comparing a constant.
    sqlite3_db_config(raw, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(raw, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    sqlite3_limit(raw, SQLITE_LIMIT_LENGTH, kMaxValueBytes);
    registerFunctions(raw, session.get());

    Session* self = session.get();
    sqlite3_progress_handler(
        raw, kProgressInterval, [](void* p) { return static_cast<Session*>(p)->progress(); }, self);
    sqlite3_update_hook(
        raw,
        [](void* p, int op, const char* database, const char* table, sqlite3_int64 rowid) {
            if (sqlite3_stricmp(database, "main") == 0)
                static_cast<Session*>(p)->collect(op, table, rowid);
        },
        self);
    sqlite3_rollback_hook(
        raw,
        [](void* p) {
            // The whole transaction is gone: nothing it did may be reported.
            auto* s = static_cast<Session*>(p);
            s->d->journal.clear();
            for (Private::Level& level : s->d->levels)
                level.mark = 0;
        },
        self);
    sqlite3_set_authorizer(raw, authorize, &session->d->operatorPrepare);
    return session;
}

std::shared_ptr<Session> Session::open(const QString& path, const QString& password, bool* opened)
{
    const QFileInfo info(path);
    if (!info.isFile())
        throw DbError(dberr::FileNotFound, QStringLiteral("Could not find file '%1'.").arg(path));
    const QString key = info.canonicalFilePath();
    const FileId id = fileId(key);
    std::shared_ptr<Session> session;
    bool fresh = false;
    {
        std::lock_guard lock(registryMutex());
        auto it = registry().find(key);
        if (it != registry().end() && it->second.id == id)
            session = it->second.session.lock();
        if (!session) {
            session = openHandle(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
            session->d->registryKey = key;
            registry()[key] = RegistryEntry{session, id};
            fresh = true;
        }
    }
    checkPassword(session, password);
    if (opened != nullptr)
        *opened = fresh;
    return session;
}

std::shared_ptr<Session> Session::openPrivate(const QString& path)
{
    return openHandle(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
}

std::shared_ptr<Session> Session::openReadOnly(const QString& path, const QString& password)
{
    if (!QFileInfo(path).isFile())
        throw DbError(dberr::FileNotFound, QStringLiteral("Could not find file '%1'.").arg(path));
    std::shared_ptr<Session> session = openHandle(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
    checkPassword(session, password);
    return session;
}

int Session::liveSessionCount()
{
    std::lock_guard lock(registryMutex());
    return static_cast<int>(std::count_if(registry().begin(), registry().end(),
                                          [](const auto& entry) { return !entry.second.session.expired(); }));
}

// ---- Statements ----------------------------------------------------------------------------------------

int Session::prepare(const QByteArray& utf8, sqlite3_stmt** statement, const char** tail, StatementOrigin origin)
{
    d->operatorPrepare = origin == StatementOrigin::Operator;
    const int rc = sqlite3_prepare_v2(d->db, utf8.constData(), static_cast<int>(utf8.size()), statement, tail);
    d->operatorPrepare = false;
    return rc;
}

int Session::step(sqlite3_stmt* statement, std::optional<std::chrono::steady_clock::time_point> deadline)
{
    const std::size_t mark = d->journal.size();
    // As the engine's own interrupt: a cancel() made while nothing ran does not stop what starts later.
    if (d->interrupted && !anyStatementBusy(d->db))
        d->interrupted = false;
    const auto outer = d->deadline;
    d->deadline = deadline;
    d->timedOut = false;
    const int rc = sqlite3_step(statement);
    d->deadline = outer;
    if (rc != SQLITE_ROW)
        afterStatement(mark, rc);
    return rc;
}

bool Session::lastStepTimedOut() const
{
    return d->timedOut;
}

bool Session::inEngineTransaction() const
{
    return sqlite3_get_autocommit(d->db) == 0;
}

qint64 Session::lastChanges() const
{
    return d->lastChanges;
}

void Session::afterStatement(std::size_t mark, int rc)
{
    if (rc == SQLITE_DONE)
        d->lastChanges = sqlite3_changes64(d->db);
    else if (d->journal.size() > mark)
        d->journal.resize(mark); // the engine undid the failed statement
    if (d->levels.empty() && sqlite3_get_autocommit(d->db) != 0)
        deliver();
}

void Session::executeScript(const QString& engineSql)
{
    const QByteArray utf8 = engineSql.toUtf8();
    const char* sql = utf8.constData();
    const char* end = sql + utf8.size();
    while (sql < end) {
        sqlite3_stmt* st = nullptr;
        const char* tail = nullptr;
        int rc = sqlite3_prepare_v2(d->db, sql, static_cast<int>(end - sql), &st, &tail);
        if (rc != SQLITE_OK)
            throwEngineError(d->db, rc);
        sql = tail;
        if (st == nullptr)
            continue; // blanks or a comment
        while ((rc = step(st)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) {
            const QString message = QString::fromUtf8(sqlite3_errmsg(d->db));
            sqlite3_finalize(st);
            throwEngineError(d->db, rc, {}, message);
        }
        sqlite3_finalize(st);
    }
}

// ---- Transactions -------------------------------------------------------------------------------------

int Session::beginTransaction()
{
    const bool outermost = sqlite3_get_autocommit(d->db) != 0;
    const int level = static_cast<int>(d->levels.size()) + 1;
    if (outermost && !d->levels.empty())
        d->levels.clear(); // the engine ended the transaction these belonged to
    if (outermost)
        executeScript(QStringLiteral("BEGIN IMMEDIATE"));
    else
        executeScript(QStringLiteral("SAVEPOINT vl_%1").arg(level));
    d->levels.push_back(Private::Level{!outermost, d->journal.size()});
    return static_cast<int>(d->levels.size());
}

int Session::transactionDepth() const
{
    return static_cast<int>(d->levels.size());
}

void Session::requireInnermost(int level) const
{
    if (level != static_cast<int>(d->levels.size()))
        throw DbError(dberr::General, QStringLiteral("A transaction can end only after the ones begun inside it."));
}

void Session::commitTransaction(int level)
{
    requireInnermost(level);
    if (d->levels.back().savepoint) {
        executeScript(QStringLiteral("RELEASE vl_%1").arg(level));
        d->levels.pop_back();
        return;
    }
    if (sqlite3_get_autocommit(d->db) != 0) {
        // The engine already rolled it back (an interrupted write, a full disk).
        d->levels.pop_back();
        throw DbError(dberr::General, QStringLiteral("The transaction was rolled back; nothing was saved."));
    }
    executeScript(QStringLiteral("COMMIT"));
    d->levels.pop_back();
    deliver();
}

void Session::rollbackTransaction(int level)
{
    requireInnermost(level);
    const Private::Level ended = d->levels.back();
    d->levels.pop_back();
    if (sqlite3_get_autocommit(d->db) != 0) {
        d->journal.clear();
        return; // nothing left to undo
    }
    if (ended.savepoint) {
        executeScript(QStringLiteral("ROLLBACK TO vl_%1").arg(level));
        executeScript(QStringLiteral("RELEASE vl_%1").arg(level));
        if (d->journal.size() > ended.mark)
            d->journal.resize(ended.mark);
    } else {
        executeScript(QStringLiteral("ROLLBACK"));
        d->journal.clear();
    }
}

// ---- Change notification ----------------------------------------------------------------------------

void Session::collect(int op, const char* table, qint64 rowid)
{
    if (sqlite3_stricmp(table, "Checks") == 0)
        d->journal.emplace_back(op, rowid);
}

Session::Subscription Session::subscribeChecks(std::function<void(const RowChanges&)> listener)
{
    const std::uint64_t id = d->nextListener++;
    d->listeners.emplace(id, std::move(listener));
    return Subscription(weak_from_this(), id);
}

void Session::deliver()
{
    if (d->delivering || d->journal.empty())
        return;
    d->delivering = true;
    const qint64 rowid = sqlite3_last_insert_rowid(d->db);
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
                it = net.insert(id, Net{op != SQLITE_INSERT, true});
            it->after = op != SQLITE_DELETE;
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
        std::sort(changes.inserted.begin(), changes.inserted.end());
        std::sort(changes.changed.begin(), changes.changed.end());
        std::sort(changes.deleted.begin(), changes.deleted.end());
        // A listener may unsubscribe itself or others while it runs.
        std::vector<std::uint64_t> ids;
        for (const auto& entry : d->listeners)
            ids.push_back(entry.first);
        for (std::uint64_t id : ids) {
            auto it = d->listeners.find(id);
            if (it == d->listeners.end())
                continue;
            const auto listener = it->second;
            try {
                listener(changes);
            } catch (const std::exception& e) {
                // The write itself succeeded; a listener's failure is its own.
                qWarning("A change listener failed: %s", e.what());
            }
        }
    }
    // What listeners ran must not change what the writer reads back.
    sqlite3_set_last_insert_rowid(d->db, rowid);
    d->delivering = false;
}

Session::Subscription::~Subscription()
{
    unsubscribe();
}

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
    if (const auto session = m_session.lock())
        session->d->listeners.erase(m_id);
    m_id = 0;
    m_session.reset();
}

// ---- Cancelling -------------------------------------------------------------------------------------

void Session::setCancelCheck(std::function<bool()> check)
{
    d->cancelCheck = std::move(check);
}

void Session::cancel()
{
    d->interrupted = true;
    sqlite3_interrupt(d->db);
}

bool Session::stopRequested()
{
    // A signal that ends the program stops a long statement too, so its work rolls back at once.
    if (Termination::requested())
        return true;
    if (d->deadline && std::chrono::steady_clock::now() >= *d->deadline) {
        d->timedOut = true;
        return true;
    }
    if (d->interrupted)
        return true;
    return d->cancelCheck && d->cancelCheck();
}

int Session::progress()
{
    return stopRequested() ? 1 : 0;
}

namespace {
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

// ---- Errors ---------------------------------------------------------------------------------------------

void throwEngineError(sqlite3* db, int rc, const QString& context, const QString& engineMessage)
{
    const QString engine = !engineMessage.isEmpty() ? engineMessage
                           : db != nullptr          ? QString::fromUtf8(sqlite3_errmsg(db))
                                                    : QString::fromUtf8(sqlite3_errstr(rc));
    const QString where = context.isEmpty() ? QString() : QLatin1String(" (") + context + u')';
    switch (rc & 0xff) {
    case SQLITE_CONSTRAINT:
        if (rc == SQLITE_CONSTRAINT_PRIMARYKEY || rc == SQLITE_CONSTRAINT_UNIQUE)
            throw DbError(dberr::DuplicateKey,
                          QStringLiteral("The changes you requested were not successful because they would create "
                                         "duplicate values in the index or primary key: ") +
                              engine);
        throw DbError(dberr::General, engine + where);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        throw DbError(dberr::Busy, QStringLiteral("Could not update; currently locked by another user: ") + engine);
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        throw DbError(dberr::UnrecognizedFormat, QStringLiteral("Unrecognized database format") + where + u'.');
    case SQLITE_CANTOPEN:
        throw DbError(dberr::FileNotFound, QStringLiteral("Could not open the database file") + where + u'.');
    case SQLITE_READONLY:
        throw DbError(dberr::General, QStringLiteral("The database file cannot be written: ") + engine);
    case SQLITE_AUTH:
        throw DbError(dberr::General, QStringLiteral("The statement reads or does what it may not: ") + engine);
    case SQLITE_INTERRUPT:
        throw DbError(dberr::Cancelled, QStringLiteral("Operation canceled; the statement was stopped."));
    case SQLITE_TOOBIG:
        throw DbError(dberr::General, QStringLiteral("The statement would make a value larger than %1 MB.")
                                          .arg(Session::kMaxValueBytes / (1024 * 1024)));
    case SQLITE_ERROR:
        if (engine.startsWith(QLatin1String("no such column")) || engine.startsWith(QLatin1String("no such table")))
            throw DbError(dberr::ItemNotFound, engine + where);
        if (engine.startsWith(QLatin1String("not authorized")))
            throw DbError(dberr::General,
                          QStringLiteral("The statement uses a function that cannot be used here") + where + u'.');
        throw DbError(dberr::SyntaxError, engine + where);
    default:
        throw DbError(dberr::General, engine + where);
    }
}

} // namespace vellora
