// Depositing ten thousand drafts as one image cash letter through the command line ("vellora deposit"),
// against printing the same drafts to a PDF file ("vellora print --kind draft"): the wall time of each
// (a program start and a sign-in included in both), the time per image, and the peak memory of the
// deposit at a thousand and at ten thousand drafts (the images are streamed, so it should not grow with
// the number of drafts; most of it is the sign-in's password hash).
#include "benchdata.h"
#include "data/connection.h"
#include "data/schema.h"
#include "data/transaction.h"

#include <cstdio>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

using namespace vellora;
using bench::kPassword;

namespace {

constexpr int kDrafts = bench::kPrintableDrafts;
const QString kAdminPassword = bench::kPrintAdminPassword;

struct Run {
    double ms = -1;
    long peakKb = 0;
    QString output;
};

class Program {
public:
    Program(const QString& database, const QTemporaryDir& scratch, const QString& name) : m_scratch(scratch)
    {
        // Each run on a copy of its own, under the name the program takes.
        QDir().mkpath(scratch.filePath(name));
        m_db = scratch.filePath(name + QStringLiteral("/VL50.mdb"));
        m_appDir = scratch.filePath(name + QStringLiteral("-app"));
        QDir().mkpath(m_appDir);
        QFile ini(m_appDir + QLatin1String("/vl.ini"));
        m_ok = QFile::copy(database, m_db) && ini.open(QIODevice::WriteOnly);
        ini.write("dbPassword:" + kPassword.toUtf8() + "\n");
    }
    bool ok() const { return m_ok; }
    // Runs the program under /usr/bin/time, whose report gives this run's own peak memory.
    Run run(QStringList args)
    {
        Run r;
        const QString timing = m_scratch.filePath(QStringLiteral("time.txt"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELLORA_PASSWORD"), kAdminPassword);
        env.insert(QStringLiteral("VELLORA_APP_DIR"), m_appDir);
        env.insert(QStringLiteral("VELLORA_MACHINE_STORE"), m_scratch.filePath(QStringLiteral("machine.reg")));
        env.insert(QStringLiteral("VELLORA_USER_STORE"), m_scratch.filePath(QStringLiteral("user")));
        env.insert(QStringLiteral("VELLORA_DATA_DIR"), m_scratch.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        args << QStringLiteral("--user") << QStringLiteral("admin") << QStringLiteral("--db") << m_db;
        args.prepend(QStringLiteral(VELLORA_PROGRAM));
        args = QStringList{QStringLiteral("-f"), QStringLiteral("%M"), QStringLiteral("-o"), timing} + args;
        QProcess program;
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::MergedChannels);
        QElapsedTimer t;
        t.start();
        program.start(QStringLiteral("/usr/bin/time"), args);
        program.waitForFinished(-1);
        const double ms = t.nsecsElapsed() / 1e6;
        r.output = QString::fromUtf8(program.readAll()).trimmed();
        if (program.exitStatus() != QProcess::NormalExit || program.exitCode() != 0) {
            std::fprintf(stderr, "the program failed: %s\n", qPrintable(r.output));
            return r;
        }
        QFile report(timing);
        if (report.open(QIODevice::ReadOnly))
            r.peakKb = QString::fromUtf8(report.readAll()).trimmed().split(u'\n').last().toLong();
        r.ms = ms;
        return r;
    }

private:
    const QTemporaryDir& m_scratch;
    QString m_db;
    QString m_appDir;
    bool m_ok = false;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString database = bench::printableDrafts();
    QTemporaryDir scratch;
    if (!scratch.isValid() || !QFileInfo::exists(QStringLiteral("/usr/bin/time"))) {
        std::fprintf(stderr, "no scratch folder or no /usr/bin/time\n");
        return 1;
    }
    Program deposit(database, scratch, QStringLiteral("deposit"));
    Program print(database, scratch, QStringLiteral("print"));
    if (!deposit.ok() || !print.ok())
        return 1;
    const Run profile = deposit.run(
        {QStringLiteral("deposit"), QStringLiteral("profile"), QStringLiteral("add"), QStringLiteral("Bench"),
         QStringLiteral("--destination"), QStringLiteral("011000015"), QStringLiteral("--origin"),
         QStringLiteral("011000015"), QStringLiteral("--ece"), QStringLiteral("011000015"), QStringLiteral("--account"),
         QStringLiteral("55500123"), QStringLiteral("--business"), QStringLiteral("Bench Business")});
    if (profile.ms < 0)
        return 1;
    const auto depositRun = [&](const QString& where, const QString& file) {
        return deposit.run({QStringLiteral("deposit"), QStringLiteral("--where"), where, QStringLiteral("--icl"),
                            scratch.filePath(file), QStringLiteral("--profile"), QStringLiteral("Bench")});
    };
    // A thousand first, for the memory; then all ten thousand in one file (the thousand again), timed.
    const Run small = depositRun(QStringLiteral("CheckID < 2000"), QStringLiteral("small.icl"));
    const Run large =
        deposit.run({QStringLiteral("deposit"), QStringLiteral("--where"), QStringLiteral("1 = 1"),
                     QStringLiteral("--again"), QStringLiteral("--icl"), scratch.filePath(QStringLiteral("large.icl")),
                     QStringLiteral("--profile"), QStringLiteral("Bench")});
    const Run printed = print.run({QStringLiteral("print"), QStringLiteral("--kind"), QStringLiteral("draft"),
                                   QStringLiteral("--pdf"), scratch.filePath(QStringLiteral("drafts.pdf"))});
    if (small.ms < 0 || large.ms < 0 || printed.ms < 0)
        return 1;
    const double depositMs = large.ms;
    std::printf("deposit, %d drafts to one file: %.1f ms (%.3f ms a draft, %.3f ms an image)\n", kDrafts, depositMs,
                depositMs / kDrafts, depositMs / (2.0 * kDrafts));
    std::printf("  the program said: %s | %s\n", qPrintable(small.output), qPrintable(large.output));
    std::printf("print --kind draft --pdf, %d drafts: %.1f ms (%.3f ms a draft)\n", kDrafts, printed.ms,
                printed.ms / kDrafts);
    std::printf("ratio deposit / print: %.2fx (target <= 2x)\n", depositMs / printed.ms);
    std::printf("peak RSS of the deposit: %.1f MB at 1,000 drafts, %.1f MB at %d drafts (flat in the number of "
                "drafts); of the print: %.1f MB\n",
                small.peakKb / 1024.0, large.peakKb / 1024.0, kDrafts, printed.peakKb / 1024.0);
    std::printf("file sizes: %lld and %lld bytes\n",
                static_cast<long long>(QFileInfo(scratch.filePath(QStringLiteral("small.icl"))).size()),
                static_cast<long long>(QFileInfo(scratch.filePath(QStringLiteral("large.icl"))).size()));
    return 0;
}
