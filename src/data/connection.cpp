#include "data/connection.h"

#include "common/clock.h"
#include "common/passwordhash.h"
#include "common/usformat.h"
#include "data/connectionstring.h"
#include "data/dberror.h"
#include "data/sqldialect.h"
#include "data/statement.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <sqlite3.h>
#include <sys/stat.h>

namespace vellora {

namespace {

QString g_password = QStringLiteral("KPXm7264B");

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

void fnCStr(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    resultText(ctx, argText(argv[0]));
}

void registerFunctions(sqlite3* db)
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
}

DatabasePtr openHandle(const QString& path, int flags)
{
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, flags, nullptr);
    if (rc != SQLITE_OK) {
        const int code = rc;
        sqlite3_close_v2(raw);
        if (code == SQLITE_CANTOPEN)
            throw DbError(dberr::FileNotFound, QStringLiteral("Could not open the database file '%1'.").arg(path));
        throwEngineError(nullptr, code, path);
    }
    auto db = std::make_shared<Database>(raw, path);
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, 5000);
    registerFunctions(raw);
    return db;
}

void checkPassword(const DatabasePtr& db, const QString& password)
{
    QString stored;
    try {
        Statement st(db, QStringLiteral("SELECT Value FROM DbInfo WHERE Name = 'PasswordHash'"));
        if (st.step())
            stored = st.value(0).toString();
    } catch (const DbError& e) {
        if (e.number() == dberr::ItemNotFound)
            throw DbError(dberr::UnrecognizedFormat,
                          QStringLiteral("Unrecognized database format '%1'.").arg(db->path()));
        if (e.number() == dberr::UnrecognizedFormat)
            throw DbError(dberr::UnrecognizedFormat,
                          QStringLiteral("Unrecognized database format '%1'.").arg(db->path()));
        throw;
    }
    const QByteArray key = verificationKey(stored, password);
    if (verifiedPasswords().contains(key))
        return;
    if (!PasswordHash::verify(stored, password))
        throw DbError(dberr::NotValidPassword, QStringLiteral("Not a valid password."));
    verifiedPasswords().insert(key);
}

} // namespace

const QString& databasePassword()
{
    return g_password;
}
void setDatabasePassword(const QString& password)
{
    g_password = password;
}

Connection::~Connection() = default;

void Connection::open(const QString& connectionString)
{
    const QString path = ConnectionString::path(connectionString);
    if (path.isEmpty())
        throw DbError(dberr::FileNotFound, QStringLiteral("The connection names no database file."));
    openFile(path, databasePassword());
}

void Connection::openFile(const QString& path, const QString& password)
{
    if (m_db)
        throw DbError(dberr::General, QStringLiteral("The connection is already open."));
    if (!QFileInfo(path).isFile())
        throw DbError(dberr::FileNotFound, QStringLiteral("Could not find file '%1'.").arg(path));
    DatabasePtr db = openHandle(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
    checkPassword(db, password);
    m_db = std::move(db);
}

void Connection::close()
{
    if (!m_db)
        throw DbError(dberr::NotAllowedClosed, QStringLiteral("Operation is not allowed when the object is closed."));
    m_db.reset();
}

QString Connection::path() const
{
    return m_db ? m_db->path() : QString();
}

DatabasePtr Connection::database() const
{
    if (!m_db)
        throw DbError(dberr::NotAllowedClosed, QStringLiteral("Operation is not allowed when the object is closed."));
    return m_db;
}

std::unique_ptr<Statement> Connection::prepare(const QString& sql) const
{
    return std::make_unique<Statement>(database(), SqlDialect::translate(sql));
}

qint64 Connection::execute(const QString& sql, const QVariantList& params)
{
    return prepare(sql)->run(params);
}

QVariant Connection::scalar(const QString& sql, const QVariantList& params)
{
    auto st = prepare(sql);
    st->bindAll(params);
    if (!st->step())
        return {};
    return st->value(0);
}

void Connection::executeScript(const QString& engineSql)
{
    char* error = nullptr;
    const int rc = sqlite3_exec(database()->handle(), engineSql.toUtf8().constData(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const QString message = QString::fromUtf8(error != nullptr ? error : "");
        sqlite3_free(error);
        throw DbError(dberr::General, message);
    }
}

QList<ColumnInfo> Connection::tableColumns(const QString& table) const
{
    QList<ColumnInfo> columns;
    Statement st(database(), QStringLiteral("SELECT name, type, pk FROM pragma_table_info(?)"));
    st.bind(1, table);
    while (st.step()) {
        ColumnInfo c;
        c.name = st.value(0).toString();
        c.declaredType = st.value(1).toString();
        c.kind = columnKindFromDeclaredType(c.declaredType);
        c.primaryKey = st.int64(2) != 0;
        columns.append(c);
    }
    if (columns.isEmpty())
        throw DbError(dberr::ItemNotFound, QStringLiteral("There is no table named '%1'.").arg(table));
    return columns;
}

QString Connection::objectType(const QString& name) const
{
    Statement st(database(),
                 QStringLiteral("SELECT type FROM sqlite_master WHERE name = ? COLLATE NOCASE AND type IN ('table', "
                                "'view')"));
    st.bind(1, name);
    return st.step() ? st.value(0).toString() : QString();
}

qint64 Connection::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(database()->handle());
}

void Connection::createFile(const QString& path, const QString& password)
{
    if (QFileInfo::exists(path))
        throw DbError(dberr::General, QStringLiteral("The file '%1' already exists.").arg(path));
    // Create it empty with owner-only rights before the engine writes anything into it.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw DbError(dberr::General, QStringLiteral("Cannot create the file '%1': %2").arg(path, file.errorString()));
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.close();
    DatabasePtr db = openHandle(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
    Statement(db, QStringLiteral("CREATE TABLE DbInfo (Name TEXT PRIMARY KEY, Value TEXT)")).run();
    Statement insert(db, QStringLiteral("INSERT INTO DbInfo (Name, Value) VALUES ('PasswordHash', ?)"));
    insert.run({PasswordHash::hash(password)});
    ::chmod(QFile::encodeName(path).constData(), S_IRUSR | S_IWUSR);
}

} // namespace vellora
