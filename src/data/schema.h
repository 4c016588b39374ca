#pragma once

#include "common/passwordhash.h"

#include <functional>
#include <memory>
#include <optional>
#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

namespace vellora {

class Connection;
class Session;

// What a new database file starts with besides its tables.
struct NewDatabaseOptions {
    QString dbVersion = QStringLiteral("VL5103");               // the System row's revision tag
    QString templateDir;                                        // where the shipped report templates lie
    std::optional<QString> adminPassword;                       // none: the admin chooses one at the first sign-in
    QString databasePassword;                                   // the file's access password
    PasswordHash::Cost hashCost = PasswordHash::Cost::Standard; // of the two hashes the file keeps
};

// One change of the schema: what brings a file of the version before up to `version`.
struct SchemaStep {
    int version;
    std::function<void(Connection&)> apply;
};

// The tables of a database file, created by code and versioned so that later changes are migrations.
class Schema {
public:
    static constexpr int kVersion = 13;

    // Creates the file (owner-only) with every table, the System row and the built-in admin account. It
    // is built beside the target under a temporary name and appears whole or not at all; an existing
    // file is never replaced.
    // What else goes into a new database before it appears, in the same transaction.
    using Fill = std::function<void(const std::shared_ptr<Session>&)>;
    static void createDatabase(const QString& path, const NewDatabaseOptions& options, const Fill& fill = {});
    // 0 for a file that records none.
    static int storedVersion(Connection& connection);
    // Brings an older file up to kVersion in one transaction; refuses a newer one with a DbError.
    static void migrate(Connection& connection);
    // The same with the steps given, up to `target`: the steps after the stored version run in order.
    static void migrate(Connection& connection, const std::vector<SchemaStep>& steps, int target);
    // The changes from each earlier version, in order.
    static const std::vector<SchemaStep>& steps();
    // The tables and views every complete database has.
    static const QStringList& requiredObjects();

    // The columns that hold amounts, in upper case: whole ten-thousandths in the file, dollars to a
    // statement that reads them (see SqlDialect::amountsInDollars).
    static const QSet<QString>& moneyColumns();
    // Column names of Checks, in table order.
    static const QStringList& checksColumns();
    // The most characters a text column of Checks holds (its TEXT(n)), whatever engine keeps the file; 0 for
    // an unlimited text, a column of another kind or an unknown name. A field typed into stops there.
    static int checksTextLength(const QString& column);
    // The same of a column of the System row (the settings).
    static int systemTextLength(const QString& column);
    // The 41 permission flags of Users, in column order.
    static const QStringList& permissionFlags();
    // The trigger that keeps a table's yes/no columns at -1 or 0 and its money in whole ten-thousandths
    // when a row is added; a write that binds values in their stored forms leaves it nothing to do.
    static QString normalizeInsertTrigger(const QString& table) { return table + QStringLiteral("_normalize_insert"); }
};

// Whether the file is a database this program can use: it opens with the password, has every table of
// the schema and a System row, and is not of a newer schema. Nothing is written to it. When it is not,
// `reason` (if given) says why in words for the operator.
bool isCompleteDatabase(const QString& path, const QString& password, QString* reason = nullptr);

} // namespace vellora
