#include "data/connection.h"

#include "data/connectionstring.h"
#include "data/dberror.h"
#include "data/schema.h"
#include "data/sqldialect.h"
#include "data/statement.h"

namespace vellora {

namespace {

// Set from the configuration at start; until then no file opens (the configuration alone knows the default).
QString g_password;

[[noreturn]] void closedError()
{
    throw DbError(dberr::NotAllowedClosed, QStringLiteral("Operation is not allowed when the object is closed."));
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
    if (m_session)
        throw DbError(dberr::General, QStringLiteral("The connection is already open."));
    bool opened = false;
    std::shared_ptr<Session> session = Session::open(path, password, &opened);
    m_session = std::move(session);
    m_path = path;
    m_password = password;
    if (opened) {
        try {
            Schema::migrate(*this);
        } catch (...) {
            m_session.reset();
            m_path.clear();
            throw;
        }
    }
}

void Connection::reopen()
{
    const QString path = m_path;
    const QString password = m_password;
    close();
    openFile(path, password);
}

void Connection::close()
{
    if (!m_session)
        closedError();
    m_session.reset();
    m_path.clear();
}

QString Connection::path() const
{
    return m_session ? m_path : QString();
}

std::shared_ptr<Session> Connection::session() const
{
    if (!m_session)
        closedError();
    return m_session;
}

std::unique_ptr<Statement> Connection::prepare(const QString& sql, StatementOrigin origin) const
{
    auto statement = std::make_unique<Statement>(database(), SqlDialect::translate(sql), origin);
    statement->setAmountsInDollars();
    return statement;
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
    session()->executeScript(engineSql);
}

QList<ColumnInfo> Connection::tableColumns(const QString& table) const
{
    QList<ColumnInfo> columns;
    database()->withEngine([&](Engine& engine) {
        for (const CatalogColumn& column : engine.columns(table)) {
            ColumnInfo c;
            c.name = column.name;
            c.declaredType = column.declaredType;
            c.kind = columnKindFromDeclaredType(c.declaredType);
            c.primaryKey = column.primaryKey;
            columns.append(c);
        }
    });
    if (columns.isEmpty())
        throw DbError(dberr::ItemNotFound, QStringLiteral("There is no table named '%1'.").arg(table));
    return columns;
}

QString Connection::objectType(const QString& name) const
{
    QString type;
    database()->withEngine([&](Engine& engine) {
        for (const CatalogObject& object : engine.objects())
            if (object.name.compare(name, Qt::CaseInsensitive) == 0)
                type = object.view ? QStringLiteral("view") : QStringLiteral("table");
    });
    return type;
}

SessionLock Connection::takeSessionLock(qint64 key)
{
    SessionLock result = SessionLock::Unsupported;
    database()->withEngine([&](Engine& engine) { result = engine.takeSessionLock(key); });
    return result;
}

void Connection::releaseSessionLock(qint64 key)
{
    database()->withEngine([&](Engine& engine) { engine.releaseSessionLock(key); });
}

qint64 Connection::lastInsertRowId() const
{
    return database()->lastInsertRowId();
}

} // namespace vellora
