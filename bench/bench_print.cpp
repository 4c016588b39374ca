// Printing ten thousand drafts to a PDF file through the command line ("vellora print --kind draft"),
// with the wall time and the program's peak memory, against a bare QPdfWriter loop in this process
// drawing as many pages with as many text items a page as the draft template draws. Prints both times,
// their ratio and the peak memory.
#include "benchdata.h"
#include "data/connection.h"
#include "data/schema.h"
#include "data/transaction.h"
#include "printing/micrfont.h"

#include <cstdio>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <sys/resource.h>

using namespace vellora;
using bench::kPassword;

namespace {

constexpr int kDrafts = bench::kPrintableDrafts;
const QString kAdminPassword = bench::kPrintAdminPassword;

// The text items templates/check50.rpt draws on one draft of this data (a city and a bank city, no
// second address line, no signature required, no detail stub): the payer, address, city line, bank,
// bank city, fraction code, check number, DATE, PAY TO THE, ORDER OF, $, DOLLARS, MEMO, memo, the
// signature legend, date, payee, amount and amount line. The MICR line comes on top, drawn one glyph at
// a time.
constexpr int kTextItems = 19;

struct ChildRun {
    double ms = -1;
    long peakKb = 0;
    QString output;
};

// Runs the program's print command on a copy of the database under the name the program takes (printing
// marks the drafts printed).
ChildRun printThroughCommandLine(const QString& database, const QTemporaryDir& scratch)
{
    ChildRun run;
    const QString copy = scratch.filePath(QStringLiteral("VL50.mdb"));
    const QString pdf = scratch.filePath(QStringLiteral("drafts.pdf"));
    const QString appDir = scratch.filePath(QStringLiteral("app"));
    QDir().mkpath(appDir);
    QFile ini(appDir + QLatin1String("/vl.ini"));
    if (!QFile::copy(database, copy) || !ini.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "could not prepare %s\n", qPrintable(scratch.path()));
        return run;
    }
    ini.write("dbPassword:" + kPassword.toUtf8() + "\n");
    ini.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELLORA_PASSWORD"), kAdminPassword);
    env.insert(QStringLiteral("VELLORA_APP_DIR"), appDir);
    env.insert(QStringLiteral("VELLORA_MACHINE_STORE"), scratch.filePath(QStringLiteral("machine.reg")));
    env.insert(QStringLiteral("VELLORA_USER_STORE"), scratch.filePath(QStringLiteral("user")));
    env.insert(QStringLiteral("VELLORA_DATA_DIR"), scratch.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer t;
    t.start();
    program.start(QStringLiteral(VELLORA_PROGRAM),
                  {QStringLiteral("print"), QStringLiteral("--kind"), QStringLiteral("draft"), QStringLiteral("--pdf"),
                   pdf, QStringLiteral("--user"), QStringLiteral("admin"), QStringLiteral("--db"), copy});
    program.waitForFinished(-1);
    const double ms = t.nsecsElapsed() / 1e6;
    run.output = QString::fromUtf8(program.readAll()).trimmed();
    if (program.exitStatus() != QProcess::NormalExit || program.exitCode() != 0 || !QFileInfo::exists(pdf)) {
        std::fprintf(stderr, "the print command failed: %s\n", qPrintable(run.output));
        return run;
    }
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    run.ms = ms;
    run.peakKb = usage.ru_maxrss;
    return run;
}

// The same number of pages and text items a page, drawn straight onto a QPdfWriter.
double bareWriter(const QString& pdf)
{
    QElapsedTimer t;
    t.start();
    QPdfWriter writer(pdf);
    writer.setPageSize(QPageSize(QPageSize::Letter));
    const double dpi = writer.resolution();
    QFont small(QStringLiteral("DejaVu Sans"), 10);
    QFont large(QStringLiteral("DejaVu Sans"), 11);
    QFont label(QStringLiteral("DejaVu Sans"), 7);
    QFont micr(registerMicrFont());
    micr.setPointSizeF(12);
    QPainter painter(&writer);
    for (int page = 0; page < kDrafts; ++page) {
        if (page > 0)
            writer.newPage();
        for (int item = 0; item < kTextItems; ++item) {
            painter.setFont(item % 3 == 0 ? label : item % 3 == 1 ? small : large);
            const QRectF r(0.4 * dpi + (item % 3) * 2.6 * dpi, 0.2 * dpi + (item / 3) * 0.35 * dpi, 2.5 * dpi,
                           0.22 * dpi);
            painter.drawText(r, Qt::AlignLeft | Qt::AlignVCenter,
                             QStringLiteral("Item %1 of draft %2").arg(item).arg(1000 + page));
        }
        painter.setFont(micr);
        const QString line = QStringLiteral("C%1C A011000015A %2C").arg(1000 + page).arg(1000000 + page);
        for (qsizetype i = 0; i < line.size(); ++i)
            if (!line.at(i).isSpace())
                painter.drawText(QPointF((1.0 + 0.125 * double(i)) * dpi, 3.2 * dpi), QString(line.at(i)));
    }
    painter.end();
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString database = bench::printableDrafts();
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        std::fprintf(stderr, "no scratch folder\n");
        return 1;
    }
    const ChildRun ours = printThroughCommandLine(database, scratch);
    if (ours.ms < 0)
        return 1;
    const double anchor = bareWriter(scratch.filePath(QStringLiteral("anchor.pdf")));
    const double peakMb = ours.peakKb / 1024.0;
    std::printf("print --kind draft --pdf, %d drafts: %.1f ms (%.3f ms a draft); the program said: %s\n", kDrafts,
                ours.ms, ours.ms / kDrafts, qPrintable(ours.output));
    std::printf("peak RSS of the program: %.1f MB (target <= 200 MB)\n", peakMb);
    std::printf("anchor, bare QPdfWriter, %d pages of %d text items and a MICR line: %.1f ms (%.3f ms a page)\n",
                kDrafts, kTextItems, anchor, anchor / kDrafts);
    std::printf("ratio: %.2fx (target <= 2x)\n", ours.ms / anchor);
    std::printf("PDF sizes: program %lld bytes, anchor %lld bytes\n",
                static_cast<long long>(QFileInfo(scratch.filePath(QStringLiteral("drafts.pdf"))).size()),
                static_cast<long long>(QFileInfo(scratch.filePath(QStringLiteral("anchor.pdf"))).size()));
    return 0;
}
