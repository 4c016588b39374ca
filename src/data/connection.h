#pragma once

#include "data/columnkind.h"
#include "data/database.h"
#include "data/statement.h"

#include <memory>
#include <QList>
#include <QString>
#include <QVariant>

namespace vellora {

struct ColumnInfo {
    QString name;
    QString declaredType;
    ColumnKindInfo kind;
    bool primaryKey = false;
};

// A connection to one database file: a light handle on the file's session, which every connection to
// the same file in the process shares (so they see each other's uncommitted writes and never lock each
// other out). SQL given to it is in the program's dialect and is translated before it runs. Errors are
// DbError with the engine numbers the program reacts to.
class Connection {
public:
    Connection() = default;
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // "Data Source=PATH" (see connectionstring.h); the password is the configured database password.
    // The first open of a file in the process brings an older schema up to date and refuses a newer one.
    void open(const QString& connectionString);
    void openFile(const QString& path, const QString& password);
    // Closing a closed connection is an engine error (3704), as callers pair opens and closes.
    void close();
    bool isOpen() const { return m_session != nullptr; }
    // Closes and opens the same database again, with the password it was opened with: on a server, as
    // the login its address is used as now (see serverlogin.h).
    void reopen();
    QString path() const;

    // Runs one statement; returns the number of rows it changed.
    qint64 execute(const QString& sql, const QVariantList& params = {});
    // The first column of the first row, or an invalid QVariant when there is no row.
    QVariant scalar(const QString& sql, const QVariantList& params = {});
    // Prepares exactly one statement; a second one in the text is refused.
    std::unique_ptr<Statement> prepare(const QString& sql, StatementOrigin origin = StatementOrigin::Program) const;
    // Runs engine SQL as it stands, several statements allowed: for the schema only.
    void executeScript(const QString& engineSql);

    QList<ColumnInfo> tableColumns(const QString& table) const;
    // "table", "view" or empty when there is no such object.
    QString objectType(const QString& name) const;
    qint64 lastInsertRowId() const;

    // The engine's lock for a key (an account's sign-in), held while this process stays connected and
    // released by the engine itself when the process or its connection dies (see SessionLock).
    SessionLock takeSessionLock(qint64 key);
    void releaseSessionLock(qint64 key);

    // The file's session; a closed connection throws NotAllowedClosed.
    std::shared_ptr<Session> session() const;
    DatabasePtr database() const { return session(); }

private:
    std::shared_ptr<Session> m_session;
    QString m_path;
    QString m_password;
};

// The password every database file the program opens carries (vl.ini dbPassword).
const QString& databasePassword();
void setDatabasePassword(const QString& password);

} // namespace vellora
