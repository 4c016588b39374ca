#pragma once

// The generated database the benchmarks share: a million drafts, made once and kept in bench-data/.

#include "data/connection.h"
#include "data/schema.h"
#include "data/transaction.h"

#include <algorithm>
#include <cstdio>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <vector>

namespace vellora::bench {

inline const QString kPassword = QStringLiteral("bench");
constexpr int kRows = 1000000;

inline void generate(const QString& path)
{
    NewDatabaseOptions options;
    options.databasePassword = kPassword;
    Schema::createDatabase(path, options);
    Connection c;
    c.openFile(path, kPassword);
    Transaction tx(c);
    auto insert = c.prepare(QStringLiteral(
        "insert into Checks (CheckID, CompanyName, ContactName, Address, City, State, PostalCode, Payee, Amount, "
        "CheckNumber, [Date], Memo, PrintOnCheck, SigReq, Format, RoutingNumber, AccountNumber, Printed, EnteredBy, "
        "DateEntered) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'Company', 'Not Required', 0, '011000015', ?, ?, "
        "'1', ?)"));
    const QString when = QStringLiteral("2026-01-31 10:30:00");
    for (int i = 0; i < kRows; ++i)
        insert->run({1000 + i, QStringLiteral("Company %1").arg(i % 50000), QStringLiteral("Contact %1").arg(i % 777),
                     QStringLiteral("%1 Main Street").arg(i % 9000), QStringLiteral("Springfield"),
                     QStringLiteral("IL"), QStringLiteral("62701"), QStringLiteral("Payee %1").arg(i % 1234),
                     (i % 100000) / 100.0, 1000 + i, when, QStringLiteral("Invoice %1").arg(i),
                     QStringLiteral("%1").arg(100000 + i), i % 2 == 0 ? -1 : 0, when});
    tx.commit();
}

// A generated database kept in bench-data/ under the name, made by the generator on first use.
inline QString cachedDatabase(const QString& fileName, const char* what, void (*make)(const QString&))
{
    const QString dir = QDir::currentPath() + QLatin1String("/bench-data");
    QDir().mkpath(dir);
    const QString path = dir + u'/' + fileName;
    if (!QFileInfo::exists(path)) {
        std::printf("generating %s in %s ...\n", what, qPrintable(path));
        std::fflush(stdout);
        make(path);
    }
    return path;
}

// The path of the shared database, generated on first use.
inline QString millionDrafts()
{
    return cachedDatabase(QStringLiteral("checks-1m.mdb"), "a million drafts", generate);
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Milliseconds the sqlite3 shell takes to run the statement on the file (its output thrown away); a
// negative number when the shell failed.
inline double shellMillis(const QString& path, const QString& engineSql)
{
    QProcess shell;
    shell.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    shell.start(QStringLiteral("sqlite3"), {path, engineSql});
    shell.waitForFinished(-1);
    const double ms = t.nsecsElapsed() / 1e6;
    if (shell.exitStatus() != QProcess::NormalExit || shell.exitCode() != 0) {
        std::fprintf(stderr, "sqlite3 shell failed: %s\n", shell.readAllStandardError().constData());
        return -1;
    }
    return ms;
}

#ifdef VELLORA_TEMPLATES
// Ten thousand drafts in a file whose settings name the shipped templates, for the benchmarks that print them (and
// deposit them) through the program itself; kept in bench-data/ as drafts-10k.mdb.
constexpr int kPrintableDrafts = 10000;
inline const QString kPrintAdminPassword = QStringLiteral("bench-admin");

inline void generatePrintableDrafts(const QString& path)
{
    NewDatabaseOptions options;
    options.databasePassword = kPassword;
    options.adminPassword = kPrintAdminPassword;
    options.templateDir = QStringLiteral(VELLORA_TEMPLATES);
    Schema::createDatabase(path, options);
    Connection c;
    c.openFile(path, kPassword);
    Transaction tx(c);
    auto insert = c.prepare(QStringLiteral(
        "insert into Checks (CheckID, CompanyName, Address, City, State, PostalCode, Payee, Amount, CheckNumber, "
        "[Date], Memo, PrintOnCheck, SigReq, Format, RoutingNumber, AccountNumber, BankName, BankCity, BankState, "
        "Printed, EnteredBy, DateEntered) values (?, ?, ?, 'Springfield', 'IL', '62701', ?, ?, ?, ?, ?, 'Company', "
        "'Not Required', 0, '011000015', ?, 'First Federal Bank', 'Boston', 'MA', 0, '1', ?)"));
    const QString when = QStringLiteral("2026-01-31 10:30:00");
    for (int i = 0; i < kPrintableDrafts; ++i)
        insert->run({1000 + i, QStringLiteral("Company %1").arg(i % 500), QStringLiteral("%1 Main Street").arg(i % 900),
                     QStringLiteral("Payee %1").arg(i % 1234), 1 + (i % 100000) / 100.0, 1000 + i, when,
                     QStringLiteral("Invoice %1").arg(i), QStringLiteral("%1").arg(1000000 + i), when});
    tx.commit();
}

inline QString printableDrafts()
{
    return cachedDatabase(QStringLiteral("drafts-10k.mdb"), "10,000 drafts", generatePrintableDrafts);
}
#endif

} // namespace vellora::bench
