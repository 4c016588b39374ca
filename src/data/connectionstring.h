#pragma once

#include <QString>

namespace vellora {

// Connection strings name the database file: "Data Source=PATH". They never carry the password,
// which is a setting of its own (databasePassword()).
class ConnectionString {
public:
    static QString forPath(const QString& path);
    // The path of a connection string; empty when it names none.
    static QString path(const QString& connectionString);
};

} // namespace vellora
