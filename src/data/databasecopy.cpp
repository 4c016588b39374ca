#include "data/databasecopy.h"

#include "common/money.h"
#include "data/databaseaddress.h"
#include "data/dberror.h"
#include "data/schema.h"
#include "data/session.h"
#include "data/sqltokenizer.h"
#include "data/statement.h"

#include <algorithm>
#include <QDateTime>

namespace vellora {

namespace {

// The tables a database holds, the print job's scratch rows included.
QStringList copiedTables()
{
    QStringList tables = Schema::requiredObjects();
    tables.removeAll(QStringLiteral("UserLogs_Query")); // a view
    tables << QStringLiteral("ImportRuns") << QStringLiteral("ImportedDrafts");
    // What went to the bank goes with the drafts: without it a copy would present them again, and would
    // number its files and items anew.
    tables << QStringLiteral("DepositProfiles") << QStringLiteral("DepositedDrafts")
           << QStringLiteral("DepositCounters");
    return tables;
}

// The columns both databases have, as the target spells them.
QStringList sharedColumns(const std::shared_ptr<Session>& from, const std::shared_ptr<Session>& to,
                          const QString& table)
{
    QStringList source;
    from->withEngine([&](Engine& engine) {
        for (const CatalogColumn& c : engine.columns(table))
            source.append(c.name.toUpper());
    });
    QStringList shared;
    to->withEngine([&](Engine& engine) {
        for (const CatalogColumn& c : engine.columns(table))
            if (source.contains(c.name.toUpper()))
                shared.append(c.name);
    });
    return shared;
}

// The rows a copy carries over: all but a server database's own roles (for conditions, its owner and its
// clerks' logins), which each database makes for itself and which mean nothing in another: a copy on a
// server is secured anew (db secure).
QString copiedRows(const QString& table)
{
    return table == QLatin1String("DbInfo") ? QStringLiteral(" WHERE \"Name\" NOT IN ('ConditionRole', "
                                                             "'AccountLogins', 'OwnerRole', 'ClerksRole')")
                                            : QString();
}

QString selectAll(const QString& table, const QStringList& columns)
{
    QStringList quoted;
    for (const QString& c : columns)
        quoted.append(SqlToken::quoted(c));
    return QStringLiteral("SELECT %1 FROM %2").arg(quoted.join(QLatin1String(", ")), SqlToken::quoted(table)) +
           copiedRows(table);
}

// A value as both engines must give it back: amounts in ten-thousandths, dates to the second.
QString canonical(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return QStringLiteral("\u2400");
    if (v.metaType() == QMetaType::fromType<Money>())
        return QString::number(v.value<Money>().tenThousandths());
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(Qt::ISODate);
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 17);
    return v.toString();
}

QStringList rowsOf(const std::shared_ptr<Session>& db, const QString& table, const QStringList& columns)
{
    Statement st(db, selectAll(table, columns));
    QStringList rows;
    while (st.step()) {
        QStringList values;
        for (int i = 0; i < st.columnCount(); ++i)
            values.append(canonical(st.value(i)));
        rows.append(values.join(u'\u241F'));
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

} // namespace

CopyReport copyDatabase(const QString& from, const QString& to, const QString& password)
{
    const std::shared_ptr<Session> source = Session::openReadOnly(from, password);
    {
        Statement version(source, QStringLiteral("SELECT Value FROM DbInfo WHERE Name = 'SchemaVersion'"));
        const int stored = version.step() ? version.value(0).toInt() : 0;
        if (stored != Schema::kVersion)
            throw DbError(dberr::UnrecognizedFormat,
                          QStringLiteral("%1 is of schema %2; open it once with this version of Vellora (schema %3) "
                                         "before copying it.")
                              .arg(address::shown(from))
                              .arg(stored)
                              .arg(Schema::kVersion));
    }
    CopyReport report;
    NewDatabaseOptions options;
    options.databasePassword = password;
    options.hashCost = PasswordHash::Cost::Minimal; // both rows it makes are replaced by the original's
    Schema::createDatabase(to, options, [&](const std::shared_ptr<Session>& target) {
        for (const QString& table : copiedTables()) {
            const QStringList columns = sharedColumns(source, target, table);
            target->executeScript(QStringLiteral("DELETE FROM %1").arg(SqlToken::quoted(table)) + copiedRows(table));
            QStringList marks;
            for (qsizetype i = 0; i < columns.size(); ++i)
                marks.append(QStringLiteral("?"));
            QStringList quoted;
            for (const QString& c : columns)
                quoted.append(SqlToken::quoted(c));
            Statement insert(target, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                         .arg(SqlToken::quoted(table), quoted.join(QLatin1String(", ")),
                                              marks.join(QLatin1String(", "))));
            Statement read(source, selectAll(table, columns));
            while (read.step()) {
                QVariantList values;
                for (int i = 0; i < read.columnCount(); ++i)
                    values.append(read.value(i));
                insert.run(values);
                ++report.rows;
            }
            target->withEngine([&](Engine& engine) { engine.continueNumbering(table); });
            ++report.tables;
        }
    });

    // Read back through a session of its own, as any program opening the copy would.
    const std::shared_ptr<Session> copy = Session::openReadOnly(to, password);
    for (const QString& table : copiedTables()) {
        const QStringList columns = sharedColumns(source, copy, table);
        const QStringList original = rowsOf(source, table, columns);
        const QStringList copied = rowsOf(copy, table, columns);
        if (original != copied)
            report.differences.append(QStringLiteral("%1: %2 rows in the original, %3 in the copy, not all equal")
                                          .arg(table)
                                          .arg(original.size())
                                          .arg(copied.size()));
    }
    return report;
}

} // namespace vellora
