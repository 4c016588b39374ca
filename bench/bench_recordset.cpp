// Opening the record set of "select * from checks;" over a million drafts and moving first to last,
// against the sqlite3 shell reading every CheckID of the same file. Prints both times, their ratio and
// the peak memory of a process that only opens and moves.
#include "benchdata.h"
#include "data/connection.h"
#include "data/recordset.h"
#include "data/schema.h"
#include "data/transaction.h"

#include <algorithm>
#include <cstdio>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <sys/resource.h>
#include <vector>

using namespace vellora;
using bench::kPassword;
using bench::kRows;
using bench::median;
using bench::shellMillis;

namespace {

// Child mode: open, move first to last, report the time and the peak memory of this process alone.
int measure(const QString& path)
{
    Connection c;
    c.openFile(path, kPassword);
    QElapsedTimer t;
    t.start();
    RecordSet rs(c, QStringLiteral("select * from checks;"));
    rs.moveFirst();
    const QString first = rs.value(QStringLiteral("CompanyName")).toString();
    rs.moveLast();
    const QString last = rs.value(QStringLiteral("CompanyName")).toString();
    const qint64 ns = t.nsecsElapsed();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%lld %ld %d %d\n", static_cast<long long>(ns), usage.ru_maxrss, rs.recordCount(),
                first.isEmpty() || last.isEmpty() ? 0 : 1);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 3 && args[1] == QLatin1String("--measure"))
        return measure(args[2]);

    const QString path = bench::millionDrafts();
    const int runs = 5;
    std::vector<double> ours;
    std::vector<double> anchor;
    long peakKb = 0;
    for (int i = 0; i < runs; ++i) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--measure"), path});
        child.waitForFinished(-1);
        const QStringList parts = QString::fromLatin1(child.readAllStandardOutput()).split(u' ');
        if (parts.size() < 4 || parts[2].toInt() != kRows || parts[3].trimmed() != QLatin1String("1")) {
            std::fprintf(stderr, "measuring run failed: %s\n", child.readAllStandardError().constData());
            return 1;
        }
        ours.push_back(parts[0].toDouble() / 1e6);
        peakKb = std::max(peakKb, parts[1].toLong());

        const double shell = shellMillis(path, QStringLiteral("select CheckID from Checks"));
        if (shell < 0)
            return 1;
        anchor.push_back(shell);
    }
    const double o = median(ours);
    const double a = median(anchor);
    std::printf("record set open + first..last over %d drafts: %.1f ms (median of %d)\n", kRows, o, runs);
    std::printf("anchor, sqlite3 shell 'select CheckID from Checks': %.1f ms (median of %d)\n", a, runs);
    std::printf("ratio: %.2fx (target <= 3x)\n", o / a);
    std::printf("peak RSS of the opening process: %.1f MB (target <= 300 MB)\n", peakKb / 1024.0);
    return 0;
}
