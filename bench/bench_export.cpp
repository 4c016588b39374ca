// Exporting a million drafts to CSV: fifteen columns through the exporter, against the sqlite3 shell's
// ".mode csv" output of the same columns of the same file, each written to a file. Prints medians, the
// ratio and its target, and the process's peak memory (the rows are streamed, never held).
#include "benchdata.h"
#include "common/scriptedprompter.h"
#include "data/connection.h"
#include "security/usersession.h"
#include "transfer/exporter.h"

#include <cstdio>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <sys/resource.h>
#include <vector>

using namespace vellora;
using bench::kPassword;

namespace {

constexpr int kRuns = 3;

const QStringList kColumns = {
    QStringLiteral("CheckID"),       QStringLiteral("CompanyName"),   QStringLiteral("ContactName"),
    QStringLiteral("Address"),       QStringLiteral("City"),          QStringLiteral("State"),
    QStringLiteral("PostalCode"),    QStringLiteral("Payee"),         QStringLiteral("Amount"),
    QStringLiteral("CheckNumber"),   QStringLiteral("Date"),          QStringLiteral("Memo"),
    QStringLiteral("RoutingNumber"), QStringLiteral("AccountNumber"), QStringLiteral("Printed"),
};

// The shell's own CSV writer on the same columns, its output to a file as ours is.
double shellCsvMs(const QString& path, const QString& out)
{
    QStringList quoted;
    for (const QString& c : kColumns)
        quoted << u'"' + c + u'"';
    const QString sql = QStringLiteral("select %1 from Checks").arg(quoted.join(u','));
    QProcess shell;
    shell.setStandardOutputFile(out);
    QElapsedTimer t;
    t.start();
    shell.start(QStringLiteral("sqlite3"), {QStringLiteral("-csv"), QStringLiteral("-header"), path, sql});
    shell.waitForFinished(-1);
    const double ms = t.nsecsElapsed() / 1e6;
    if (shell.exitStatus() != QProcess::NormalExit || shell.exitCode() != 0) {
        std::fprintf(stderr, "sqlite3 shell failed: %s\n", shell.readAllStandardError().constData());
        std::exit(1);
    }
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString path = bench::millionDrafts();
    setDatabasePassword(kPassword);
    Connection db;
    db.openFile(path, kPassword);
    // The exporter checks the export right of whoever is signed in.
    UserSession account;
    account.set(QStringLiteral("1"), QStringLiteral("bench"), UserSession::Rights().set());
    ScriptedPrompter asker;
    QTemporaryDir scratch;
    const QString ours = scratch.filePath(QStringLiteral("ours.csv"));
    const QString theirs = scratch.filePath(QStringLiteral("shell.csv"));

    std::vector<double> oursMs;
    std::vector<double> shellMs;
    qint64 rows = 0;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer t;
        t.start();
        rows = Exporter(WorkContext{db, account, asker}).write({kColumns, {}, ours}, [](qint64, qint64) {}).rows;
        oursMs.push_back(t.nsecsElapsed() / 1e6);
        shellMs.push_back(shellCsvMs(path, theirs));
    }
    if (rows != bench::kRows) {
        std::fprintf(stderr, "exported %lld rows, expected %d\n", static_cast<long long>(rows), bench::kRows);
        return 1;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double o = bench::median(oursMs);
    const double s = bench::median(shellMs);
    std::printf("export of %lld drafts, %lld columns to CSV (%.0f MB): %.1f ms (median of %d)\n",
                static_cast<long long>(rows), static_cast<long long>(kColumns.size()), QFileInfo(ours).size() / 1e6, o,
                kRuns);
    std::printf("  anchor, sqlite3 shell .mode csv (%.0f MB): %.1f ms; ratio %.2fx (target <= 2x)\n",
                QFileInfo(theirs).size() / 1e6, s, o / s);
    std::printf("  peak memory of this process: %.1f MB\n", usage.ru_maxrss / 1024.0);
    return 0;
}
