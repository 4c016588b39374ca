#include "common/clock.h"
#include "common/money.h"
#include "common/usformat.h"
#include "data/sqliteengine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <QDateTime>
#include <QList>
#include <string>
#include <vector>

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

// An amount in its stored form: dollars, a whole number when whole, else a double (exact for the program
// up to 2^51 ten-thousandths), else its decimal text.
void resultAmount(sqlite3_context* ctx, qint64 units)
{
    constexpr qint64 kExactAsDouble = qint64(1) << 51;
    if (units % Money::kScale == 0)
        sqlite3_result_int64(ctx, units / Money::kScale);
    else if (std::llabs(units) < kExactAsDouble)
        sqlite3_result_double(ctx, static_cast<double>(units) / static_cast<double>(Money::kScale));
    else
        resultText(ctx, Money::fromTenThousandths(units).toString());
}

// An amount in dollars, as a statement writes it, in its stored form: rounded as typed text is
// (Money::fromVariant); a text that is no number is 0.
void fnUnits(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    try {
        switch (sqlite3_value_type(argv[0])) {
        case SQLITE_NULL:
            sqlite3_result_null(ctx);
            return;
        case SQLITE_INTEGER:
            resultAmount(ctx, Money::fromVariant(QVariant(qint64(sqlite3_value_int64(argv[0]))))->tenThousandths());
            return;
        case SQLITE_FLOAT:
            resultAmount(ctx, Money::fromDouble(sqlite3_value_double(argv[0])).tenThousandths());
            return;
        default: {
            const auto amount = Money::parse(QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_value_text(argv[0])), sqlite3_value_bytes(argv[0])));
            resultAmount(ctx, amount ? amount->tenThousandths() : 0);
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
                              const std::function<bool()>* stop)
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
            if (stop != nullptr && *stop && (*stop)())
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
    const auto* stop = static_cast<const std::function<bool()>*>(sqlite3_user_data(ctx));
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
                            static_cast<std::size_t>(t.size()), esc, !escape.isEmpty(), stop);
    } else {
        const QList<uint> p = argText(argv[0]).toCaseFolded().toUcs4();
        const QList<uint> t = argText(argv[1]).toCaseFolded().toUcs4();
        const uint esc = escape.isEmpty() ? 0 : escape.toCaseFolded().toUcs4().value(0);
        matched = likeMatch(p.constData(), static_cast<std::size_t>(p.size()), t.constData(),
                            static_cast<std::size_t>(t.size()), esc, !escape.isEmpty(), stop);
    }
    if (!matched) {
        sqlite3_result_error_code(ctx, SQLITE_INTERRUPT);
        return;
    }
    sqlite3_result_int(ctx, *matched ? 1 : 0);
}

// ---- The engine's text searches, with a stop check -------------------------------------------------
// The engine's own instr, replace and trim compare every place of one value with the whole of another:
// over two long values one call takes far longer than any time limit, and the engine's stop check only
// runs between calls. These do the same work in the same way, and ask between places.

// Counts the bytes compared; every few million, asks whether to stop.
class StopBudget {
public:
    explicit StopBudget(sqlite3_context* ctx)
        : m_stop(static_cast<const std::function<bool()>*>(sqlite3_user_data(ctx)))
    {
    }
    // False when the statement is to stop.
    bool spend(std::size_t bytes)
    {
        m_spent += bytes + 1;
        if (m_spent < kBytesBetweenChecks)
            return true;
        m_spent = 0;
        return m_stop == nullptr || !*m_stop || !(*m_stop)();
    }

private:
    static constexpr std::size_t kBytesBetweenChecks = 4 * 1024 * 1024;
    const std::function<bool()>* m_stop;
    std::size_t m_spent = 0;
};

// instr(X, Y): where Y first appears in X, counted in characters (in bytes when both are blobs); 0 when
// it does not, 1 for an empty Y, NULL when either is NULL.
void fnInstr(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const int haystackType = sqlite3_value_type(argv[0]);
    const int needleType = sqlite3_value_type(argv[1]);
    if (haystackType == SQLITE_NULL || needleType == SQLITE_NULL)
        return;
    const bool text = haystackType != SQLITE_BLOB || needleType != SQLITE_BLOB;
    const auto* haystack = static_cast<const unsigned char*>(
        text ? static_cast<const void*>(sqlite3_value_text(argv[0])) : sqlite3_value_blob(argv[0]));
    int haystackBytes = sqlite3_value_bytes(argv[0]);
    const auto* needle = static_cast<const unsigned char*>(text ? static_cast<const void*>(sqlite3_value_text(argv[1]))
                                                                : sqlite3_value_blob(argv[1]));
    const int needleBytes = sqlite3_value_bytes(argv[1]);
    if (needleBytes > 0 && (haystack == nullptr || needle == nullptr)) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    StopBudget budget(ctx);
    sqlite3_int64 place = 1;
    if (needleBytes > 0) {
        while (
            needleBytes <= haystackBytes &&
            (haystack[0] != needle[0] || std::memcmp(haystack, needle, static_cast<std::size_t>(needleBytes)) != 0)) {
            if (!budget.spend(static_cast<std::size_t>(needleBytes))) {
                sqlite3_result_error_code(ctx, SQLITE_INTERRUPT);
                return;
            }
            ++place;
            do {
                --haystackBytes;
                ++haystack;
            } while (text && haystackBytes > 0 && (haystack[0] & 0xc0) == 0x80);
        }
        if (needleBytes > haystackBytes)
            place = 0;
    }
    sqlite3_result_int64(ctx, place);
}

// replace(X, Y, Z): X with every Y in it, left to right, made Z; X itself for an empty Y; NULL when any
// is NULL.
void fnReplace(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const auto* subject = sqlite3_value_text(argv[0]);
    if (subject == nullptr)
        return;
    const int subjectBytes = sqlite3_value_bytes(argv[0]);
    const auto* pattern = sqlite3_value_text(argv[1]);
    if (pattern == nullptr)
        return;
    if (pattern[0] == 0) {
        sqlite3_result_value(ctx, argv[0]);
        return;
    }
    const int patternBytes = sqlite3_value_bytes(argv[1]);
    const auto* replacement = sqlite3_value_text(argv[2]);
    if (replacement == nullptr)
        return;
    const int replacementBytes = sqlite3_value_bytes(argv[2]);
    const auto limit = static_cast<std::size_t>(sqlite3_limit(sqlite3_context_db_handle(ctx), SQLITE_LIMIT_LENGTH, -1));
    StopBudget budget(ctx);
    std::string out;
    int i = 0;
    for (; i <= subjectBytes - patternBytes; ++i) {
        if (!budget.spend(static_cast<std::size_t>(patternBytes))) {
            sqlite3_result_error_code(ctx, SQLITE_INTERRUPT);
            return;
        }
        if (subject[i] == pattern[0] &&
            std::memcmp(subject + i, pattern, static_cast<std::size_t>(patternBytes)) == 0) {
            out.append(reinterpret_cast<const char*>(replacement), static_cast<std::size_t>(replacementBytes));
            i += patternBytes - 1;
        } else {
            out.push_back(static_cast<char>(subject[i]));
        }
        if (out.size() > limit) {
            sqlite3_result_error_toobig(ctx);
            return;
        }
    }
    out.append(reinterpret_cast<const char*>(subject) + i, static_cast<std::size_t>(subjectBytes - i));
    if (out.size() > limit) {
        sqlite3_result_error_toobig(ctx);
        return;
    }
    sqlite3_result_text64(ctx, out.data(), out.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// trim, ltrim, rtrim (X[, Y]): X without the characters of Y (a blank when not given) at its start, its
// end or both; NULL when either is NULL.
template <bool Left, bool Right> void fnTrim(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return;
    const auto* in = sqlite3_value_text(argv[0]);
    if (in == nullptr)
        return;
    int inBytes = sqlite3_value_bytes(argv[0]);
    // The set's characters, each as its bytes.
    std::vector<std::pair<const unsigned char*, int>> set;
    if (argc == 1) {
        static const unsigned char blank[] = " ";
        set.emplace_back(blank, 1);
    } else {
        const auto* chars = sqlite3_value_text(argv[1]);
        if (chars == nullptr)
            return;
        const int charsBytes = sqlite3_value_bytes(argv[1]);
        for (int i = 0; i < charsBytes && chars[i] != 0;) {
            int length = 1;
            if (chars[i] >= 0xc0)
                while (i + length < charsBytes && (chars[i + length] & 0xc0) == 0x80)
                    ++length;
            set.emplace_back(chars + i, length);
            i += length;
        }
    }
    StopBudget budget(ctx);
    const auto inSet = [&](const unsigned char* at, bool fromEnd, int* length) {
        for (const auto& [bytes, n] : set) {
            if (n <= inBytes && std::memcmp(fromEnd ? at - n : at, bytes, static_cast<std::size_t>(n)) == 0) {
                *length = n;
                return true;
            }
        }
        return false;
    };
    int length = 0;
    if (!set.empty()) {
        if (Left) {
            while (inBytes > 0 && inSet(in, false, &length)) {
                in += length;
                inBytes -= length;
                if (!budget.spend(set.size())) {
                    sqlite3_result_error_code(ctx, SQLITE_INTERRUPT);
                    return;
                }
            }
        }
        if (Right) {
            while (inBytes > 0 && inSet(in + inBytes, true, &length)) {
                inBytes -= length;
                if (!budget.spend(set.size())) {
                    sqlite3_result_error_code(ctx, SQLITE_INTERRUPT);
                    return;
                }
            }
        }
    }
    sqlite3_result_text(ctx, reinterpret_cast<const char*>(in), inBytes, SQLITE_TRANSIENT);
}

// The functions a condition on the drafts has use for: the engine's plain ones for text, numbers and
// dates, and the program's own. Anything else (the tokenizer's address, blobs of any size, the engine's
// own settings) is refused in an operator's statement.
// An amount in whole ten-thousandths as dollars: a whole number when it is whole dollars, as the file's
// numbers always read, else a double. A double (a value from before amounts were kept whole) divides
// as it is.
// A stored amount in dollars, as a computation reads it: a number is one already; the decimal text of a
// large amount becomes the nearest number.
void fnDollars(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    switch (sqlite3_value_numeric_type(argv[0])) {
    case SQLITE_NULL:
        sqlite3_result_null(ctx);
        return;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        sqlite3_result_value(ctx, argv[0]);
        return;
    default:
        sqlite3_result_int64(ctx, 0);
        return;
    }
}

bool conditionFunction(const char* name)
{
    static const char* const allowed[] = {
        "abs",      "avg",      "coalesce",  "count",      "date",        "datetime", "glob",       "group_concat",
        "ifnull",   "iif",      "instr",     "julianday",  "length",      "like",     "likelihood", "likely",
        "lower",    "ltrim",    "max",       "min",        "nullif",      "replace",  "round",      "rtrim",
        "strftime", "substr",   "substring", "sum",        "time",        "total",    "trim",       "typeof",
        "unicode",  "unlikely", "upper",     "vl_cstr",    "vl_datetext", "vl_day",   "vl_left",    "vl_month",
        "vl_now",   "vl_right", "vl_year",   "vl_dollars",
    };
    for (const char* a : allowed)
        if (sqlite3_stricmp(name, a) == 0)
            return true;
    return false;
}

} // namespace

namespace sqlitefunctions {

void registerAll(sqlite3* db, const std::function<bool()>* stopRequested)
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
    sqlite3_create_function_v2(db, "vl_dollars", 1, flags, nullptr, fnDollars, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "like", 2, flags, const_cast<std::function<bool()>*>(stopRequested), fnLike, nullptr,
                               nullptr, nullptr);
    sqlite3_create_function_v2(db, "like", 3, flags, const_cast<std::function<bool()>*>(stopRequested), fnLike, nullptr,
                               nullptr, nullptr);
    void* stop = const_cast<std::function<bool()>*>(stopRequested);
    sqlite3_create_function_v2(db, "instr", 2, flags, stop, fnInstr, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "replace", 3, flags, stop, fnReplace, nullptr, nullptr, nullptr);
    for (const int args : {1, 2}) {
        sqlite3_create_function_v2(db, "trim", args, flags, stop, fnTrim<true, true>, nullptr, nullptr, nullptr);
        sqlite3_create_function_v2(db, "ltrim", args, flags, stop, fnTrim<true, false>, nullptr, nullptr, nullptr);
        sqlite3_create_function_v2(db, "rtrim", args, flags, stop, fnTrim<false, true>, nullptr, nullptr, nullptr);
    }
    sqlite3_create_collation_v2(db, "NOCASE", SQLITE_UTF8, nullptr, nocaseCompare, nullptr);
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

} // namespace sqlitefunctions

} // namespace vellora
