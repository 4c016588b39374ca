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

// A connection to one database file. SQL given to it is in the program's dialect and is translated
// before it runs. Errors are DbError with the engine numbers the program reacts to.
class Connection {
public:
    Connection() = default;
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // "Data Source=PATH" (see connectionstring.h); the password is the configured database password.
    void open(const QString& connectionString);
    void openFile(const QString& path, const QString& password);
    // Closing a closed connection is an engine error (3704), as callers pair opens and closes.
    void close();
    bool isOpen() const { return m_db != nullptr; }
    QString path() const;

    // Runs one statement; returns the number of rows it changed.
    qint64 execute(const QString& sql, const QVariantList& params = {});
    // The first column of the first row, or an invalid QVariant when there is no row.
    QVariant scalar(const QString& sql, const QVariantList& params = {});
    // Prepares exactly one statement; a second one in the text is refused.
    std::unique_ptr<Statement> prepare(const QString& sql) const;
    // Runs engine SQL as it stands, several statements allowed: for the schema only.
    void executeScript(const QString& engineSql);

    QList<ColumnInfo> tableColumns(const QString& table) const;
    // "table", "view" or empty when there is no such object.
    QString objectType(const QString& name) const;
    qint64 lastInsertRowId() const;

    DatabasePtr database() const;

    // Makes a new, empty database file readable by its owner only and records its password.
    static void createFile(const QString& path, const QString& password);

private:
    DatabasePtr m_db;
};

// The password every database file the program opens carries (vl.ini dbPassword).
const QString& databasePassword();
void setDatabasePassword(const QString& password);

} // namespace vellora
