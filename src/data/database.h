#pragma once

#include <memory>
#include <QString>

struct sqlite3;

namespace vellora {

// One open database file. Connections, statements and record sets share it, so a record set keeps
// working after the connection that opened it is closed (as a client-side cursor does).
class Database {
public:
    Database(sqlite3* db, QString path) : m_db(db), m_path(std::move(path)) {}
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    sqlite3* handle() const { return m_db; }
    const QString& path() const { return m_path; }

private:
    sqlite3* m_db;
    QString m_path;
};

using DatabasePtr = std::shared_ptr<Database>;

// Throws the DbError that matches an engine result code.
[[noreturn]] void throwEngineError(sqlite3* db, int rc, const QString& context = {});

} // namespace vellora
