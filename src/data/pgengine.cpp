#include "data/pgengine.h"

#include "common/money.h"
#include "common/prompter.h"
#include "data/connection.h"
#include "data/databaseaddress.h"
#include "data/dberror.h"
#include "data/serverlogin.h"
#include "data/session.h"
#include "data/sqltokenizer.h"
#include "data/statement.h"

#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <poll.h>
#include <QCoreApplication>
#include <QHash>
#include <QSet>
#include <QThread>

namespace vellora {

namespace {

using T = SqlToken::Type;

// Type oids of the server's built-in types (pg_type.h), fixed since the server's first releases.
constexpr unsigned kBool = 16;
constexpr unsigned kBytea = 17;
constexpr unsigned kInt8 = 20;
constexpr unsigned kInt2 = 21;
constexpr unsigned kInt4 = 23;
constexpr unsigned kText = 25;
constexpr unsigned kOid = 26;
constexpr unsigned kFloat4 = 700;
constexpr unsigned kFloat8 = 701;
constexpr unsigned kNumeric = 1700;

constexpr int kPollMilliseconds = 50; // between two looks at the stop check while the server works

// What the program's functions may be called in an operator's condition, on this engine as on the
// embedded one; the server's own names for the same things are added.
bool conditionFunction(const QString& lower)
{
    static const QSet<QString> allowed{
        QStringLiteral("abs"),         QStringLiteral("avg"),        QStringLiteral("coalesce"),
        QStringLiteral("count"),       QStringLiteral("ifnull"),     QStringLiteral("instr"),
        QStringLiteral("length"),      QStringLiteral("lower"),      QStringLiteral("ltrim"),
        QStringLiteral("max"),         QStringLiteral("min"),        QStringLiteral("nullif"),
        QStringLiteral("replace"),     QStringLiteral("round"),      QStringLiteral("rtrim"),
        QStringLiteral("substr"),      QStringLiteral("substring"),  QStringLiteral("sum"),
        QStringLiteral("trim"),        QStringLiteral("upper"),      QStringLiteral("vl_cstr"),
        QStringLiteral("vl_datetext"), QStringLiteral("vl_day"),     QStringLiteral("vl_left"),
        QStringLiteral("vl_month"),    QStringLiteral("vl_now"),     QStringLiteral("vl_right"),
        QStringLiteral("vl_year"),     QStringLiteral("vl_dollars"),
    };
    return allowed.contains(lower);
}

// Where the server would read an operator's statement otherwise than the tokenizer does, the statement is
// refused: what the checks below judge must be what the server runs. The server's escape strings (E'\''),
// dollar quotes ($$...$$), Unicode escapes (U&'...', U&"..."), nested block comments and a number glued to
// what follows it, and a carriage return in a line comment are all read differently there.
std::optional<QString> unreadableForServer(const QList<SqlToken>& tokens, qsizetype end)
{
    const auto glued = [&](qsizetype i) { return i + 1 < end ? &tokens[i + 1] : nullptr; };
    for (qsizetype i = 0; i < end; ++i) {
        const SqlToken& tok = tokens[i];
        if (tok.unterminated)
            return tok.text.left(20);
        switch (tok.type) {
        case T::Word: {
            const SqlToken* next = glued(i);
            // A word the server takes for a number (1e, .5e) or a dollar quote ($q) followed by something else.
            const QChar first = tok.text.at(0);
            if (!(first.isLetter() || first == u'_' || first.unicode() >= 0x80))
                return tok.text;
            if (tok.isWord("E") && next != nullptr && next->type == T::String)
                return tok.text + next->text.left(20);
            if (tok.isWord("U") && next != nullptr && next->isSymbol("&"))
                return tok.text + next->text;
            break;
        }
        case T::Comment:
            // The server's block comments nest, and its line comments end at a carriage return too.
            if (tok.text.startsWith(QLatin1String("/*")) ? tok.text.indexOf(QLatin1String("/*"), 2) >= 0
                                                         : tok.text.contains(u'\r'))
                return tok.text.left(20);
            break;
        case T::DateLiteral:
            return tok.text.left(20);
        case T::Parameter:
            if (!tok.text.startsWith(u'?'))
                return tok.text.left(20);
            break;
        default:
            break;
        }
    }
    return std::nullopt;
}

// Words of the language that a parenthesis may follow: not function calls.
bool keywordBeforeParenthesis(const QString& upper)
{
    static const QSet<QString> words{
        QStringLiteral("IN"),     QStringLiteral("EXISTS"),    QStringLiteral("CAST"),     QStringLiteral("NOT"),
        QStringLiteral("AND"),    QStringLiteral("OR"),        QStringLiteral("VALUES"),   QStringLiteral("AS"),
        QStringLiteral("OVER"),   QStringLiteral("FILTER"),    QStringLiteral("ANY"),      QStringLiteral("ALL"),
        QStringLiteral("SOME"),   QStringLiteral("WHEN"),      QStringLiteral("THEN"),     QStringLiteral("ELSE"),
        QStringLiteral("ON"),     QStringLiteral("USING"),     QStringLiteral("WHERE"),    QStringLiteral("SELECT"),
        QStringLiteral("FROM"),   QStringLiteral("JOIN"),      QStringLiteral("LIKE"),     QStringLiteral("ILIKE"),
        QStringLiteral("BY"),     QStringLiteral("HAVING"),    QStringLiteral("CASE"),     QStringLiteral("END"),
        QStringLiteral("INTO"),   QStringLiteral("SET"),       QStringLiteral("LIMIT"),    QStringLiteral("OFFSET"),
        QStringLiteral("ESCAPE"), QStringLiteral("IS"),        QStringLiteral("DISTINCT"), QStringLiteral("UNION"),
        QStringLiteral("EXCEPT"), QStringLiteral("INTERSECT"), QStringLiteral("WITH"),     QStringLiteral("LATERAL"),
        QStringLiteral("ORDER"),  QStringLiteral("GROUP"),     QStringLiteral("BETWEEN"),  QStringLiteral("RETURNING"),
    };
    return words.contains(upper);
}

// Words that may follow a query in FROM where an alias could stand: not an alias.
bool endsFromItem(const SqlToken& t)
{
    static const char* const words[] = {"WHERE",     "GROUP", "ORDER", "LIMIT",  "OFFSET", "UNION",  "EXCEPT",
                                        "INTERSECT", "JOIN",  "LEFT",  "RIGHT",  "INNER",  "OUTER",  "CROSS",
                                        "FULL",      "ON",    "USING", "HAVING", "WINDOW", "NATURAL"};
    for (const char* w : words)
        if (t.isWord(w))
            return true;
    return false;
}

// Words that name a type after AS in a cast, never a column.
bool typeWord(const QString& upper)
{
    static const QSet<QString> words{QStringLiteral("DATE"),      QStringLiteral("TEXT"),    QStringLiteral("INTEGER"),
                                     QStringLiteral("REAL"),      QStringLiteral("NUMERIC"), QStringLiteral("BIGINT"),
                                     QStringLiteral("TIMESTAMP"), QStringLiteral("VARCHAR")};
    return words.contains(upper);
}

// The program's word for a server type, as its column kinds read declared types.
QByteArray programType(const QByteArray& formatted, const QByteArray& typeName)
{
    if (typeName == "yesno")
        return "YESNO";
    if (typeName.startsWith("vl_nocase_")) // TEXT(n): the program reads the length from it
        return "TEXT(" + typeName.mid(10) + ')';
    if (formatted.startsWith("numeric(19,4)"))
        return "MONEY";
    if (formatted.startsWith("timestamp") || formatted == "date")
        return "DATETIME";
    if (formatted == "smallint")
        return "SMALLINT";
    if (formatted == "integer" || formatted == "bigint")
        return "INTEGER";
    if (formatted == "double precision" || formatted == "real")
        return "REAL";
    if (formatted == "bytea")
        return "BLOB";
    if (formatted.startsWith("character varying(")) // TEXT(n): the program reads the length from it
        return "TEXT" + formatted.mid(17);
    if (formatted == "citext" || formatted == "text" || formatted.startsWith("character"))
        return "TEXT";
    return {};
}

QByteArray unitsText(qint64 units)
{
    const bool negative = units < 0;
    const quint64 magnitude = negative ? quint64(0) - quint64(units) : quint64(units);
    QByteArray s =
        QByteArray::number(magnitude / 10000) + '.' + QByteArray::number(magnitude % 10000).rightJustified(4, '0');
    return negative ? '-' + s : s;
}

// Whole ten-thousandths of a decimal the server wrote ("-12.3400"); nothing when it is not one.
std::optional<qint64> unitsOf(QByteArrayView text)
{
    const auto money = Money::parse(QString::fromLatin1(text.data(), text.size()));
    if (!money)
        return std::nullopt;
    return money->tenThousandths();
}

bool succeeded(const PGresult* r)
{
    const ExecStatusType status = PQresultStatus(r);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_EMPTY_QUERY;
}

// One statement as the server reads it.
struct Rewritten {
    QByteArray sql;
    int parameters = 0;
    bool readOnly = false;
    bool confined = false; // the operator's: see PgEngine::executeAlone
    std::optional<RowOperation> write;
    QString table;
    bool asksRowid = false;
    bool returning = false;
};

class PgStatement final : public EngineStatement {
public:
    PgStatement(PgEngine& engine, Rewritten statement, PGresult* description)
        : m_engine(engine), m_statement(std::move(statement))
    {
        m_parameters.values.resize(m_statement.parameters);
        m_parameters.nulls.assign(m_statement.parameters, true);
        m_parameters.types.assign(m_statement.parameters, 0);
        m_parameters.formats.assign(m_statement.parameters, 0);
        if (!m_statement.write && description != nullptr) {
            const int n = PQnfields(description);
            for (int i = 0; i < n; ++i) {
                const QByteArray name = PQfname(description, i);
                // The row number is the engine's own, as on the embedded engine: shown only when asked for.
                if (name == "rowid" && PQftablecol(description, i) > 0 && !m_statement.asksRowid)
                    continue;
                Column c;
                c.index = i;
                c.name = name;
                c.type = PQftype(description, i);
                if (PQftable(description, i) != 0)
                    c.declared = engine.declaredType(PQftable(description, i), PQftablecol(description, i));
                m_columns.push_back(std::move(c));
            }
        }
        if (description != nullptr)
            PQclear(description);
    }
    ~PgStatement() override { clearResult(); }
    PgStatement(const PgStatement&) = delete;
    PgStatement& operator=(const PgStatement&) = delete;

    int parameterCount() const override { return m_statement.parameters; }
    void bindNull(int index) override { set(index, {}, 0, 0, true); }
    void bindInt64(int index, qint64 value) override { set(index, QByteArray::number(value), kInt8, 0, false); }
    void bindDouble(int index, double value) override
    {
        set(index, QByteArray::number(value, 'g', 17), kFloat8, 0, false);
    }
    void bindText(int index, QByteArrayView utf8, bool) override
    {
        set(index, utf8.isNull() ? QByteArray("") : utf8.toByteArray(), 0, 0, false);
    }
    void bindBlob(int index, QByteArrayView bytes) override { set(index, bytes.toByteArray(), kBytea, 1, false); }
    void bindAmount(int index, qint64 tenThousandths) override
    {
        set(index, unitsText(tenThousandths), kNumeric, 0, false);
    }
    // The server keeps dollars: one form for both.
    void bindDollars(int index, qint64 tenThousandths) override { bindAmount(index, tenThousandths); }
    // An amount column comes back in whole ten-thousandths already (int64).
    std::optional<qint64> amountUnits(int i) const override
    {
        if (valueType(i) == ValueType::Integer)
            return int64(i);
        return EngineStatement::amountUnits(i);
    }
    void clearBindings() override
    {
        for (int i = 0; i < m_statement.parameters; ++i)
            set(i + 1, {}, 0, 0, true);
    }

    StepResult step() override
    {
        if (!m_ran) {
            m_ran = true;
            m_row = -1;
            try {
                m_result = m_engine.run(m_statement.sql, m_parameters, m_statement.confined);
            } catch (const DbError& e) {
                m_error = e;
                m_ran = false;
                return StepResult::Failed;
            }
            const char* changed = PQcmdTuples(m_result);
            if (m_statement.write) {
                m_engine.setChanges(changed != nullptr && *changed != 0 ? QByteArray(changed).toLongLong() : 0);
                if (m_statement.returning)
                    m_engine.reportRows(*m_statement.write, m_statement.table.toUtf8(), m_result, 0);
                clearResult();
                return StepResult::Done;
            }
        }
        if (m_result == nullptr)
            return StepResult::Done;
        ++m_row;
        m_cells.clear();
        return m_row < PQntuples(m_result) ? StepResult::Row : StepResult::Done;
    }
    DbError stepError() const override
    {
        return m_error ? *m_error : DbError(dberr::General, QStringLiteral("The statement has not failed."));
    }
    void reset() override
    {
        clearResult();
        m_ran = false;
        m_row = -1;
    }
    bool isBusy() const override { return m_ran && m_result != nullptr && m_row < PQntuples(m_result); }
    bool isReadOnly() const override { return m_statement.readOnly; }

    int columnCount() const override { return static_cast<int>(m_columns.size()); }
    QByteArrayView columnName(int i) const override { return m_columns[i].name; }
    QByteArrayView declaredType(int i) const override { return m_columns[i].declared; }
    ValueType valueType(int i) const override
    {
        const Column& c = m_columns[i];
        if (current() == nullptr || PQgetisnull(m_result, m_row, c.index))
            return ValueType::Null;
        switch (c.type) {
        case kBool:
        case kInt2:
        case kInt4:
        case kInt8:
        case kOid:
            return ValueType::Integer;
        case kFloat4:
        case kFloat8:
            return ValueType::Double;
        case kNumeric: {
            // An amount comes as whole ten-thousandths, its stored form on the embedded engine; any other
            // decimal is a whole number when it is one.
            if (c.declared == "MONEY")
                return ValueType::Integer;
            const QByteArrayView t = raw(i);
            const qsizetype dot = t.indexOf('.');
            if (dot < 0)
                return ValueType::Integer;
            for (qsizetype k = dot + 1; k < t.size(); ++k)
                if (t[k] != '0')
                    return ValueType::Double;
            return ValueType::Integer;
        }
        case kBytea:
            return ValueType::Blob;
        default:
            return ValueType::Text;
        }
    }
    qint64 int64(int i) const override
    {
        const Column& c = m_columns[i];
        const QByteArrayView t = raw(i);
        if (c.type == kBool)
            return t == "t" ? -1 : 0;
        if (c.type == kNumeric) {
            if (c.declared == "MONEY")
                return unitsOf(t).value_or(0);
            const qsizetype dot = t.indexOf('.');
            return QByteArray(t.data(), dot < 0 ? t.size() : dot).toLongLong();
        }
        if (c.type == kFloat4 || c.type == kFloat8)
            return static_cast<qint64>(real(i));
        return t.toByteArray().toLongLong();
    }
    double real(int i) const override
    {
        const Column& c = m_columns[i];
        if (c.type == kNumeric && c.declared == "MONEY")
            return static_cast<double>(int64(i)); // ten-thousandths, as the embedded engine keeps them
        if (c.type == kBool)
            return static_cast<double>(int64(i));
        return raw(i).toByteArray().toDouble();
    }
    QByteArrayView text(int i) const override
    {
        const Column& c = m_columns[i];
        if (c.type == kBool || (c.type == kNumeric && c.declared == "MONEY"))
            return cell(i, [&] { return QByteArray::number(int64(i)); });
        if (c.type == kBytea)
            return blob(i);
        return raw(i);
    }
    QByteArrayView blob(int i) const override
    {
        if (m_columns[i].type != kBytea)
            return raw(i);
        return cell(i, [&] {
            size_t length = 0;
            unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(raw(i).data()), &length);
            QByteArray copy(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(length));
            PQfreemem(bytes);
            return copy;
        });
    }
    // The rows are the statement's own once it ran: reading them asks nothing of the connection.
    void holdForReads() const override {}
    void releaseAfterReads() const override {}

private:
    struct Column {
        int index = 0;
        QByteArray name;
        unsigned type = 0;
        QByteArray declared;
    };

    void set(int index, QByteArray value, unsigned type, int format, bool null)
    {
        if (index < 1 || index > m_statement.parameters)
            throw DbError(dberr::General, QStringLiteral("There is no parameter %1 in the statement.").arg(index));
        const auto k = static_cast<std::size_t>(index - 1);
        m_parameters.values[k] = std::move(value);
        m_parameters.types[k] = type;
        m_parameters.formats[k] = format;
        m_parameters.nulls[k] = null;
    }
    const PGresult* current() const
    {
        return m_result != nullptr && m_row >= 0 && m_row < PQntuples(m_result) ? m_result : nullptr;
    }
    QByteArrayView raw(int i) const
    {
        if (current() == nullptr)
            return {};
        const int column = m_columns[i].index;
        return QByteArrayView(PQgetvalue(m_result, m_row, column), PQgetlength(m_result, m_row, column));
    }
    template <typename Make> QByteArrayView cell(int i, Make make) const
    {
        auto it = m_cells.find(i);
        if (it == m_cells.end())
            it = m_cells.insert(i, make());
        return *it;
    }
    void clearResult()
    {
        if (m_result != nullptr)
            PQclear(m_result);
        m_result = nullptr;
        m_cells.clear();
    }

    PgEngine& m_engine;
    Rewritten m_statement;
    PgEngine::Parameters m_parameters;
    std::vector<Column> m_columns;
    PGresult* m_result = nullptr;
    int m_row = -1;
    bool m_ran = false;
    std::optional<DbError> m_error;
    mutable QHash<int, QByteArray> m_cells; // values made for the current row
};

} // namespace

// ---- Errors ---------------------------------------------------------------------------------------------

DbError pgError(PGconn* conn, const PGresult* result, const QString& context)
{
    const char* state = result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    QString message = QString::fromUtf8(result != nullptr ? PQresultErrorMessage(result)
                                        : conn != nullptr ? PQerrorMessage(conn)
                                                          : "")
                          .trimmed();
    for (const QLatin1String level : {QLatin1String("ERROR:"), QLatin1String("FATAL:")})
        if (message.startsWith(level))
            message = message.mid(level.size()).trimmed();
    const QString where = context.isEmpty() ? QString() : QLatin1String(" (") + context + u')';
    const QByteArray code = state != nullptr ? QByteArray(state) : QByteArray();
    // The server went away (shut down, restarted, this session ended by an administrator, the network): the
    // statement itself was never the fault, whatever it was.
    if (code.startsWith("08") || code == "57P01" || code == "57P02" || code == "57P03" ||
        (conn != nullptr && PQstatus(conn) == CONNECTION_BAD))
        return DbError(dberr::ConnectionLost, QStringLiteral("The connection to the database server was lost.") +
                                                  (message.isEmpty() ? QString() : u' ' + message));
    if (code == "53100")
        return DbError(dberr::DiskFull,
                       QStringLiteral("The database server cannot write: No space left on device. ") + message);
    if (code == "23505")
        return DbError(dberr::DuplicateKey,
                       QStringLiteral("The changes you requested were not successful because they would create "
                                      "duplicate values in the index or primary key: ") +
                           message);
    if (code == "42P01" || code == "42703" || code == "42883")
        return DbError(dberr::ItemNotFound, message + where);
    if (code == "57014" && message.contains(QLatin1String("statement timeout")))
        return DbError(dberr::TimedOut, Statement::timeLimitText(Session::operatorTimeLimit()));
    if (code == "57014")
        return DbError(dberr::Cancelled, QStringLiteral("Operation canceled; the statement was stopped."));
    // The server's guards refuse with the reason the clerk is to read, and nothing added.
    if (code == "VLR01")
        return DbError(dberr::NoPermission, message);
    if (code == "42501")
        return DbError(dberr::NoPermission, QStringLiteral("The statement reads or does what it may not: ") + message);
    if (code == "25006")
        return DbError(dberr::ReadOnlyRefused, message + where);
    if (code == "40001" || code == "40P01" || code == "55P03")
        return DbError(dberr::Busy, QStringLiteral("Could not update; currently locked by another user: ") + message);
    if (code == "22001")
        return DbError(dberr::FieldTooSmall, message + where);
    if (code == "22P02" || code == "42804")
        return DbError(dberr::TypeMismatch, message + where);
    if (code == "3D000")
        return DbError(dberr::FileNotFound, message + where);
    if (code.startsWith("42"))
        return DbError(dberr::SyntaxError, message + where);
    return DbError(dberr::General, message + where);
}

// ---- Connecting ---------------------------------------------------------------------------------------

namespace {

// A password the operator typed, and the login an account signed in as, kept in this process's memory only
// (never written anywhere) so that the further connections to the same address (the watcher, a job's own)
// do not ask again.
struct Credentials {
    QByteArray login; // empty: the address's own
    std::optional<QByteArray> password;
};
std::mutex g_typedPasswordsMutex;
QHash<QString, Credentials> g_typedPasswords;

Credentials credentialsFor(const QString& address)
{
    std::lock_guard lock(g_typedPasswordsMutex);
    return g_typedPasswords.value(address);
}

// The address's own settings, then a login and a password when given; a password in the address itself,
// the environment (PGPASSWORD) and the password file (PGPASSFILE, ~/.pgpass) come first, as libpq reads
// them, unless a login of an account was given with its password.
PGconn* connectTo(const QByteArray& address, const Credentials& credentials)
{
    std::vector<const char*> keywords{"dbname"};
    std::vector<const char*> values{address.constData()};
    if (!credentials.login.isEmpty()) {
        keywords.push_back("user");
        values.push_back(credentials.login.constData());
    }
    if (credentials.password) {
        keywords.push_back("password");
        values.push_back(credentials.password->constData());
    }
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    return PQconnectdbParams(keywords.data(), values.data(), 1);
}

// Only the window's thread asks: a job's worker, which must not open a dialog, connects with what was
// typed at start.
bool mayAsk()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app == nullptr || QThread::currentThread() == app->thread();
}

// A connection, asking once for the server's password when the server wants one and libpq's own places
// have none.
PGconn* openServerConnection(const QString& location)
{
    const QByteArray address = location.toUtf8();
    Credentials credentials = credentialsFor(location);
    PGconn* conn = connectTo(address, credentials);
    if (conn == nullptr)
        throw DbError(dberr::General, QStringLiteral("Out of memory connecting to the database server."));
    if (PQstatus(conn) == CONNECTION_OK || PQconnectionNeedsPassword(conn) == 0 || credentials.password || !mayAsk())
        return conn;
    const QString user = QString::fromUtf8(PQuser(conn));
    PQfinish(conn);
    const std::optional<QString> typed = prompter().secret(
        QStringLiteral("The database server asks for the password of %1 for %2.").arg(user, address::shown(location)),
        QStringLiteral("Database Server Password"));
    if (!typed)
        throw DbError(
            dberr::General,
            QStringLiteral("No password was given for the database server %1.").arg(address::shown(location)));
    credentials.password = typed->toUtf8();
    conn = connectTo(address, credentials);
    if (conn == nullptr)
        throw DbError(dberr::General, QStringLiteral("Out of memory connecting to the database server."));
    if (PQstatus(conn) == CONNECTION_OK) {
        std::lock_guard lock(g_typedPasswordsMutex);
        g_typedPasswords.insert(location, credentials);
    }
    return conn;
}

} // namespace

// ---- The engine ---------------------------------------------------------------------------------------

std::unique_ptr<PgEngine> PgEngine::connect(const QString& location, OpenMode mode)
{
    const QString address = location.trimmed();
    PGconn* conn = openServerConnection(address);
    if (PQstatus(conn) != CONNECTION_OK) {
        const QString message = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
        PQfinish(conn);
        const int number = message.contains(QLatin1String("does not exist")) ? dberr::FileNotFound : dberr::General;
        throw DbError(
            number,
            QStringLiteral("Could not connect to the database server %1: %2").arg(address::shown(address), message));
    }
    // The server's notices (a lock released twice, say) are not for the operator's terminal.
    PQsetNoticeProcessor(
        conn, [](void*, const char*) {}, nullptr);
    std::unique_ptr<PgEngine> engine(new PgEngine(conn, address));
    // Dates and times as the program stores them as text; nothing the server says to the terminal.
    engine->command("SET client_encoding TO 'UTF8'; SET DateStyle TO 'ISO, MDY'; "
                    "SET client_min_messages TO warning; SET standard_conforming_strings TO on");
    if (mode == OpenMode::ReadOnly)
        engine->command("SET default_transaction_read_only TO on");
    return engine;
}

PgEngine::PgEngine(PGconn* conn, QString address)
    : m_conn(conn), m_address(std::move(address)), m_backend(PQbackendPID(conn))
{
}

void PgEngine::watch(PGconn* listener)
{
    while (!m_stopWatching.load()) {
        pollfd p{PQsocket(listener), POLLIN, 0};
        ::poll(&p, 1, 200);
        if (PQconsumeInput(listener) == 0)
            break;
        while (PGnotify* notice = PQnotifies(listener)) {
            // "INSERT:1001,1002", "UPDATE:1001" or "DELETE:*" (more drafts than a notice names), from the
            // drafts' trigger.
            const QByteArray payload(notice->extra);
            const int from = notice->be_pid;
            PQfreemem(notice);
            const qsizetype colon = payload.indexOf(':');
            if (from == m_backend || colon < 0 || !m_hooks.changedElsewhere)
                continue;
            const QByteArray op = payload.left(colon);
            const RowOperation operation = op == "INSERT"   ? RowOperation::Insert
                                           : op == "DELETE" ? RowOperation::Delete
                                                            : RowOperation::Update;
            const QByteArray ids = payload.mid(colon + 1);
            if (ids == "*") {
                if (m_hooks.fileChangedElsewhere)
                    m_hooks.fileChangedElsewhere();
                continue;
            }
            std::vector<qint64> rowids;
            for (const QByteArray& id : ids.split(','))
                rowids.push_back(id.toLongLong());
            m_hooks.changedElsewhere(operation, rowids);
        }
    }
    PQfinish(listener);
}

PgEngine::~PgEngine()
{
    close();
}

void PgEngine::close()
{
    m_stopWatching = true;
    if (m_watcher.joinable())
        m_watcher.join();
    std::lock_guard lock(m_mutex);
    if (m_conn == nullptr)
        return;
    PQfinish(m_conn);
    m_conn = nullptr;
}

void PgEngine::setHooks(Hooks hooks)
{
    std::lock_guard lock(m_mutex);
    m_stopWatching = true;
    if (m_watcher.joinable())
        m_watcher.join();
    m_hooks = std::move(hooks);
    m_stopWatching = false;
    if (!m_hooks.changedElsewhere || m_address.isEmpty())
        return;
    // Listening before this returns: nothing another client commits from here on is missed.
    PGconn* listener = connectTo(m_address.toUtf8(), credentialsFor(m_address));
    PQsetNoticeProcessor(
        listener, [](void*, const char*) {}, nullptr);
    PGresult* r = PQstatus(listener) == CONNECTION_OK ? PQexec(listener, "LISTEN vellora_checks") : nullptr;
    const bool listening = r != nullptr && PQresultStatus(r) == PGRES_COMMAND_OK;
    if (r != nullptr)
        PQclear(r);
    if (!listening) {
        // Views then follow only this program's own changes, as they would on a file.
        qWarning("Other clients' changes will not show by themselves: %s", PQerrorMessage(listener));
        PQfinish(listener);
        return;
    }
    m_watcher = std::thread([this, listener] { watch(listener); });
}

// The functions live in the database itself, made with its tables.
void PgEngine::registerProgramFunctions() {}

PGresult* PgEngine::wait(const QByteArray& sql)
{
    PGresult* kept = nullptr;
    while (PGresult* r = awaitResult()) {
        // The first failure is what a script reports; otherwise the last result.
        if (kept != nullptr && !succeeded(kept)) {
            PQclear(r);
            continue;
        }
        if (kept != nullptr)
            PQclear(kept);
        kept = r;
    }
    if (kept == nullptr)
        throw pgError(m_conn, nullptr, QString::fromUtf8(sql.left(80)));
    return kept;
}

PGresult* PgEngine::execute(const QByteArray& sql, const Parameters* parameters, bool describeOnly, int parameterCount)
{
    if (m_conn == nullptr)
        throw DbError(dberr::NotAllowedClosed, QStringLiteral("Operation is not allowed when the object is closed."));
    int sent = 0;
    if (describeOnly) {
        sent = PQsendPrepare(m_conn, "", sql.constData(), parameterCount, nullptr);
        if (sent != 0) {
            PGresult* prepared = wait(sql);
            const ExecStatusType status = PQresultStatus(prepared);
            if (status != PGRES_COMMAND_OK)
                return prepared;
            PQclear(prepared);
            sent = PQsendDescribePrepared(m_conn, "");
        }
    } else if (parameters == nullptr) {
        sent = PQsendQuery(m_conn, sql.constData());
    } else {
        std::vector<const char*> values(parameters->values.size());
        std::vector<int> lengths(parameters->values.size());
        for (std::size_t i = 0; i < values.size(); ++i) {
            values[i] = parameters->nulls[i] ? nullptr : parameters->values[i].constData();
            lengths[i] = static_cast<int>(parameters->values[i].size());
        }
        sent = PQsendQueryParams(m_conn, sql.constData(), static_cast<int>(values.size()), parameters->types.data(),
                                 values.data(), lengths.data(), parameters->formats.data(), 0);
    }
    if (sent == 0)
        throw pgError(m_conn, nullptr);
    return wait(sql);
}

void PgEngine::command(const QByteArray& sql)
{
    std::lock_guard lock(m_mutex);
    PGresult* r = execute(sql, nullptr, false, 0);
    if (!succeeded(r)) {
        const DbError error = pgError(m_conn, r);
        PQclear(r);
        throw error;
    }
    PQclear(r);
}

PGresult* PgEngine::run(const QByteArray& sql, const Parameters& parameters, bool confined)
{
    return executeAlone(sql, &parameters, false, 0, confined);
}

PGresult* PgEngine::describe(const QByteArray& sql, int parameterCount, bool confined)
{
    return executeAlone(sql, nullptr, true, parameterCount, confined);
}

// Inside a transaction a failed statement would spoil the whole of it on the server; a savepoint of its
// own lets it fail alone, as the program expects of a statement. The savepoint, the statement and the
// savepoint's release go to the server together (libpq's pipeline), so a statement costs one round trip.
//
// A confined statement (the operator's) runs read-only, as the role that may read the drafts and nothing
// else, under the server's own time limit, and whatever it did is rolled back after it: a transaction of its
// own, or inside the caller's a savepoint rolled back to, which also takes back the role, the limit and the
// read-only mode for the caller's further statements. Still one round trip.
PGresult* PgEngine::executeAlone(const QByteArray& sql, const Parameters* parameters, bool describeOnly,
                                 int parameterCount, bool confined)
{
    std::lock_guard lock(m_mutex);
    const bool nested = inTransaction();
    if (!nested && !confined) {
        PGresult* r = execute(sql, parameters, describeOnly, parameterCount);
        if (!succeeded(r) || PQresultStatus(r) == PGRES_EMPTY_QUERY) {
            const DbError error = pgError(m_conn, r);
            PQclear(r);
            throw error;
        }
        return r;
    }
    if (m_conn == nullptr)
        throw DbError(dberr::NotAllowedClosed, QStringLiteral("Operation is not allowed when the object is closed."));
    if (confined && m_conditionRole.isEmpty())
        throw DbError(dberr::NoReadPermission,
                      QStringLiteral("The condition cannot run on this database: it has no role that reads the drafts "
                                     "alone. Open it once with an account that may make roles, so that it is brought "
                                     "up to date."));
    if (PQenterPipelineMode(m_conn) == 0)
        throw pgError(m_conn, nullptr);
    const auto sendCommand = [this](const char* text) {
        return PQsendQueryParams(m_conn, text, 0, nullptr, nullptr, nullptr, nullptr, 0) != 0;
    };
    bool sent = sendCommand(nested ? "SAVEPOINT vl_statement" : "BEGIN");
    std::size_t statement = 1; // the statement's result among the pipeline's
    if (confined) {
        // The server's limit is a whole number of milliseconds of its own size.
        const QByteArray limit =
            QByteArray::number(std::min<qint64>(Session::operatorTimeLimit().count(), std::numeric_limits<int>::max()));
        const char* values[] = {m_conditionRole.constData(), limit.constData()};
        sent = sent && PQsendQueryParams(m_conn,
                                         "SELECT set_config('transaction_read_only', 'on', true), "
                                         "set_config('role', $1, true), set_config('statement_timeout', $2, true)",
                                         2, nullptr, values, nullptr, nullptr, 0) != 0;
        ++statement;
    }
    if (describeOnly) {
        sent = sent && PQsendPrepare(m_conn, "", sql.constData(), parameterCount, nullptr) != 0 &&
               PQsendDescribePrepared(m_conn, "") != 0;
    } else {
        const std::size_t count = parameters != nullptr ? parameters->values.size() : 0;
        std::vector<const char*> values(count);
        std::vector<int> lengths(count);
        for (std::size_t i = 0; i < count; ++i) {
            values[i] = parameters->nulls[i] ? nullptr : parameters->values[i].constData();
            lengths[i] = static_cast<int>(parameters->values[i].size());
        }
        sent = sent && PQsendQueryParams(m_conn, sql.constData(), static_cast<int>(count),
                                         count > 0 ? parameters->types.data() : nullptr, values.data(), lengths.data(),
                                         count > 0 ? parameters->formats.data() : nullptr, 0) != 0;
    }
    std::size_t closing = 1;
    if (!confined) {
        sent = sent && sendCommand("RELEASE SAVEPOINT vl_statement");
    } else if (nested) {
        sent =
            sent && sendCommand("ROLLBACK TO SAVEPOINT vl_statement") && sendCommand("RELEASE SAVEPOINT vl_statement");
        closing = 2;
    } else {
        sent = sent && sendCommand("ROLLBACK");
    }
    sent = sent && PQpipelineSync(m_conn) != 0;
    // Every result up to the pipeline's end, in order: the savepoint's, the statement's (two when described)
    // and the release's; after a failure the rest come back aborted.
    std::vector<PGresult*> results;
    bool ended = false;
    if (sent) {
        while (!ended && PQstatus(m_conn) == CONNECTION_OK) {
            PGresult* r = awaitResult();
            if (r == nullptr)
                continue; // the end of one command's results
            if (PQresultStatus(r) == PGRES_PIPELINE_SYNC) {
                PQclear(r);
                ended = true;
            } else {
                results.push_back(r);
            }
        }
    }
    const DbError lost = pgError(m_conn, nullptr);
    if (ended)
        PQexitPipelineMode(m_conn);
    const auto clearAll = [&results] {
        for (PGresult* r : results)
            PQclear(r);
    };
    const std::size_t last = statement + (describeOnly ? 1 : 0);
    if (!ended || results.size() != last + 1 + closing) {
        clearAll();
        throw lost;
    }
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (succeeded(results[i]) && !(i == last && PQresultStatus(results[i]) == PGRES_EMPTY_QUERY))
            continue;
        DbError error = pgError(m_conn, results[i]);
        if (confined && i == 1) // the role could not be taken
            error = DbError(dberr::NoReadPermission,
                            QStringLiteral("The database server account %1 may not take the role %2, which reads the "
                                           "drafts for a condition; the database's owner grants it with GRANT \"%2\" "
                                           "TO \"%1\".")
                                .arg(QString::fromUtf8(PQuser(m_conn)), QString::fromUtf8(m_conditionRole)));
        clearAll();
        if (i > 0 && PQstatus(m_conn) == CONNECTION_OK)
            command(nested ? "ROLLBACK TO SAVEPOINT vl_statement; RELEASE SAVEPOINT vl_statement" : "ROLLBACK");
        throw error;
    }
    PGresult* kept = results[last];
    results[last] = nullptr;
    clearAll();
    return kept;
}

// The next result of the command being read, or null at the end of its results; stops the command when the
// hooks ask.
PGresult* PgEngine::awaitResult()
{
    bool cancelSent = false;
    while (PQisBusy(m_conn) != 0) {
        pollfd p{PQsocket(m_conn), POLLIN, 0};
        ::poll(&p, 1, kPollMilliseconds);
        if (PQconsumeInput(m_conn) == 0)
            break;
        if (!cancelSent && m_hooks.stopRequested && m_hooks.stopRequested()) {
            if (PGcancel* cancel = PQgetCancel(m_conn)) {
                char error[256];
                PQcancel(cancel, error, sizeof error);
                PQfreeCancel(cancel);
            }
            cancelSent = true;
        }
    }
    return PQgetResult(m_conn);
}

void PgEngine::reportRows(RowOperation op, QByteArrayView table, const PGresult* result, int column)
{
    const int rows = PQntuples(result);
    for (int row = 0; row < rows; ++row) {
        const qint64 rowid = QByteArray(PQgetvalue(result, row, column)).toLongLong();
        if (op == RowOperation::Insert)
            m_lastInsertRowId = rowid;
        if (m_hooks.rowChanged)
            m_hooks.rowChanged(op, table, rowid);
    }
}

void PgEngine::loadNames()
{
    std::lock_guard lock(m_mutex);
    m_names.clear();
    m_tables.clear();
    m_declaredTypes.clear();
    m_rowKeys.clear();
    PGresult* r = run("SELECT c.oid, c.relname, a.attnum, a.attname, format_type(a.atttypid, a.atttypmod), "
                      "t.typname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                      "JOIN pg_attribute a ON a.attrelid = c.oid JOIN pg_type t ON t.oid = a.atttypid "
                      "WHERE n.nspname = current_schema() AND c.relkind IN ('r', 'v', 'p') AND a.attnum > 0 "
                      "AND NOT a.attisdropped",
                      {});
    for (int row = 0; row < PQntuples(r); ++row) {
        const quint64 oid = QByteArray(PQgetvalue(r, row, 0)).toULongLong();
        const QString table = QString::fromUtf8(PQgetvalue(r, row, 1));
        const int column = QByteArray(PQgetvalue(r, row, 2)).toInt();
        const QString name = QString::fromUtf8(PQgetvalue(r, row, 3));
        m_names.insert(table.toUpper(), table);
        m_tables.insert(table.toUpper());
        if (name == QLatin1String("rowid"))
            m_rowKeys.insert(table.toUpper(), QStringLiteral("rowid"));
        else
            m_names.insert(name.toUpper(), name);
        m_declaredTypes.insert(oid << 16 | quint64(column), programType(PQgetvalue(r, row, 4), PQgetvalue(r, row, 5)));
    }
    PQclear(r);
    // A table keyed by a whole number has that key for its row number, as on the embedded engine.
    r = run("SELECT c.relname, a.attname FROM pg_index i JOIN pg_class c ON c.oid = i.indrelid "
            "JOIN pg_namespace n ON n.oid = c.relnamespace JOIN pg_attribute a ON a.attrelid = c.oid "
            "AND a.attnum = i.indkey[0] WHERE i.indisprimary AND i.indnatts = 1 "
            "AND n.nspname = current_schema() AND a.atttypid IN (20, 21, 23)",
            {});
    for (int row = 0; row < PQntuples(r); ++row) {
        const QString table = QString::fromUtf8(PQgetvalue(r, row, 0)).toUpper();
        if (!m_rowKeys.contains(table))
            m_rowKeys.insert(table, QString::fromUtf8(PQgetvalue(r, row, 1)));
    }
    PQclear(r);
    // The role an operator's statement reads as, made with the database or by its upgrade.
    m_conditionRole.clear();
    if (m_tables.contains(QStringLiteral("DBINFO"))) {
        r = run("SELECT \"Value\" FROM \"DbInfo\" WHERE \"Name\" = 'ConditionRole'", {});
        if (PQntuples(r) > 0)
            m_conditionRole = PQgetvalue(r, 0, 0);
        PQclear(r);
    }
    m_namesLoaded = true;
}

QString PgEngine::canonicalName(const QString& name)
{
    if (!m_namesLoaded)
        loadNames();
    return m_names.value(name.toUpper(), name);
}

QByteArray PgEngine::declaredType(unsigned tableOid, int column)
{
    if (!m_namesLoaded)
        loadNames();
    return m_declaredTypes.value(quint64(tableOid) << 16 | quint64(column));
}

std::unique_ptr<EngineStatement> PgEngine::prepare(QByteArrayView utf8, StatementOrigin origin, qsizetype* consumed)
{
    std::lock_guard lock(m_mutex);
    if (!m_namesLoaded)
        loadNames();
    const QString text = QString::fromUtf8(utf8);
    const QList<SqlToken> tokens = SqlTokenizer::tokenize(text);
    qsizetype end = tokens.size();
    qsizetype chars = 0;
    bool any = false;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        chars += tokens[i].text.size();
        if (tokens[i].type == T::Semicolon) {
            end = i;
            break;
        }
        if (tokens[i].type != T::Space && tokens[i].type != T::Comment)
            any = true;
    }
    if (consumed != nullptr)
        *consumed = text.left(chars).toUtf8().size();
    if (!any)
        return nullptr;

    if (origin == StatementOrigin::Operator) {
        if (const std::optional<QString> unread = unreadableForServer(tokens, end))
            throw DbError(
                dberr::SyntaxError,
                QStringLiteral("The condition has text the database server would read otherwise: %1").arg(*unread));
    }

    Rewritten w;
    QString out;
    const qsizetype first = SqlTokenizer::nextSignificant(tokens, -1);
    const QString verb = tokens[first].text.toUpper();
    w.readOnly = verb == QLatin1String("SELECT") || verb == QLatin1String("WITH") || verb == QLatin1String("VALUES");
    if (verb == QLatin1String("CREATE") || verb == QLatin1String("ALTER") || verb == QLatin1String("DROP")) {
        // The schema changes: names and what was worked out from them are read again when next needed.
        m_namesLoaded = false;
        ++m_schemaGeneration;
    }
    if (verb == QLatin1String("INSERT") || verb == QLatin1String("REPLACE"))
        w.write = RowOperation::Insert;
    else if (verb == QLatin1String("UPDATE"))
        w.write = RowOperation::Update;
    else if (verb == QLatin1String("DELETE"))
        w.write = RowOperation::Delete;
    // The statement's own table: the first one named after FROM, INTO or UPDATE.
    for (qsizetype i = first, depth = 0; i < end && w.table.isEmpty(); ++i) {
        const SqlToken& tok = tokens[i];
        depth += tok.isSymbol("(") ? 1 : tok.isSymbol(")") ? -1 : 0;
        if (depth == 0 && (tok.isWord("FROM") || tok.isWord("INTO") || (tok.isWord("UPDATE") && i == first))) {
            const qsizetype name = SqlTokenizer::nextSignificant(tokens, i);
            if (name >= 0 && name < end && tokens[name].isName())
                w.table = canonicalName(tokens[name].name());
        }
    }
    const auto rowKey = [&](const QString& table) {
        const QString key = m_rowKeys.value(table.toUpper());
        return key.isEmpty() || key == QLatin1String("rowid") ? QStringLiteral("rowid") : SqlToken::quoted(key);
    };
    std::vector<bool> subquery; // for each open parenthesis: whether it holds a query in FROM
    int queries = 0;
    for (qsizetype i = 0; i < end; ++i) {
        const SqlToken& tok = tokens[i];
        const qsizetype next = SqlTokenizer::nextSignificant(tokens, i);
        const qsizetype prev = SqlTokenizer::previousSignificant(tokens, i);
        const bool afterTableWord = prev >= 0 && (tokens[prev].isWord("INTO") || tokens[prev].isWord("TABLE") ||
                                                  tokens[prev].isWord("REFERENCES") || tokens[prev].isWord("ON"));
        const bool call = next >= 0 && next < end && tokens[next].isSymbol("(") && !afterTableWord &&
                          !(tok.type == T::Word && keywordBeforeParenthesis(tok.text.toUpper()));
        // A function of the operator's, however its name is spelt (in quotes, brackets or backticks), is one
        // the condition has use for, called by its name alone: a schema before it could name any function.
        if (origin == StatementOrigin::Operator && call && tok.isName()) {
            const bool qualified = prev >= 0 && tokens[prev].isSymbol(".");
            if (qualified || !conditionFunction(tok.name().toLower()))
                throw DbError(dberr::General,
                              QStringLiteral("The statement uses a function that cannot be used here: ") + tok.name());
        }
        switch (tok.type) {
        case T::Parameter: {
            if (tok.text == QLatin1String("?")) {
                out += u'$' + QString::number(++w.parameters);
            } else if (tok.text.startsWith(u'?')) {
                bool ok = false;
                const int n = tok.text.mid(1).toInt(&ok);
                if (!ok)
                    throw DbError(dberr::SyntaxError,
                                  QStringLiteral("A parameter the server cannot read: ") + tok.text);
                w.parameters = std::max(w.parameters, n);
                out += u'$' + QString::number(n);
            } else {
                throw DbError(dberr::SyntaxError, QStringLiteral("A parameter the server cannot read: ") + tok.text);
            }
            break;
        }
        case T::Word: {
            const QString upper = tok.text.toUpper();
            if (upper == QLatin1String("ROWID")) {
                // A qualified row number is its table's; a bare one the statement's own table's.
                const qsizetype dot = prev;
                const qsizetype qualifier = dot >= 0 && tokens[dot].isSymbol(".")
                                                ? SqlTokenizer::previousSignificant(tokens, dot)
                                                : qsizetype(-1);
                w.asksRowid = true;
                out += rowKey(qualifier >= 0 && m_tables.contains(tokens[qualifier].name().toUpper())
                                  ? tokens[qualifier].name()
                                  : w.table);
            } else if (upper == QLatin1String("LIKE")) {
                // LIKE is without regard to case in every alphabet on both engines, whatever the operand's
                // type (a text joined from several columns, say).
                out += QLatin1String("ILIKE");
            } else if (upper == QLatin1String("RETURNING")) {
                w.returning = true;
                out += tok.text;
            } else if (call) {
                out += tok.text;
            } else if (prev >= 0 && tokens[prev].isWord("AS") && typeWord(upper)) {
                out += tok.text;
            } else if (m_names.contains(upper)) {
                out += SqlToken::quoted(m_names.value(upper));
            } else {
                out += tok.text;
            }
            break;
        }
        case T::Bracketed:
        case T::Backticked:
        case T::DoubleQuoted:
            out += SqlToken::quoted(canonicalName(tok.name()));
            break;
        case T::Symbol:
            out += tok.text;
            // A query in FROM must have a name on the server; the embedded engine needs none.
            if (tok.isSymbol("(")) {
                const qsizetype inside = next;
                subquery.push_back(prev >= 0 && (tokens[prev].isWord("FROM") || tokens[prev].isWord("JOIN")) &&
                                   inside >= 0 && (tokens[inside].isWord("SELECT") || tokens[inside].isWord("WITH")));
            } else if (tok.isSymbol(")") && !subquery.empty()) {
                const bool named =
                    next >= 0 && next < end &&
                    (tokens[next].isWord("AS") || (tokens[next].isName() && !endsFromItem(tokens[next])));
                if (subquery.back() && !named)
                    out += QStringLiteral(" AS vl_query%1").arg(++queries);
                subquery.pop_back();
            }
            break;
        default:
            out += tok.text;
            break;
        }
        // Nor does it write, not even in a query it names with WITH.
        if (origin == StatementOrigin::Operator && tok.type == T::Word &&
            (tok.isWord("INSERT") || tok.isWord("UPDATE") || tok.isWord("DELETE") || tok.isWord("MERGE") ||
             tok.isWord("TRUNCATE") || tok.isWord("COPY") || tok.isWord("INTO")))
            throw DbError(dberr::ReadOnlyRefused, QStringLiteral("The condition may only read the drafts."));
        if (tok.isName()) {
            // An operator's condition reads the drafts and nothing else: no other table, no catalog.
            const QString upperName = tok.name().toUpper();
            if (origin == StatementOrigin::Operator && !call &&
                ((m_tables.contains(upperName) && upperName != QLatin1String("CHECKS")) ||
                 upperName.startsWith(QLatin1String("PG_")) || upperName == QLatin1String("INFORMATION_SCHEMA")))
                throw DbError(dberr::General,
                              QStringLiteral("The statement reads or does what it may not: it may read the drafts "
                                             "only."));
        }
    }
    if (origin == StatementOrigin::Operator && !w.readOnly)
        throw DbError(dberr::ReadOnlyRefused, QStringLiteral("The condition may only read the drafts."));
    // The rows a write touched are told by their numbers, as the embedded engine's hook tells them.
    if (w.write && !w.returning && m_rowKeys.contains(w.table.toUpper())) {
        out += QLatin1String(" RETURNING ") + rowKey(w.table);
        w.returning = true;
    }
    w.sql = out.toUtf8();
    w.confined = origin == StatementOrigin::Operator;
    PGresult* description = describe(w.sql, w.parameters, w.confined);
    return std::make_unique<PgStatement>(*this, std::move(w), description);
}

void PgEngine::runScript(const QByteArray& utf8)
{
    command(utf8);
    // A script may have made or changed tables: their names are read again when next needed.
    std::lock_guard lock(m_mutex);
    m_namesLoaded = false;
    ++m_schemaGeneration;
}

// A bulk write's drafts are announced once, at its end, as a change of any draft: a notice per row would
// cost the import more than the row itself.
void PgEngine::bulkWrite(bool on)
{
    if (on) {
        command("SET vellora.bulk_write = 'on'");
        return;
    }
    command("RESET vellora.bulk_write");
    command("SELECT pg_notify('vellora_checks', 'INSERT:*')");
}

void PgEngine::begin()
{
    command("BEGIN");
}

void PgEngine::commit()
{
    command("COMMIT");
}

void PgEngine::rollback()
{
    command("ROLLBACK");
    if (m_hooks.rolledBack)
        m_hooks.rolledBack();
}

void PgEngine::savepoint(const QByteArray& name)
{
    command("SAVEPOINT " + name);
}

void PgEngine::releaseSavepoint(const QByteArray& name)
{
    command("RELEASE SAVEPOINT " + name);
}

void PgEngine::rollbackToSavepoint(const QByteArray& name)
{
    command("ROLLBACK TO SAVEPOINT " + name);
}

bool PgEngine::inTransaction() const
{
    std::lock_guard lock(m_mutex);
    if (m_conn == nullptr)
        return false;
    const PGTransactionStatusType status = PQtransactionStatus(m_conn);
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR || status == PQTRANS_ACTIVE;
}

qint64 PgEngine::lastInsertRowId() const
{
    return m_lastInsertRowId;
}

void PgEngine::setLastInsertRowId(qint64 rowid)
{
    m_lastInsertRowId = rowid;
}

qint64 PgEngine::changes() const
{
    return m_changes;
}

void PgEngine::backupTo(const QString&, const QString& context)
{
    throw DbError(dberr::General, QStringLiteral("A database on a server is backed up by the server's own tools "
                                                 "(pg_dump), not by copying it to a file (%1).")
                                      .arg(address::shown(context)));
}

QByteArray PgEngine::valueOf(const QByteArray& sql, std::initializer_list<qint64> numbers)
{
    std::lock_guard lock(m_mutex);
    Parameters p;
    for (const qint64 n : numbers)
        p.add(QByteArray::number(n), kInt4);
    PGresult* r = run(sql, p);
    const QByteArray value = PQntuples(r) > 0 ? QByteArray(PQgetvalue(r, 0, 0)) : QByteArray();
    PQclear(r);
    return value;
}

// The program's advisory locks: the first number says they are the program's, the second which.
constexpr qint64 kProgramLocks = 0x564C; // "VL"

void PgEngine::lockUntilCommit(qint64 key)
{
    if (inTransaction())
        valueOf("SELECT pg_advisory_xact_lock($1, $2)::text", {kProgramLocks + 1, key});
}

void PgEngine::continueNumbering(const QString& table)
{
    std::lock_guard lock(m_mutex);
    Parameters name;
    name.add(SqlToken::quoted(canonicalName(table)).toUtf8());
    PGresult* r = run("SELECT attname FROM pg_attribute WHERE attrelid = $1::regclass AND attidentity <> ''", name);
    QStringList columns;
    for (int row = 0; row < PQntuples(r); ++row)
        columns.append(QString::fromUtf8(PQgetvalue(r, row, 0)));
    PQclear(r);
    for (const QString& column : columns) {
        const QByteArray sql = QStringLiteral("SELECT setval(pg_get_serial_sequence($1, '%1'), "
                                              "coalesce(max(%2), 0) + 1, false) FROM %3")
                                   .arg(column, SqlToken::quoted(column), QString::fromUtf8(name.values[0]))
                                   .toUtf8();
        PQclear(run(sql, name));
    }
}

SessionLock PgEngine::takeSessionLock(qint64 key)
{
    std::lock_guard lock(m_mutex);
    if (valueOf("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND classid = $1 AND objid = $2 "
                "AND objsubid = 2 AND pid = pg_backend_pid() AND granted",
                {kProgramLocks, key}) != "0")
        return SessionLock::AlreadyOurs;
    return valueOf("SELECT pg_try_advisory_lock($1, $2)", {kProgramLocks, key}) == "t" ? SessionLock::Taken
                                                                                       : SessionLock::HeldElsewhere;
}

void PgEngine::releaseSessionLock(qint64 key)
{
    valueOf("SELECT pg_advisory_unlock($1, $2)", {kProgramLocks, key});
}

QList<CatalogObject> PgEngine::objects()
{
    std::lock_guard lock(m_mutex);
    PGresult* r = run("SELECT c.relname, c.relkind = 'v' FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                      "WHERE n.nspname = current_schema() AND c.relkind IN ('r', 'v', 'p')",
                      {});
    QList<CatalogObject> list;
    for (int row = 0; row < PQntuples(r); ++row)
        list.append({QString::fromUtf8(PQgetvalue(r, row, 0)), qstrcmp(PQgetvalue(r, row, 1), "t") == 0});
    PQclear(r);
    return list;
}

QList<CatalogColumn> PgEngine::columns(const QString& table)
{
    std::lock_guard lock(m_mutex);
    Parameters name;
    name.add(table.toUtf8());
    // The row number column is the engine's own, as on the embedded engine.
    PGresult* r = run("SELECT a.attname, format_type(a.atttypid, a.atttypmod), t.typname, "
                      "  EXISTS (SELECT 1 FROM pg_index i WHERE i.indrelid = c.oid AND i.indisprimary "
                      "          AND a.attnum = ANY (i.indkey)) "
                      "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                      "JOIN pg_attribute a ON a.attrelid = c.oid JOIN pg_type t ON t.oid = a.atttypid "
                      "WHERE n.nspname = current_schema() AND lower(c.relname) = lower($1) AND a.attnum > 0 "
                      "AND NOT a.attisdropped AND a.attname <> 'rowid' ORDER BY a.attnum",
                      name);
    QList<CatalogColumn> list;
    for (int row = 0; row < PQntuples(r); ++row)
        list.append({QString::fromUtf8(PQgetvalue(r, row, 0)),
                     QString::fromUtf8(programType(PQgetvalue(r, row, 1), PQgetvalue(r, row, 2))),
                     qstrcmp(PQgetvalue(r, row, 3), "t") == 0});
    PQclear(r);
    return list;
}

QStringList PgEngine::integrityCheck(const QString& context)
{
    // The server keeps its own pages; what a client can check is that every table of the database reads
    // to its end, which reads each of its pages (and their checksums, where the server keeps them).
    QStringList problems;
    for (const CatalogObject& object : objects()) {
        if (object.view)
            continue;
        try {
            std::lock_guard lock(m_mutex);
            PQclear(run("SELECT count(*) FROM " + SqlToken::quoted(object.name).toUtf8(), {}));
        } catch (const DbError& e) {
            problems.append(QStringLiteral("%1: table %2: %3").arg(context, object.name, e.description()));
        }
    }
    return problems.isEmpty() ? QStringList{QStringLiteral("ok")} : problems;
}

} // namespace vellora

namespace vellora {

// ---- Signing in as an account's login ------------------------------------------------------------------

namespace serverlogin {

void use(const QString& address, const QString& login, const QString& password)
{
    std::lock_guard lock(g_typedPasswordsMutex);
    g_typedPasswords.insert(address.trimmed(), Credentials{login.toUtf8(), password.toUtf8()});
}

void forget(const QString& address)
{
    std::lock_guard lock(g_typedPasswordsMutex);
    g_typedPasswords.remove(address.trimmed());
}

bool namesLogin(const QString& address)
{
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(address.trimmed().toUtf8().constData(), &error);
    if (error != nullptr)
        PQfreemem(error);
    if (options == nullptr)
        return false;
    bool named = false;
    for (const PQconninfoOption* o = options; o->keyword != nullptr; ++o)
        if (std::strcmp(o->keyword, "user") == 0 && o->val != nullptr && *o->val != '\0')
            named = true;
    PQconninfoFree(options);
    return named;
}

bool opensAsItself(const QString& address)
{
    PGconn* conn = connectTo(address.trimmed().toUtf8(), Credentials{});
    const bool in = conn != nullptr && PQstatus(conn) == CONNECTION_OK;
    if (conn != nullptr)
        PQfinish(conn);
    return in;
}

bool mayFallBack(const QString& address)
{
    return namesLogin(address) || opensAsItself(address);
}

bool isUsing(const QString& address, const QString& login, const QString& password)
{
    const Credentials now = credentialsFor(address.trimmed());
    return !login.isEmpty() && now.login == login.toUtf8() && now.password == password.toUtf8();
}

bool admits(const QString& address, const QString& login, const QString& password)
{
    const QString location = address.trimmed();
    PGconn* conn = connectTo(location.toUtf8(), Credentials{login.toUtf8(), password.toUtf8()});
    if (conn == nullptr)
        throw DbError(dberr::General, QStringLiteral("Out of memory connecting to the database server."));
    const bool in = PQstatus(conn) == CONNECTION_OK;
    // A refusal of the login says so in the server's words; anything else (no server) is no answer at all.
    const QString message = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
    PQfinish(conn);
    if (in)
        return true;
    if (message.contains(QLatin1String("authentication failed")) ||
        message.contains(QLatin1String("no password supplied")) ||
        message.contains(QLatin1String("not permitted to log in")) ||
        message.contains(QLatin1String("permission denied for database")) ||
        (message.contains(QLatin1String("does not exist")) && message.contains(QLatin1String("role"))))
        return false;
    throw DbError(
        dberr::General,
        QStringLiteral("Could not connect to the database server %1: %2").arg(address::shown(location), message));
}

QString verifier(Connection& db, const QString& login, const QString& password)
{
    QString result;
    db.session()->withEngine([&](Engine& engine) {
        auto* pg = dynamic_cast<PgEngine*>(&engine);
        if (pg == nullptr)
            throw DbError(dberr::General, QStringLiteral("Only a server database keeps its accounts as logins."));
        result = pg->passwordVerifier(login.toUtf8(), password.toUtf8());
    });
    return result;
}

} // namespace serverlogin

QString PgEngine::passwordVerifier(const QByteArray& login, const QByteArray& password)
{
    std::lock_guard lock(m_mutex);
    char* made = PQencryptPasswordConn(m_conn, password.constData(), login.constData(), "scram-sha-256");
    if (made == nullptr)
        throw pgError(m_conn, nullptr, QStringLiteral("password"));
    const QString text = QString::fromLatin1(made);
    PQfreemem(made);
    return text;
}

} // namespace vellora
