// The program on a PostgreSQL server (the address in VELLORA_BENCH_POSTGRES, which bench/run.sh starts):
//  - the first screen of a selection over a million drafts, against psql running the same query;
//  - 8 clients each adding drafts through the record operations at once: no number twice, no row lost,
//    drafts per second beside one client on a file;
//  - an import of a CSV file and an export of the drafts, against psql's \copy of the same.
// An argument gives another number of drafts per client and rows per import (10000 and 200000); a second,
// "import", runs the import and the export alone.
#include "benchdata.h"
#include "common/scriptedprompter.h"
#include "data/connection.h"
#include "data/connectionstring.h"
#include "data/engine.h"
#include "data/recordset.h"
#include "data/schema.h"
#include "data/session.h"
#include "register/datacontrol.h"
#include "register/draftoperations.h"
#include "register/selection.h"
#include "security/usersession.h"
#include "security/workcontext.h"
#include "transfer/exporter.h"
#include "transfer/importer.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <thread>
#include <vector>

using namespace vellora;

namespace {

constexpr int kScreenRows = 40;
constexpr int kRuns = 5;
constexpr int kClients = 8;
int g_draftsPerClient = 10000;
int g_importRows = 200000;

[[noreturn]] void fail(const QString& what)
{
    std::fprintf(stderr, "bench_server: %s\n", qPrintable(what));
    std::exit(1);
}

QString withDatabase(const QString& server, const QString& name)
{
    return server + QStringLiteral(" dbname=") + name;
}

// A new, empty database on the server, made through the maintenance database of the address.
QString freshDatabase(const QString& server, const QString& name)
{
    auto admin = Engine::open(server, OpenMode::ReadWrite);
    admin->runScript("DROP DATABASE IF EXISTS " + name.toUtf8() + " WITH (FORCE)");
    admin->runScript("CREATE DATABASE " + name.toUtf8());
    return withDatabase(server, name);
}

QString makeVelloraDatabase(const QString& server, const QString& name)
{
    const QString address = freshDatabase(server, name);
    NewDatabaseOptions options;
    options.databasePassword = bench::kPassword;
    options.adminPassword = QStringLiteral("bench-admin");
    options.hashCost = PasswordHash::Cost::Minimal;
    Schema::createDatabase(address, options);
    return address;
}

// Milliseconds psql takes for a command on the database, its output thrown away.
double psqlMillis(const QString& address, const QString& command)
{
    QProcess psql;
    psql.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    psql.start(QStringLiteral("psql"),
               {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                QStringLiteral("-d"), address, QStringLiteral("-c"), command});
    psql.waitForFinished(-1);
    const double ms = t.nsecsElapsed() / 1e6;
    if (psql.exitStatus() != QProcess::NormalExit || psql.exitCode() != 0)
        fail(QStringLiteral("psql failed on %1: %2").arg(command, QString::fromLocal8Bit(psql.readAllStandardError())));
    return ms;
}

// ---- The first screen over a million drafts -------------------------------------------------------------

void firstScreen(const QString& server)
{
    const QString address = makeVelloraDatabase(server, QStringLiteral("vellora_bench_million"));
    {
        Connection db;
        db.openFile(address, bench::kPassword);
        std::printf("generating a million drafts on the server ...\n");
        std::fflush(stdout);
        // The same values as the benchmarks' file of a million drafts.
        db.executeScript(QStringLiteral(
            "INSERT INTO \"Checks\" (\"CheckID\", \"CompanyName\", \"ContactName\", \"Address\", \"City\", "
            "\"State\", \"PostalCode\", \"Payee\", \"Amount\", \"CheckNumber\", \"Date\", \"Memo\", "
            "\"PrintOnCheck\", \"SigReq\", \"Format\", \"RoutingNumber\", \"AccountNumber\", \"Printed\", "
            "\"EnteredBy\", \"DateEntered\") "
            "SELECT 1000 + i, 'Company ' || (i % 50000), 'Contact ' || (i % 777), (i % 9000) || ' Main Street', "
            "'Springfield', 'IL', '62701', 'Payee ' || (i % 1234), (i % 100000) / 100.0, 1000 + i, "
            "'2026-01-31 10:30:00', 'Invoice ' || i, 'Company', 'Not Required', 0, '011000015', "
            "(100000 + i)::text, CASE WHEN i % 2 = 0 THEN -1 ELSE 0 END, '1', '2026-01-31 10:30:00' "
            "FROM generate_series(0, 999999) AS i; ANALYZE"));
    }
    ScriptedPrompter answers;
    const UserSession account;
    DataControl data(account, answers);
    data.setConnectionString(ConnectionString::forPath(address));
    data.setRecordSource(selection::kAllRecords);
    data.open();
    Selection selection(data);

    const struct {
        const char* what;
        std::function<void()> command;
        const char* serverSql; // the statement as the server runs it
    } selections[] = {
        {"select by CompanyName Like 'Company 123'",
         [&] {
             selection.refreshSelectBy(QStringLiteral("CompanyName"), QStringLiteral("Like"),
                                       QStringLiteral("Company 123"));
         },
         "SELECT * FROM \"Checks\" WHERE \"CompanyName\" ILIKE 'Company 123%' ORDER BY \"CompanyName\""},
        {"the unprinted drafts", [&] { selection.setDataMode(SelectionMode::Unprinted); },
         "SELECT * FROM \"Checks\" WHERE \"Printed\" <> -1"},
    };
    for (const auto& s : selections) {
        std::vector<double> ours;
        std::vector<double> anchor;
        int rows = 0;
        for (int i = 0; i < kRuns; ++i) {
            data.setRecordSource(QStringLiteral("SELECT * FROM checks WHERE 0 = 1;"));
            data.open();
            QElapsedTimer t;
            t.start();
            s.command();
            const RecordSet* rs = data.recordset();
            qsizetype chars = 0;
            for (int r = 0; r < std::min(kScreenRows, rs->recordCount()); ++r)
                for (int c = 0; c < rs->fieldCount(); ++c)
                    chars += rs->valueAt(r, c).toString().size();
            ours.push_back(t.nsecsElapsed() / 1e6);
            rows = rs->recordCount();
            if (rows == 0 || chars == 0)
                fail(QStringLiteral("the selection %1 shows nothing").arg(data.recordSource()));
            anchor.push_back(psqlMillis(address, QString::fromLatin1(s.serverSql)));
        }
        const double o = bench::median(ours);
        const double a = bench::median(anchor);
        std::printf("%s (%d of 1000000 drafts), command to first screen: %.1f ms (median of %d)\n", s.what, rows, o,
                    kRuns);
        std::printf("  anchor, psql running the same query: %.1f ms; ratio %.2fx (target <= 2x)\n", a, o / a);
    }
}

// ---- Many clerks adding at once -------------------------------------------------------------------------

// Adds drafts through the record operation New, as the window does; returns the milliseconds taken.
double addDrafts(const QString& address, const QString& client, int count, std::atomic<bool>& failed)
{
    try {
        Connection db;
        db.openFile(address, bench::kPassword);
        UserSession account;
        account.set(QStringLiteral("1"), QStringLiteral("admin"), UserSession::Rights().set());
        ScriptedPrompter prompter;
        const WorkContext context{db, account, prompter};
        RecordSet drafts(db, QStringLiteral("select * from Checks where 0 = 1"));
        NewCustomer customer;
        customer.company = client;
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < count; ++i) {
            customer.contact = QStringLiteral("Contact %1").arg(i);
            DraftOperations::create(drafts, context, customer, {}, QDateTime::currentDateTime());
        }
        return t.nsecsElapsed() / 1e6;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(client), e.what());
        failed = true;
        return 0;
    }
}

void manyClerks(const QString& server, const QString& scratch)
{
    const QString address = makeVelloraDatabase(server, QStringLiteral("vellora_bench_clerks"));
    std::atomic<bool> failed{false};
    std::vector<std::thread> clients;
    QElapsedTimer t;
    t.start();
    for (int c = 0; c < kClients; ++c) {
        // Each client a workstation of its own: its own connection to the server.
        const QString own = address + QStringLiteral(" application_name=clerk%1").arg(c);
        clients.emplace_back(
            [own, c, &failed] { addDrafts(own, QStringLiteral("Clerk %1").arg(c), g_draftsPerClient, failed); });
    }
    for (std::thread& client : clients)
        client.join();
    const double ms = t.nsecsElapsed() / 1e6;
    if (failed)
        fail(QStringLiteral("a client failed"));
    Connection db;
    db.openFile(address, bench::kPassword);
    const int rows = db.scalar(QStringLiteral("select count(*) from Checks")).toInt();
    const int numbers = db.scalar(QStringLiteral("select count(distinct CheckID) from Checks")).toInt();
    const int logged = db.scalar(QStringLiteral("select count(*) from UserLogs where LogAction = 'NEW'")).toInt();
    const int total = kClients * g_draftsPerClient;
    std::printf("%d clients adding %d drafts each on the server: %.1f s, %.0f drafts a second\n", kClients,
                g_draftsPerClient, ms / 1000, total / (ms / 1000));
    std::printf("  %d drafts, %d numbers, %d NEW entries (expected %d each): %s\n", rows, numbers, logged, total,
                rows == total && numbers == total && logged == total ? "none lost, none twice" : "WRONG");

    // One client on a file, for comparison.
    const QString file = scratch + QStringLiteral("/VL50.mdb");
    NewDatabaseOptions options;
    options.databasePassword = bench::kPassword;
    options.adminPassword = QStringLiteral("bench-admin");
    options.hashCost = PasswordHash::Cost::Minimal;
    Schema::createDatabase(file, options);
    const double fileMs = addDrafts(file, QStringLiteral("Clerk"), g_draftsPerClient, failed);
    if (failed)
        fail(QStringLiteral("the client on the file failed"));
    std::printf("  one client adding %d drafts to a file: %.1f s, %.0f drafts a second\n", g_draftsPerClient,
                fileMs / 1000, g_draftsPerClient / (fileMs / 1000));
}

// ---- Import and export ----------------------------------------------------------------------------------

class NoQuestion final : public TooLongQuestion {
public:
    PromptResult ask(const QString&, qint64) override { return PromptResult::Cancel; }
};

void importAndExport(const QString& server, const QString& scratch)
{
    const char* const columns[] = {"CompanyName", "ContactName", "City",          "Payee",        "Amount",
                                   "CheckNumber", "Memo",        "RoutingNumber", "AccountNumber"};
    const QString csv = scratch + QStringLiteral("/drafts.csv");
    {
        QFile f(csv);
        if (!f.open(QIODevice::WriteOnly))
            fail(QStringLiteral("could not write ") + csv);
        f.write("CompanyName,ContactName,City,Payee,Amount,CheckNumber,Memo,RoutingNumber,AccountNumber\r\n");
        for (int i = 0; i < g_importRows; ++i)
            f.write("\"Company " + QByteArray::number(i % 5000) + ", Inc\",Contact " + QByteArray::number(i % 777) +
                    ",Springfield,Payee " + QByteArray::number(i % 1234) + "," +
                    QByteArray::number(1 + (i % 100000) / 100.0, 'f', 2) + "," + QByteArray::number(1000 + i) +
                    ",Invoice " + QByteArray::number(i) + ",011000015," + QByteArray::number(1000000 + i) + "\r\n");
    }
    const QString address = makeVelloraDatabase(server, QStringLiteral("vellora_bench_import"));
    Connection target;
    target.openFile(address, bench::kPassword);
    ImportRequest request;
    request.path = csv;
    request.skipHeader = true;
    for (const char* c : columns)
        request.targets.append(QString::fromLatin1(c));
    request.userId = QStringLiteral("1");
    UserSession account;
    account.set(request.userId, QStringLiteral("bench"), UserSession::Rights().set());
    ScriptedPrompter asker;
    NoQuestion question;
    Importer importer(WorkContext{target, account, asker}, question);
    QElapsedTimer t;
    t.start();
    const ImportResult result = importer.run(request);
    const double ours = t.nsecsElapsed() / 1e6;
    if (!result.isComplete() || result.imported != g_importRows)
        fail(QStringLiteral("the import failed: ") + result.message());
    QStringList names;
    for (const char* c : columns)
        names.append(QString::fromLatin1(c));
    psqlMillis(address, QStringLiteral("CREATE TABLE t (%1 text)").arg(names.join(QStringLiteral(" text, "))));
    const double copyIn =
        psqlMillis(address, QStringLiteral("\\copy t FROM '%1' WITH (FORMAT csv, HEADER true)").arg(csv));
    std::printf("import of %d CSV rows, 9 mapped columns, into the server: %.1f ms (%.2f us a row)\n", g_importRows,
                ours, ours * 1000 / g_importRows);
    std::printf("  anchor, psql \\copy of the same file: %.1f ms; ratio %.2fx\n", copyIn, ours / copyIn);

    const QString out = scratch + QStringLiteral("/out.csv");
    ExportRequest exportRequest;
    exportRequest.file = out;
    exportRequest.columns = names;
    t.restart();
    const ExportOutcome written = Exporter(WorkContext{target, account, asker}).write(exportRequest);
    const double exported = t.nsecsElapsed() / 1e6;
    if (written.rows != g_importRows)
        fail(QStringLiteral("the export wrote %1 rows").arg(written.rows));
    const double copyOut =
        psqlMillis(address, QStringLiteral("\\copy (SELECT %1 FROM \"Checks\") TO '%2' WITH (FORMAT csv, HEADER true)")
                                .arg(QStringLiteral("\"") + names.join(QStringLiteral("\", \"")) + QStringLiteral("\""),
                                     scratch + QStringLiteral("/copy.csv")));
    std::printf("export of %d drafts, 9 columns, from the server: %.1f ms (%.2f us a row)\n", g_importRows, exported,
                exported * 1000 / g_importRows);
    std::printf("  anchor, psql \\copy of the same columns: %.1f ms; ratio %.2fx\n", copyOut, exported / copyOut);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString server = qEnvironmentVariable("VELLORA_BENCH_POSTGRES");
    if (server.isEmpty()) {
        std::printf("no server: VELLORA_BENCH_POSTGRES is not set (bench/run.sh starts one)\n");
        return 0;
    }
    if (argc > 1 && std::atoi(argv[1]) > 0) {
        g_draftsPerClient = std::atoi(argv[1]);
        g_importRows = std::atoi(argv[1]) * 20;
    }
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return 1;
    setDatabasePassword(bench::kPassword);
    // A second argument "import" measures the import and the export alone.
    const bool importOnly = argc > 2 && qstrcmp(argv[2], "import") == 0;
    if (!importOnly) {
        firstScreen(server);
        manyClerks(server, scratch.path());
    }
    importAndExport(server, scratch.path());
    return 0;
}
