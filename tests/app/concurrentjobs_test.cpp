/*
 * Runs several copies of the real program at once, each signed in as its own clerk on one shared
 * database, and checks that concurrent print, deposit and reissue jobs divide the drafts so each
 * is handled, marked and logged exactly once. The parameter chooses the database: false for a file
 * from the test environment, true for a database made by db create on a test PostgreSQL server.
 * SetUp fills the database with four clerks and kDrafts unprinted drafts; together() starts the
 * programs side by side, and the helpers then count rows, read PDFs through pdftotext, and require
 * the Claims, Jobs and TChecks tables to be empty afterwards. A last test runs PrintJob in-process
 * against a target that cuts the server's connections once the PDF is written.
 */
#include "app/commandline.h"
#include "app/printoptions.h"
#include "commandrun.h"
#include "common/passwordhash.h"
#include "data/connection.h"
#include "data/draftclaims.h"
#include "data/transaction.h"
#include "deposit/iclreader.h"
#include "options/systemsettings.h"
#include "pgtestdb.h"
#include "printing/printjob.h"
#include "programrun.h"
#include "signedin.h"
#include "testenv.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

using namespace vellora;

namespace {

// Drafts get CheckIDs kFirst to kFirst + kDrafts - 1, that is 1000 to 1089, and payees "Vendor
// 1000" to "Vendor 1089", which draftsIn reads back.
constexpr int kDrafts = 90;
constexpr int kFirst = 1000;

// Several clerks, each in a program of their own, on one database: a file, or one on the run's server.
class ConcurrentJobsTest : public testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        // The ini line is written before db create and before any program run, so both find the
        // database password.
        QFile ini(m_env.places().appDir + QStringLiteral("vl.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("dbPassword:" + test::TestEnv::password().toUtf8() + "\n");
        ini.close();
        // The same text is hashed into each clerk's Password below; TearDown removes the variable
        // again.
        qputenv("VELLORA_PASSWORD", "admin-pass");
        if (GetParam()) {
            m_server.emplace();
            m_address = QString::fromStdString(m_server->connectionString());
            // On a server the database is created through the real command, so it gets its full
            // setup, including the DbInfo row read below.
            ASSERT_EQ(test::runCommand(addAllCommands, {QStringLiteral("db"), QStringLiteral("create"), m_address}), 0);
        } else {
            m_address = m_env.createDatabase();
        }
        m_db.openFile(m_address, test::TestEnv::password());
        // Template paths come from the build's VELLORA_TEMPLATES, and fixed fonts are set for the
        // printed output.
        m_db.execute(
            QStringLiteral("UPDATE System SET SingleCheckFile = ?, BatchCheckFile = ?, "
                           "ReportFontName = 'DejaVu Sans', SigFontName = 'DejaVu Serif', SigFontSize = 18"),
            {QStringLiteral(VELLORA_TEMPLATES "/check50.rpt"), QStringLiteral(VELLORA_TEMPLATES "/register.rpt")});
        // An account may be signed in once at a time: each clerk has their own.
        for (int clerk = 1; clerk <= 4; ++clerk)
            m_db.execute(QStringLiteral("INSERT INTO Users (UserName, Password, PrintCheck, CheckReissue) "
                                        "VALUES (?, ?, -1, -1)"),
                         {QStringLiteral("clerk%1").arg(clerk), PasswordHash::hash(QStringLiteral("admin-pass"))});
        // On a server each account is a login of the server (logins belong to the whole server, which other
        // tests share: each is made once and joins this database's clerks).
        if (GetParam()) {
            // The name of the role this database grants to its clerks, stored by db create in
            // DbInfo.
            const QString clerks =
                m_db.scalar(QStringLiteral("SELECT Value FROM DbInfo WHERE Name = 'ClerksRole'")).toString();
            // CREATE ROLE fails with duplicate_object when an earlier test on the same server
            // already made the login; the handler ignores that, and the GRANT joins the login to
            // this database's clerks either way.
            for (int clerk = 1; clerk <= 4; ++clerk)
                m_db.executeScript(
                    QStringLiteral("DO $$ BEGIN CREATE ROLE clerk%1 LOGIN; EXCEPTION WHEN duplicate_object "
                                   "THEN NULL; END $$;\nGRANT \"%2\" TO clerk%1;\n")
                        .arg(clerk)
                        .arg(clerks));
        }
        // All kDrafts rows are inserted in one transaction and committed together. Each row has
        // ReIssue 2 and ReIssueDay 7, which the reissue test's --from 7 --to 7 selects.
        Transaction tx(m_db);
        for (int i = 0; i < kDrafts; ++i)
            m_db.execute(
                QStringLiteral("INSERT INTO Checks (CheckID, CompanyName, PrintOnCheck, Format, RoutingNumber, "
                               "AccountNumber, Amount, CheckNumber, SigReq, Printed, ReIssue, ReIssueDay) "
                               "VALUES (?, ?, 'Company', 0, '091000019', ?, ?, ?, 'Not Required', 0, 2, 7)"),
                {kFirst + i, QStringLiteral("Vendor %1").arg(kFirst + i), QString::number(5550000 + i), 10 + i,
                 3000 + i});
        tx.commit();
        // The environment each started program runs with; an empty one would start it without the
        // test's settings.
        m_program = test::programEnvironment(m_env);
        ASSERT_FALSE(m_program.isEmpty());
    }
    void TearDown() override { qunsetenv("VELLORA_PASSWORD"); }

    struct Run {
        int exitCode = -1;
        QString out;
        QString err;
    };
    // Starts one program per argument list at the same moment, each as the next clerk, and waits for all.
    QList<Run> together(const QList<QStringList>& commands)
    {
        // Every process is started before any is waited on, so they run at the same time; waiting
        // happens in start order afterwards.
        std::vector<std::unique_ptr<QProcess>> processes;
        for (qsizetype i = 0; i < commands.size(); ++i) {
            auto p = std::make_unique<QProcess>();
            p->setProcessEnvironment(m_program);
            p->start(test::programPath(),
                     commands.at(i) + QStringList{QStringLiteral("--db"), m_address, QStringLiteral("--user"),
                                                  QStringLiteral("clerk%1").arg(i + 1)});
            processes.push_back(std::move(p));
        }
        QList<Run> runs;
        for (auto& p : processes) {
            // Each program gets up to 180 seconds. EXPECT rather than ASSERT, so a program that
            // timed out still adds a Run and the indexes of runs stay equal to those of commands.
            EXPECT_TRUE(p->waitForFinished(180000));
            runs.append({p->exitCode(), QString::fromUtf8(p->readAllStandardOutput()),
                         QString::fromUtf8(p->readAllStandardError())});
        }
        return runs;
    }
    qint64 count(const QString& sql) { return m_db.scalar(sql).toLongLong(); }
    // A server's admin account is the login that made the database.
    QString adminName() const { return GetParam() ? QStringLiteral("postgres") : QStringLiteral("admin"); }
    // Runs in-process under the admin account, because profiles are added by the administrator,
    // not by a clerk.
    void addProfile(const QString& name)
    {
        ASSERT_EQ(
            test::runCommand(addAllCommands,
                             {QStringLiteral("deposit"), QStringLiteral("profile"), QStringLiteral("add"), name,
                              QStringLiteral("--destination"), QStringLiteral("091000019"), QStringLiteral("--origin"),
                              QStringLiteral("267084131"), QStringLiteral("--ece"), QStringLiteral("011000015"),
                              QStringLiteral("--account"), QStringLiteral("55500123"), QStringLiteral("--business"),
                              QStringLiteral("Hartwell Supply"), QStringLiteral("--db"), m_address,
                              QStringLiteral("--user"), adminName()}),
            0);
    }
    // Nothing of a finished job stays behind.
    void expectNoJobLeft()
    {
        // All three tables must be empty once the jobs are done.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Claims")), 0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Jobs")), 0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TChecks")), 0);
    }
    // Each draft in the log once under `action`.
    void expectLoggedOnce(const QString& action)
    {
        // A total of kDrafts rows with kDrafts distinct CheckIDs means no draft is logged twice
        // and none is missing.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM UserLogs WHERE LogAction = '%1'").arg(action)), kDrafts);
        EXPECT_EQ(
            count(QStringLiteral("SELECT COUNT(DISTINCT CheckID) FROM UserLogs WHERE LogAction = '%1'").arg(action)),
            kDrafts);
    }
    // The record numbers of the drafts a PDF shows, by their payees.
    QSet<int> draftsIn(const QString& pdf)
    {
        QProcess p;
        // pdftotext writes the PDF's text to stdout when given "-".
        p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        p.waitForFinished();
        QSet<int> ids;
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        // Exactly four digits after "Vendor", e.g. "Vendor 1003" gives 1003; \b keeps a longer
        // number from matching. A set is returned, so a draft shown twice in one PDF counts once.
        static const QRegularExpression payee(QStringLiteral("Vendor (\\d{4})\\b"));
        for (auto it = payee.globalMatch(text); it.hasNext();)
            ids.insert(it.next().captured(1).toInt());
        return ids;
    }
    // "1000,1001,...,1089": every draft by id, for --ids.
    QString allIds() const
    {
        QStringList ids;
        for (int i = 0; i < kDrafts; ++i)
            ids << QString::number(kFirst + i);
        return ids.join(u',');
    }

    test::TestEnv m_env;
    std::optional<test::TestPostgresDatabase> m_server;
    QString m_address;
    Connection m_db;
    QProcessEnvironment m_program;
};

TEST_P(ConcurrentJobsTest, PrintsOfTheUnprintedAtOncePrintMarkAndLogEachDraftOnce)
{
    for (const int jobs : {2, 3}) {
        SCOPED_TRACE(jobs);
        // Each round starts from all drafts unprinted and an empty log, so the round with 3 jobs
        // does not see the marks left by the round with 2.
        m_db.execute(QStringLiteral("UPDATE Checks SET Printed = 0"));
        m_db.execute(QStringLiteral("DELETE FROM UserLogs"));
        QList<QStringList> commands;
        for (int j = 0; j < jobs; ++j)
            commands << QStringList{
                QStringLiteral("print"), QStringLiteral("--kind"),
                QStringLiteral("draft"), QStringLiteral("--unprinted"),
                QStringLiteral("--pdf"), m_env.file(QStringLiteral("out%1-%2.pdf").arg(jobs).arg(j)),
                QStringLiteral("--yes")};
        const QList<Run> runs = together(commands);
        // For each draft, the number of PDFs that show it; every count must end up as 1.
        QMap<int, int> outputs; // draft -> the PDFs it is in
        int reported = 0;
        for (int j = 0; j < jobs; ++j) {
            const Run& run = runs.at(j);
            const QString pdf = m_env.file(QStringLiteral("out%1-%2.pdf").arg(jobs).arg(j));
            // A job that printed reports "N printed to" at the start of its output; the N values
            // of all jobs must add up to kDrafts.
            const auto m = QRegularExpression(QStringLiteral("^(\\d+) printed to")).match(run.out);
            if (!m.hasMatch()) {
                // A job that found every draft taken printed nothing and left no file.
                EXPECT_FALSE(QFile::exists(pdf)) << run.err.toStdString();
                continue;
            }
            reported += m.captured(1).toInt();
            for (const int id : draftsIn(pdf))
                ++outputs[id];
        }
        EXPECT_EQ(reported, kDrafts);
        EXPECT_EQ(outputs.size(), kDrafts);
        for (auto it = outputs.cbegin(); it != outputs.cend(); ++it)
            EXPECT_EQ(it.value(), 1) << "draft " << it.key() << " printed " << it.value() << " times";
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Checks WHERE Printed <> 0")), kDrafts);
        expectLoggedOnce(QStringLiteral("PRINT"));
        expectNoJobLeft();
    }
}

TEST_P(ConcurrentJobsTest, DepositsAtOnceDepositEachDraftOnceUnderNumbersOfTheirOwn)
{
    // Two profiles for the same bank and the same bank of first deposit: their files share the day's count
    // and the item numbers.
    addProfile(QStringLiteral("First"));
    addProfile(QStringLiteral("Second"));
    QList<QStringList> commands;
    // Three deposits at once, the second under the profile "Second" and the other two under
    // "First".
    for (int j = 0; j < 3; ++j)
        commands << QStringList{QStringLiteral("deposit"),
                                QStringLiteral("--ids"),
                                allIds(),
                                QStringLiteral("--profile"),
                                j == 1 ? QStringLiteral("Second") : QStringLiteral("First"),
                                QStringLiteral("--icl"),
                                m_env.file(QStringLiteral("d%1.icl").arg(j))};
    const QList<Run> runs = together(commands);
    int items = 0;
    QSet<QString> cashLetters;
    for (int j = 0; j < 3; ++j) {
        const QString file = m_env.file(QStringLiteral("d%1.icl").arg(j));
        const auto m =
            QRegularExpression(QStringLiteral("^(\\d+) deposited to .* \\(cash letter (\\d+),")).match(runs.at(j).out);
        if (!m.hasMatch()) {
            EXPECT_FALSE(QFile::exists(file)) << runs.at(j).err.toStdString();
            continue;
        }
        // The ICL file is read back: it must be valid, and its item count must match the number
        // the job reported.
        const IclSummary summary = readIclFile(file);
        EXPECT_TRUE(summary.ok()) << iclSummaryText(summary).toStdString();
        EXPECT_EQ(summary.items, m.captured(1).toInt());
        items += summary.items;
        // No two files may share a cash-letter number.
        EXPECT_FALSE(cashLetters.contains(m.captured(2))) << "cash letter " << m.captured(2).toStdString() << " twice";
        cashLetters.insert(m.captured(2));
    }
    EXPECT_EQ(items, kDrafts);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DepositedDrafts")), kDrafts);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(DISTINCT CheckID) FROM DepositedDrafts")), kDrafts);
    // Item sequence numbers are unique across all files, even though the profiles share the same
    // numbering.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(DISTINCT ItemSequence) FROM DepositedDrafts")), kDrafts);
    expectLoggedOnce(QStringLiteral("DEPOSIT"));
    expectNoJobLeft();
}

TEST_P(ConcurrentJobsTest, ReissuesAtOnceRenewEachDueDraftOnce)
{
    // Every draft is marked printed, which makes them all due for reissue.
    m_db.execute(QStringLiteral("UPDATE Checks SET Printed = -1"));
    QList<QStringList> commands;
    for (int j = 0; j < 4; ++j)
        commands << QStringList{QStringLiteral("reissue"), QStringLiteral("--from"), QStringLiteral("7"),
                                QStringLiteral("--to"), QStringLiteral("7")};
    const QList<Run> runs = together(commands);
    int reported = 0;
    for (const Run& run : runs) {
        // Each of the four jobs exits 0, even one that found nothing left to reissue.
        EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
        const auto m = QRegularExpression(QStringLiteral("^ReIssued (\\d+) checks")).match(run.out);
        if (m.hasMatch())
            reported += m.captured(1).toInt();
    }
    EXPECT_EQ(reported, kDrafts);
    // A reissued draft ends with ReIssue 1 and no longer marked printed.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Checks WHERE ReIssue = 1 AND Printed = 0")), kDrafts);
    expectLoggedOnce(QStringLiteral("REISSUE"));
    expectNoJobLeft();
}

TEST_P(ConcurrentJobsTest, ALiveJobsDraftsAreLeftOutAndAGoneJobsAreTaken)
{
    const QString pdf = m_env.file(QStringLiteral("out.pdf"));
    const QStringList print{QStringLiteral("print"),
                            QStringLiteral("--kind"),
                            QStringLiteral("draft"),
                            QStringLiteral("--ids"),
                            allIds(),
                            QStringLiteral("--pdf"),
                            pdf,
                            QStringLiteral("--yes")};
    {
        // A job of this process holds twelve drafts while another clerk prints them all.
        DraftClaims held(m_db, DraftWork::Print, QStringLiteral("dana"));
        QList<qint64> twelve;
        for (int i = 0; i < 12; ++i)
            twelve << kFirst + i;
        // claim returns the drafts it took; all twelve must be taken, or the rest of the block
        // tests nothing.
        ASSERT_EQ(held.claim(twelve), twelve);
        const QList<Run> runs = together({print});
        EXPECT_TRUE(runs.at(0).err.contains(QStringLiteral("12 drafts are being printed by dana: left out")))
            << runs.at(0).err.toStdString();
        // The program leaves the twelve out, reports why on stderr, and prints the other 78.
        EXPECT_TRUE(runs.at(0).out.startsWith(QStringLiteral("%1 printed").arg(kDrafts - 12)))
            << runs.at(0).out.toStdString();
        EXPECT_EQ(
            count(QStringLiteral("SELECT COUNT(*) FROM Checks WHERE Printed <> 0 AND CheckID < %1").arg(kFirst + 12)),
            0);
        // kFirst is among the held twelve, so it must not appear in the PDF.
        EXPECT_FALSE(draftsIn(pdf).contains(kFirst));
    }
    // The job ended: nothing of it stays.
    expectNoJobLeft();

    // A job whose process is gone: its lock is held by nobody, so its claims and its rows go to the next job.
    m_db.execute(QStringLiteral("UPDATE Checks SET Printed = 0"));
    // A holder value that holderAlive reports as not alive, as the next line asserts.
    constexpr qint64 kGoneHolder = (qint64(1) << 30) + 4242;
    ASSERT_FALSE(DraftClaims::holderAlive(m_db, kGoneHolder));
    // The rows a job would have left if it had stopped without cleaning up: its Jobs row, plus
    // Claims and TChecks rows for kFirst.
    m_db.execute(QStringLiteral("INSERT INTO Jobs (JobID, Kind, UserName, Holder) VALUES ('print-gone', 'print', "
                                "'dana', ?)"),
                 {kGoneHolder});
    m_db.execute(QStringLiteral("INSERT INTO Claims (CheckID, JobID) VALUES (?, 'print-gone')"), {kFirst});
    m_db.execute(QStringLiteral("INSERT INTO TChecks (CheckID, JobID) VALUES (?, 'print-gone')"), {kFirst});
    // The new job takes over the stale rows: it reports nothing left out, prints kFirst, and marks
    // all kDrafts drafts.
    const QList<Run> runs = together({print});
    EXPECT_EQ(runs.at(0).exitCode, 0) << runs.at(0).err.toStdString();
    EXPECT_FALSE(runs.at(0).err.contains(QStringLiteral("left out"))) << runs.at(0).err.toStdString();
    EXPECT_TRUE(draftsIn(pdf).contains(kFirst));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Checks WHERE Printed <> 0")), kDrafts);
    expectNoJobLeft();
}

TEST_P(ConcurrentJobsTest, AKilledDepositLeavesNothingAndItsDraftsGoToTheNextOne)
{
    addProfile(QStringLiteral("First"));
    const QStringList deposit{QStringLiteral("deposit"),
                              QStringLiteral("--ids"),
                              allIds(),
                              QStringLiteral("--profile"),
                              QStringLiteral("First"),
                              QStringLiteral("--icl"),
                              m_env.file(QStringLiteral("killed.icl"))};
    QProcess killed;
    killed.setProcessEnvironment(m_program);
    // Started as clerk4, while together() below uses clerk1, so the killed program's sign-in does
    // not block the next job.
    killed.start(test::programPath(), deposit + QStringList{QStringLiteral("--db"), m_address, QStringLiteral("--user"),
                                                            QStringLiteral("clerk4")});
    ASSERT_TRUE(killed.waitForStarted());
    // Killed once it holds its drafts, while it writes its file. (Its account is another clerk's than the
    // next job's: a file's sign-in outlives a killed process.)
    QElapsedTimer waited;
    waited.start();
    // Polls every 10 ms, for up to 60 seconds, until the job has claimed its drafts, then kills
    // it.
    while (count(QStringLiteral("SELECT COUNT(*) FROM Claims")) == 0 && waited.elapsed() < 60000)
        QThread::msleep(10);
    killed.kill();
    killed.waitForFinished();
    // A Jobs row still present shows the kill came while the job was running, not after it
    // finished; nothing was deposited and no ICL file was written.
    ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Jobs")), 1) << "killed while it ran";
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DepositedDrafts")), 0);
    EXPECT_FALSE(QFile::exists(m_env.file(QStringLiteral("killed.icl"))));

    const QList<Run> runs =
        together({QStringList(deposit).replaceInStrings(QStringLiteral("killed.icl"), QStringLiteral("next.icl"))});
    EXPECT_EQ(runs.at(0).exitCode, 0) << runs.at(0).err.toStdString();
    // The next job finds the killed job gone, takes all kDrafts drafts, and leaves no job rows
    // behind.
    EXPECT_EQ(readIclFile(m_env.file(QStringLiteral("next.icl"))).items, kDrafts);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(DISTINCT CheckID) FROM DepositedDrafts")), kDrafts);
    expectNoJobLeft();
}

// Each test runs twice, named File and Server after the parameter.
INSTANTIATE_TEST_SUITE_P(Engines, ConcurrentJobsTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Server" : "File"; });

// The output's hand-over, then the server's connection lost before the marks are committed.
class LosesTheServerAfterPrinting final : public PrintTarget {
public:
    // The server is held by reference, so it must outlive the target; the test declares it first.
    LosesTheServerAfterPrinting(QString path, const test::TestPostgresDatabase& server)
        : m_pdf(std::move(path)), m_server(server)
    {
    }
    bool choose() override { return true; }
    bool print(const std::function<RenderResult(QPagedPaintDevice&)>& paint) override
    {
        // The PDF is written first; then every other connection to this database is ended, which
        // cuts the job's connection after output but before its marks are committed.
        const bool done = m_pdf.print(paint);
        test::PgConnection admin = test::connectPostgres(m_server.connectionString());
        test::pgExec(admin.get(), "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" +
                                      m_server.name() + "' AND pid <> pg_backend_pid()");
        // Returns PdfTarget's own result, so the job sees a successful print and fails only on the
        // connection it lost.
        return done;
    }
    // Forwarded, so the job's cleanup can remove the PDF that was written.
    bool discard() override { return m_pdf.discard(); }

private:
    PdfTarget m_pdf;
    const test::TestPostgresDatabase& m_server;
};

TEST(PrintOnAServerTest, AConnectionLostBeforeTheMarksLeavesNoPdfAndNoMarks)
{
    test::TestEnv env;
    // PrintJob runs in this process and needs a signed-in account.
    const test::SignedIn admin(env.account());
    test::TestPostgresDatabase server;
    QFile ini(env.places().appDir + QStringLiteral("vl.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("dbPassword:" + test::TestEnv::password().toUtf8() + "\n");
    ini.close();
    qputenv("VELLORA_PASSWORD", "admin-pass");
    const QString address = QString::fromStdString(server.connectionString());
    ASSERT_EQ(test::runCommand(addAllCommands, {QStringLiteral("db"), QStringLiteral("create"), address}), 0);
    PrintSettings settings;
    {
        Connection db;
        db.openFile(address, test::TestEnv::password());
        db.execute(
            QStringLiteral("UPDATE System SET SingleCheckFile = ?, BatchCheckFile = ?, "
                           "ReportFontName = 'DejaVu Sans', SigFontName = 'DejaVu Serif', SigFontSize = 18"),
            {QStringLiteral(VELLORA_TEMPLATES "/check50.rpt"), QStringLiteral(VELLORA_TEMPLATES "/register.rpt")});
        db.execute(QStringLiteral("INSERT INTO Checks (CheckID, CompanyName, PrintOnCheck, Format, RoutingNumber, "
                                  "AccountNumber, Amount, CheckNumber, SigReq, Printed) VALUES "
                                  "(1, 'Hartwell Supply Co', 'Company', 0, '091000019', '1234567', 250.75, 1001, "
                                  "'Not Required', 0), "
                                  "(2, 'Ostrander Farms', 'Company', 0, '091000019', '7654321', 99, 1002, "
                                  "'Not Required', 0)"));
        // Settings are loaded through this connection before the target cuts it.
        settings = printSettingsFrom(SystemSettings::load(db));
        const QString pdf = env.file(QStringLiteral("out.pdf"));
        LosesTheServerAfterPrinting target(pdf, server);
        PrintJob job(env.contextOn(db), settings);
        const PrintOutcome outcome =
            job.run({QString(), PrintWalk::Selected, {1, 2}, QStringLiteral("1"), false}, target);
        // The job fails and marks nothing; the PDF it wrote is removed, and the user is told that
        // nothing was marked printed.
        EXPECT_EQ(outcome.end, PrintEnd::Failed);
        EXPECT_TRUE(outcome.marked.isEmpty());
        EXPECT_FALSE(QFile::exists(pdf));
        EXPECT_TRUE(env.prompter().texts().join(u'\n').contains(QStringLiteral("nothing was marked printed")))
            << env.prompter().texts().join(u'\n').toStdString();
    }
    // A new libpq connection, made after the old ones were ended, checks the stored rows. Table
    // and column names are double-quoted because they are stored in mixed case.
    test::PgConnection check = test::connectPostgres(server.connectionString());
    EXPECT_EQ(std::string(PQgetvalue(
                  test::pgExec(check.get(), "SELECT count(*) FROM \"Checks\" WHERE \"Printed\" <> 0").get(), 0, 0)),
              "0");
    EXPECT_EQ(
        std::string(PQgetvalue(
            test::pgExec(check.get(), "SELECT count(*) FROM \"UserLogs\" WHERE \"LogAction\" = 'PRINT'").get(), 0, 0)),
        "0");
    // Removed here, because this test sets it without a fixture's TearDown to clear it.
    qunsetenv("VELLORA_PASSWORD");
}

} // namespace
