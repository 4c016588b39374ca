// Eight clerks at once on one server database (the address in VELLORA_BENCH_POSTGRES, which bench/run.sh
// starts), each the program itself: all eight print the unprinted drafts to PDF files together, then all
// eight deposit every draft together. Against one clerk printing and depositing the same drafts: the wall
// time of each (target: the eight within twice the one), and a check that every draft went out once (in
// one PDF and one file, one mark, one log entry, one deposit record). An argument gives another number of
// drafts (2000).
#include "common/passwordhash.h"
#include "data/connection.h"
#include "data/engine.h"
#include "data/schema.h"
#include "data/transaction.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <vector>

using namespace vellora;

namespace {

constexpr int kClerks = 8;
const QString kPassword = QStringLiteral("bench");
const QString kAdminPassword = QStringLiteral("bench-admin");
int g_drafts = 2000;

[[noreturn]] void fail(const QString& what)
{
    std::fprintf(stderr, "bench_clerks: %s\n", qPrintable(what));
    std::exit(1);
}

QString makeDatabase(const QString& server)
{
    auto admin = Engine::open(server, OpenMode::ReadWrite);
    admin->runScript("DROP DATABASE IF EXISTS vellora_bench_office WITH (FORCE)");
    admin->runScript("CREATE DATABASE vellora_bench_office");
    const QString address = server + QStringLiteral(" dbname=vellora_bench_office");
    NewDatabaseOptions options;
    options.databasePassword = kPassword;
    options.adminPassword = kAdminPassword;
    options.hashCost = PasswordHash::Cost::Minimal;
    Schema::createDatabase(address, options);
    Connection db;
    db.openFile(address, kPassword);
    db.execute(QStringLiteral("UPDATE System SET SingleCheckFile = ?, BatchCheckFile = ?, ReportFontName = 'DejaVu "
                              "Sans', SigFontName = 'DejaVu Serif', SigFontSize = 18"),
               {QStringLiteral(VELLORA_TEMPLATES "/check50.rpt"), QStringLiteral(VELLORA_TEMPLATES "/register.rpt")});
    const QString hash = PasswordHash::hash(kAdminPassword, PasswordHash::Cost::Minimal);
    for (int clerk = 1; clerk <= kClerks; ++clerk)
        db.execute(
            QStringLiteral("INSERT INTO Users (UserName, Password, PrintCheck, FileOptions) VALUES (?, ?, -1, -1)"),
            {QStringLiteral("clerk%1").arg(clerk), hash});
    Transaction tx(db);
    auto insert = db.prepare(QStringLiteral(
        "INSERT INTO Checks (CheckID, CompanyName, PrintOnCheck, Format, RoutingNumber, AccountNumber, Amount, "
        "CheckNumber, SigReq, Printed) VALUES (?, ?, 'Company', 0, '011000015', ?, ?, ?, 'Not Required', 0)"));
    for (int i = 0; i < g_drafts; ++i) {
        insert->reset();
        insert->bindAll(
            {1000 + i, QStringLiteral("Vendor %1").arg(1000 + i), QString::number(100000 + i), 10 + i % 500, 5000 + i});
        insert->step();
    }
    insert->reset();
    tx.commit();
    return address;
}

class Office {
public:
    Office(QString address, const QTemporaryDir& scratch) : m_address(std::move(address)), m_scratch(scratch)
    {
        const QString appDir = scratch.filePath(QStringLiteral("app"));
        QDir().mkpath(appDir);
        QFile ini(appDir + QStringLiteral("/vl.ini"));
        if (!ini.open(QIODevice::WriteOnly))
            fail(QStringLiteral("cannot write the settings file"));
        ini.write("dbPassword:" + kPassword.toUtf8() + "\n");
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("VELLORA_PASSWORD"), kAdminPassword);
        m_env.insert(QStringLiteral("VELLORA_APP_DIR"), appDir);
        m_env.insert(QStringLiteral("VELLORA_MACHINE_STORE"), scratch.filePath(QStringLiteral("machine.reg")));
        m_env.insert(QStringLiteral("VELLORA_USER_STORE"), scratch.filePath(QStringLiteral("user")));
        m_env.insert(QStringLiteral("VELLORA_DATA_DIR"), scratch.filePath(QStringLiteral("data")));
        m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
    // Runs the commands at once, one clerk each; the milliseconds until the last ended.
    double together(const QList<QStringList>& commands, QStringList* outputs)
    {
        std::vector<std::unique_ptr<QProcess>> programs;
        QElapsedTimer t;
        t.start();
        for (qsizetype i = 0; i < commands.size(); ++i) {
            auto p = std::make_unique<QProcess>();
            p->setProcessEnvironment(m_env);
            p->setProcessChannelMode(QProcess::MergedChannels);
            p->start(QStringLiteral(VELLORA_PROGRAM),
                     commands.at(i) + QStringList{QStringLiteral("--db"), m_address, QStringLiteral("--user"),
                                                  QStringLiteral("clerk%1").arg(i + 1)});
            programs.push_back(std::move(p));
        }
        for (auto& p : programs) {
            p->waitForFinished(-1);
            // Exit 1 is a clerk who found every draft taken; a crash is a failure.
            if (p->exitStatus() != QProcess::NormalExit || p->exitCode() > 1)
                fail(QStringLiteral("a clerk's program failed: ") + QString::fromUtf8(p->readAll()));
            outputs->append(QString::fromUtf8(p->readAll()));
        }
        return t.nsecsElapsed() / 1e6;
    }
    QString file(const QString& name) const { return m_scratch.filePath(name); }
    const QString& address() const { return m_address; }

private:
    QString m_address;
    const QTemporaryDir& m_scratch;
    QProcessEnvironment m_env;
};

QString allIds()
{
    QStringList ids;
    for (int i = 0; i < g_drafts; ++i)
        ids << QString::number(1000 + i);
    return ids.join(u',');
}

struct Round {
    double printMs = 0;
    double depositMs = 0;
};

// One round of `clerks` clerks printing, then depositing, every draft; checks each was handled once.
Round round(Office& office, int clerks, const QString& tag)
{
    {
        Connection db;
        db.openFile(office.address(), kPassword);
        db.execute(QStringLiteral("UPDATE Checks SET Printed = 0"));
        db.execute(QStringLiteral("DELETE FROM DepositedDrafts"));
        db.execute(QStringLiteral("DELETE FROM UserLogs"));
    }
    QList<QStringList> prints;
    QList<QStringList> deposits;
    for (int c = 0; c < clerks; ++c) {
        prints << QStringList{QStringLiteral("print"), QStringLiteral("--kind"),
                              QStringLiteral("draft"), QStringLiteral("--unprinted"),
                              QStringLiteral("--pdf"), office.file(QStringLiteral("%1-%2.pdf").arg(tag).arg(c)),
                              QStringLiteral("--yes")};
        deposits << QStringList{QStringLiteral("deposit"),
                                QStringLiteral("--ids"),
                                allIds(),
                                QStringLiteral("--profile"),
                                QStringLiteral("Bench"),
                                QStringLiteral("--icl"),
                                office.file(QStringLiteral("%1-%2.icl").arg(tag).arg(c))};
    }
    QStringList printed;
    QStringList deposited;
    Round r;
    r.printMs = office.together(prints, &printed);
    r.depositMs = office.together(deposits, &deposited);

    int pdfRows = 0;
    int iclItems = 0;
    static const QRegularExpression printedLine(QStringLiteral("(\\d+) printed to"));
    static const QRegularExpression depositedLine(QStringLiteral("(\\d+) deposited to"));
    for (const QString& out : printed)
        if (const auto m = printedLine.match(out); m.hasMatch())
            pdfRows += m.captured(1).toInt();
    for (const QString& out : deposited)
        if (const auto m = depositedLine.match(out); m.hasMatch())
            iclItems += m.captured(1).toInt();
    Connection db;
    db.openFile(office.address(), kPassword);
    const auto n = [&](const char* sql) { return db.scalar(QString::fromLatin1(sql)).toInt(); };
    const bool once = pdfRows == g_drafts && iclItems == g_drafts &&
                      n("SELECT COUNT(*) FROM Checks WHERE Printed <> 0") == g_drafts &&
                      n("SELECT COUNT(*) FROM UserLogs WHERE LogAction = 'PRINT'") == g_drafts &&
                      n("SELECT COUNT(DISTINCT CheckID) FROM UserLogs WHERE LogAction = 'PRINT'") == g_drafts &&
                      n("SELECT COUNT(*) FROM DepositedDrafts") == g_drafts &&
                      n("SELECT COUNT(DISTINCT CheckID) FROM DepositedDrafts") == g_drafts &&
                      n("SELECT COUNT(*) FROM UserLogs WHERE LogAction = 'DEPOSIT'") == g_drafts &&
                      n("SELECT COUNT(*) FROM Claims") == 0 && n("SELECT COUNT(*) FROM TChecks") == 0;
    std::printf("%d clerk%s: print %.1f ms, deposit %.1f ms; %d drafts in the PDFs, %d in the files; each draft "
                "handled once: %s\n",
                clerks, clerks == 1 ? "" : "s", r.printMs, r.depositMs, pdfRows, iclItems, once ? "yes" : "NO");
    if (!once)
        fail(QStringLiteral("a draft was handled twice or not at all"));
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1)
        g_drafts = std::max(1, std::atoi(argv[1]));
    const QString server = qEnvironmentVariable("VELLORA_BENCH_POSTGRES");
    if (server.isEmpty()) {
        std::printf("bench_clerks: no server (VELLORA_BENCH_POSTGRES): skipped\n");
        return 0;
    }
    QTemporaryDir scratch;
    if (!scratch.isValid())
        fail(QStringLiteral("no scratch folder"));
    std::printf("generating %d drafts on the server ...\n", g_drafts);
    std::fflush(stdout);
    Office office(makeDatabase(server), scratch);
    QStringList ignored;
    office.together({{QStringLiteral("deposit"), QStringLiteral("profile"), QStringLiteral("add"),
                      QStringLiteral("Bench"), QStringLiteral("--destination"), QStringLiteral("011000015"),
                      QStringLiteral("--origin"), QStringLiteral("011000015"), QStringLiteral("--ece"),
                      QStringLiteral("011000015"), QStringLiteral("--account"), QStringLiteral("55500123"),
                      QStringLiteral("--business"), QStringLiteral("Bench Business")}},
                    &ignored);
    const Round one = round(office, 1, QStringLiteral("one"));
    const Round eight = round(office, kClerks, QStringLiteral("eight"));
    const double oneMs = one.printMs + one.depositMs;
    const double eightMs = eight.printMs + eight.depositMs;
    std::printf("print and deposit of %d drafts: one clerk %.1f ms, %d clerks at once %.1f ms; ratio %.2fx (target "
                "<= 2x)\n",
                g_drafts, oneMs, kClerks, eightMs, eightMs / oneMs);
    return 0;
}
