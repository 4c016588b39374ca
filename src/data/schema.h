#pragma once

#include <optional>
#include <QString>
#include <QStringList>

namespace vellora {

class Connection;

// What a new database file starts with besides its tables.
struct NewDatabaseOptions {
    QString dbVersion = QStringLiteral("VL5103"); // the System row's revision tag
    QString templateDir;                          // where the shipped report templates lie
    std::optional<QString> adminPassword;         // none: the admin chooses one at the first sign-in
    QString databasePassword;                     // the file's access password
};

// The tables of a database file, created by code and versioned so that later changes are migrations.
class Schema {
public:
    static constexpr int kVersion = 1;

    // Creates the file (owner-only) with every table, the System row and the built-in admin account.
    static void createDatabase(const QString& path, const NewDatabaseOptions& options);
    static int storedVersion(Connection& connection);
    // Brings an older file up to kVersion; refuses a newer one.
    static void migrate(Connection& connection);

    // Column names of Checks, in table order.
    static const QStringList& checksColumns();
    // The 41 permission flags of Users, in column order.
    static const QStringList& permissionFlags();
};

} // namespace vellora
