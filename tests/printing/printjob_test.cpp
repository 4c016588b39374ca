/*
 * Tests PrintJob directly, without the command line: each test seeds drafts, runs a job with a
 * chosen kind, walk and id list against a PrintTarget, then checks the PrintOutcome, the prompts
 * the test environment recorded, the Printed marks, the PRINT log and the PDF text or scan.
 * FakeTarget lets a test refuse the printer choice or the hand-over and counts the paints.
 * TakenOverTarget deletes the Claims rows after the pages are painted, so the job finds its drafts
 * gone when it marks them. PrintJobTest keeps one open database, the settings each job reads and a
 * signed-in account with every right. addDraft numbers records 1, 2, 3 in turn, which is why the
 * tests name ids directly.
 */
#include "data/connection.h"
#include "data/connectionstring.h"
#include "micrmeasure.h"
#include "pagescan.h"
#include "printing/clearband.h"
#include "printing/printjob.h"
#include "programrun.h"
#include "signedin.h"
#include "testenv.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QVariantMap>

using namespace vellora;

namespace {

using test::pdfText;

// A target whose printer choice and hand-over the test decides.
class FakeTarget final : public PrintTarget {
public:
    // What choose() answers; false makes the job end with NoPrinter.
    bool chosen = true;
    // When false, print() returns false without painting, as a printer that will not take the
    // pages.
    bool handOver = true;
    // Counts paints that succeeded, so a test sees whether the job rendered at all; print() itself
    // returns true even when the paint failed.
    int painted = 0;
    bool choose() override { return chosen; }
    bool print(const std::function<RenderResult(QPagedPaintDevice&)>& paint) override
    {
        if (!handOver)
            return false;
        // Each call paints out.pdf in this target's own temporary directory, which goes when the
        // target does.
        PdfTarget pdf(m_dir.filePath(QStringLiteral("out.pdf")));
        painted += pdf.print(paint) ? 1 : 0;
        return true;
    }

private:
    QTemporaryDir m_dir;
};

// Hands the pages over (to a file it can take back, or to a "printer" that cannot), and meanwhile another
// job takes the drafts over, as one would from a job whose process seemed gone: the marks must not go in.
class TakenOverTarget final : public PrintTarget {
public:
    TakenOverTarget(Connection& db, bool file) : m_db(db), m_file(file) {}
    bool choose() override { return true; }
    bool print(const std::function<RenderResult(QPagedPaintDevice&)>& paint) override
    {
        // The paint finishes before the claims are deleted, so the job holds finished output for
        // drafts it no longer holds.
        const bool done = m_pdf.print(paint);
        // Deleting every Claims row plays the other job taking the drafts over.
        m_db.execute(QStringLiteral("DELETE FROM Claims"));
        return done;
    }
    // Only a file target (m_file true) can take its output back, and then only when the PdfTarget
    // discards it; as a printer nothing comes back, so the job must name the pages instead.
    bool discard() override { return m_file && m_pdf.discard(); }
    QString path() const { return m_dir.filePath(QStringLiteral("out.pdf")); }

private:
    Connection& m_db;
    bool m_file;
    QTemporaryDir m_dir;
    // Declared after m_dir, so path() reads a directory that is already built when m_pdf is
    // constructed; moving this member above m_dir would build the PdfTarget from an unconstructed
    // QTemporaryDir.
    PdfTarget m_pdf{path()};
};

class PrintJobTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A fresh database file for each test, opened with the environment's password.
        m_path = m_env.createDatabase();
        m_db.openFile(m_path, test::TestEnv::password());
        m_settings.checkReportPath = QStringLiteral(VELLORA_TEMPLATES "/check50.rpt");
        m_settings.registerReportPath = QStringLiteral(VELLORA_TEMPLATES "/register.rpt");
        m_settings.reportFontName = QStringLiteral("DejaVu Sans");
        m_settings.sigFontName = QStringLiteral("DejaVu Serif");
        m_settings.sigFontSize = 18;
        // The same templates and fonts the command tests store in the System row; the jobs here
        // read them from m_settings.
        m_settings.micrFontName = QStringLiteral("MICR E13B");
    }

    // Inserts one record with the defaults below and the test's fields, which the tests rely on to
    // override the defaults (e.g. CheckNumber 2001).
    qint64 addDraft(const QVariantMap& fields = {})
    {
        QVariantMap row{{"CompanyName", "Hartwell Supply Co"},
                        {"PrintOnCheck", "Company"},
                        {"Format", 0},
                        {"RoutingNumber", "091000019"},
                        {"AccountNumber", "1234567"},
                        {"Amount", 1234.56},
                        {"SigReq", "Not Required"},
                        {"Printed", false}};
        // Ids count up from 1 per test, so the third draft gets id 3 and check number 1003 unless
        // fields give another.
        const qint64 id = ++m_lastId;
        // Each draft its own check number, as the bank wants them.
        row.insert(QStringLiteral("CheckNumber"), 1000 + id);
        test::insertDraft(m_db, id, row, fields);
        return id;
    }
    QList<qint64> printedIds()
    {
        // Asks for each id from 1 to m_lastId in turn, so the list is in id order and covers only
        // records addDraft made.
        QList<qint64> ids;
        for (qint64 id = 1; id <= m_lastId; ++id)
            if (m_db.scalar(QStringLiteral("SELECT Printed FROM Checks WHERE CheckID = ?"), {id}).toInt() != 0)
                ids << id;
        return ids;
    }
    PrintOutcome run(const QString& kind, PrintWalk walk, const QList<qint64>& ids, PrintTarget& target,
                     std::optional<bool> detail = false)
    {
        // A new PrintJob for every call, so no state carries from one run to the next through the
        // job object.
        PrintJob job(m_env.context(), m_settings);
        // The fourth field is the first id as text; on an empty list value(0) is 0 and it becomes
        // "0". detail false asks no detail question, while std::nullopt leaves the job to ask.
        return job.run({kind, walk, ids, QString::number(ids.value(0)), detail}, target);
    }

    test::TestEnv m_env;
    // m_env is declared above, so it is built before this member reads its account.
    test::SignedIn m_signedIn{m_env.account()}; // every right: the rights checks are tested on their own
    QString m_path;
    Connection m_db;
    PrintSettings m_settings;
    qint64 m_lastId = 0;
};

TEST_F(PrintJobTest, DraftsPrintToPdfAndOnlyComposedOnesAreMarked)
{
    const qint64 good = addDraft();
    addDraft({{"Format", 2}});                                          // credit card: no draft
    addDraft({{"CompanyName", QString()}, {"ContactName", QString()}}); // no name
    const qint64 second = addDraft({{"CompanyName", "Ostrander Farms"}, {"CheckNumber", 1002}});
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("drafts.pdf"));
    PdfTarget target(pdf);
    // Of the four records, the credit-card one and the nameless one are skipped: two rows render
    // and only those two are marked.
    const PrintOutcome outcome = run(QString(), PrintWalk::AllRows, {1, 2, 3, 4}, target);
    ASSERT_EQ(outcome.end, PrintEnd::Printed);
    EXPECT_EQ(outcome.render.rows, 2);
    EXPECT_EQ(printedIds(), (QList<qint64>{good, second}));
    const QString text = pdfText(pdf);
    for (const char* expected : {"Hartwell Supply Co", "Ostrander Farms", "One Thousand Two Hundred Thirty Four",
                                 "1001", "1002", "A091000019A", "1234567C"})
        EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected << " missing in\n" << text.toStdString();
    // One PRINT entry for draft 1, the first composed draft.
    EXPECT_EQ(
        m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM UserLogs WHERE LogAction = 'PRINT' AND CheckID = 1")).toInt(),
        1);
}

TEST_F(PrintJobTest, WhatEachKindAndWalkMarks)
{
    struct Case {
        const char* kind;
        PrintWalk walk;
        bool marks;
    };
    // Drafts and blanks mark from any walk shown; an invoice marks only from a selection, and a
    // register never does.
    const Case cases[] = {
        {"", PrintWalk::AllRows, true},           {"", PrintWalk::Selected, true},
        {"", PrintWalk::Current, true},           {"Blank", PrintWalk::AllRows, true},
        {"Invoice", PrintWalk::AllRows, false},   {"Invoice", PrintWalk::Selected, true},
        {"Invoice", PrintWalk::Current, false},   {"register", PrintWalk::AllRows, false},
        {"register", PrintWalk::Selected, false},
    };
    addDraft();
    for (const Case& c : cases) {
        const std::string where = std::string(c.kind) + " walk " + std::to_string(static_cast<int>(c.walk));
        // Every case starts unmarked, so each expectation reads that case alone.
        m_db.execute(QStringLiteral("UPDATE Checks SET Printed = 0"));
        // A fresh target per case, so painted counts this run only.
        FakeTarget target;
        const PrintOutcome outcome = run(QString::fromLatin1(c.kind), c.walk, {1}, target);
        ASSERT_EQ(outcome.end, PrintEnd::Printed) << where;
        EXPECT_EQ(target.painted, 1) << where;
        EXPECT_EQ(printedIds(), c.marks ? QList<qint64>{1} : QList<qint64>{}) << where;
    }
}

// Every kind needs its own Print right; without it the job writes nothing: no log entry, no rows, no marks.
TEST_F(PrintJobTest, EachKindRefusesAnAccountWithoutItsRight)
{
    addDraft();
    const struct {
        const char* kind;
        Permission right;
    } cases[] = {{"", Permission::PrintCheck},
                 {"Blank", Permission::PrintBlank},
                 {"Invoice", Permission::PrintInvoice},
                 {"register", Permission::PrintRegister}};
    for (const auto& c : cases) {
        // Every right set, then the one this kind needs taken away.
        UserSession::Rights others;
        others.set();
        others.reset(static_cast<size_t>(c.right));
        // Gives the signed-in account those rights for the job below.
        m_env.account().set(QStringLiteral("2"), QStringLiteral("clerk"), others);
        FakeTarget target;
        // The job throws RightRefused before painting.
        EXPECT_THROW(run(QString::fromLatin1(c.kind), PrintWalk::Selected, {1}, target), RightRefused) << c.kind;
        EXPECT_EQ(target.painted, 0) << c.kind;
    }
    EXPECT_TRUE(printedIds().isEmpty());
    // No log rows and no TChecks rows: the refusal comes before the job writes any of its working
    // rows.
    EXPECT_EQ(
        m_db.scalar(QStringLiteral("SELECT (SELECT COUNT(*) FROM UserLogs) + (SELECT COUNT(*) FROM TChecks)")).toInt(),
        0);
}

TEST_F(PrintJobTest, AJobThatPrintsNothingMarksNothing)
{
    addDraft();
    {
        FakeTarget noPrinter;
        noPrinter.chosen = false;
        // choose() answering false ends the job as NoPrinter.
        EXPECT_EQ(run(QString(), PrintWalk::AllRows, {1}, noPrinter).end, PrintEnd::NoPrinter);
    }
    {
        FakeTarget refused;
        refused.handOver = false;
        // A target that will not take the pages ends the same way, NoPrinter.
        EXPECT_EQ(run(QString(), PrintWalk::AllRows, {1}, refused).end, PrintEnd::NoPrinter);
    }
    {
        // The detail question cancelled: the job writes no row.
        FakeTarget target;
        // The queued Cancel answers the detail question, which is asked because run() gets
        // std::nullopt for detail.
        m_env.prompter().answer(Answer::Cancel);
        const int before = m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM TChecks")).toInt();
        EXPECT_EQ(run(QString(), PrintWalk::AllRows, {1}, target, std::nullopt).end, PrintEnd::Cancelled);
        EXPECT_EQ(m_env.prompter().last().text, QStringLiteral("Print detail below check?"));
        EXPECT_EQ(m_env.prompter().last().buttons, Buttons::YesNoCancel);
        EXPECT_EQ(m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM TChecks")).toInt(), before);
    }
    {
        // Every record skipped.
        m_db.execute(QStringLiteral("UPDATE Checks SET Format = 2"));
        FakeTarget target;
        // With every record a credit card none is composed: the job ends NothingComposed under
        // "Check Error" and never paints.
        EXPECT_EQ(run(QString(), PrintWalk::AllRows, {1}, target).end, PrintEnd::NothingComposed);
        EXPECT_EQ(m_env.prompter().last().text, QStringLiteral("No checks to print!"));
        EXPECT_EQ(m_env.prompter().last().title, QStringLiteral("Check Error"));
        EXPECT_EQ(target.painted, 0);
    }
    {
        // From the record view a credit-card record is refused outright.
        FakeTarget target;
        // The Current walk refuses the credit-card record outright with its own end and message
        // instead of skipping it.
        EXPECT_EQ(run(QString(), PrintWalk::Current, {1}, target).end, PrintEnd::CreditCard);
        EXPECT_EQ(m_env.prompter().last().text,
                  QStringLiteral("Sorry - you can't print a check for a credit card record."));
        EXPECT_EQ(m_env.prompter().last().title, QStringLiteral("Report Error"));
    }
    {
        FakeTarget target;
        // An empty id list ends as NoRecords under "Print Error".
        EXPECT_EQ(run(QString(), PrintWalk::AllRows, {}, target).end, PrintEnd::NoRecords);
        EXPECT_EQ(m_env.prompter().last().title, QStringLiteral("Print Error"));
    }
    // None of the runs in this test marks a record.
    EXPECT_TRUE(printedIds().isEmpty());
}

TEST_F(PrintJobTest, ReportFileNamesAndTemplates)
{
    // Only the file names count, in any case and after either separator: check50.rpt with
    // register.rpt passes, check51 or listing fails.
    EXPECT_TRUE(reportFilesValid(QStringLiteral("C:\\Reports\\check50.rpt"), QStringLiteral("c:\\r\\Register.RPT")));
    EXPECT_TRUE(reportFilesValid(QStringLiteral("check50.rpt"), QStringLiteral("/srv/register.rpt")));
    EXPECT_FALSE(reportFilesValid(QStringLiteral("C:\\Reports\\check51.rpt"), QStringLiteral("register.rpt")));
    EXPECT_FALSE(reportFilesValid(QStringLiteral("check50.rpt"), QStringLiteral("listing.rpt")));
    // The folder is the path up to and including the last backslash; a name with none comes back
    // whole.
    EXPECT_EQ(reportFolder(QStringLiteral("C:\\Reports\\check50.rpt")), QStringLiteral("C:\\Reports\\"));
    EXPECT_EQ(reportFolder(QStringLiteral("check50.rpt")), QStringLiteral("check50.rpt"));

    PrintSettings s;
    s.checkReportPath = QStringLiteral("/r/check50.rpt");
    s.registerReportPath = QStringLiteral("/l/register.rpt");
    // Blank puts b_ before the check file's name and Invoice uses Invoice50.rpt, both in the check
    // file's folder; Register takes the register path and Draft the check path as they are.
    EXPECT_EQ(templateFor(FaceKind::Blank, s), QStringLiteral("/r/b_check50.rpt"));
    EXPECT_EQ(templateFor(FaceKind::Invoice, s), QStringLiteral("/r/Invoice50.rpt"));
    EXPECT_EQ(templateFor(FaceKind::Register, s), QStringLiteral("/l/register.rpt"));
    EXPECT_EQ(templateFor(FaceKind::Draft, s), QStringLiteral("/r/check50.rpt"));

    s.reportFontName = QStringLiteral("Arial");
    s.reportFontBold = true;
    s.sigFontName = QStringLiteral("Script");
    s.sigFontSize = 20.5;
    s.micrFontName = QStringLiteral("MICR");
    // Sections DETAIL.0.0 and 0.2 take the report font at 11 and 10, 0.3 the signature font at its
    // own 20.5, and 0.5 the MICR font at 12.
    EXPECT_EQ(sectionFontsFor(s), (QStringList{"DETAIL.0.0;Arial;11;N;Y;N;N", "DETAIL.0.2;Arial;10;N;Y;N;N",
                                               "DETAIL.0.3;Script;20.5;N;N;N;N", "DETAIL.0.5;MICR;12;N;N;N;N"}));
    // Clearing the signature font name and setting the MICR size to 0 drops both entries.
    s.sigFontName.clear();
    s.micrFontSize = 0;
    EXPECT_EQ(sectionFontsFor(s), (QStringList{"DETAIL.0.0;Arial;11;N;Y;N;N", "DETAIL.0.2;Arial;10;N;Y;N;N"}))
        << "an unset font keeps the template's";

    addDraft();
    FakeTarget target;
    m_settings.checkReportPath = QStringLiteral("/nowhere/check.rpt");
    // A check file not named check50 fails the name check: BadReportFiles before any template is
    // read.
    EXPECT_EQ(run(QString(), PrintWalk::AllRows, {1}, target).end, PrintEnd::BadReportFiles);
    EXPECT_EQ(m_env.prompter().last().title, QStringLiteral("Report File Error"));
    // "CHECK50.rpt" passes the name check, but no file is there, so the job ends MissingTemplate
    // with the path in its message.
    m_settings.checkReportPath = QStringLiteral("/nowhere/CHECK50.rpt");
    EXPECT_EQ(run(QString(), PrintWalk::AllRows, {1}, target).end, PrintEnd::MissingTemplate);
    EXPECT_EQ(m_env.prompter().last().text,
              QStringLiteral("There is no valid report template at \n/nowhere/CHECK50.rpt\nPlease enter the correct "
                             "report location\non Vellora the Options page."));
    EXPECT_TRUE(printedIds().isEmpty());
}

TEST_F(PrintJobTest, AnErrorInARecordOffersToSkipItOrEndTheJob)
{
    addDraft();
    addDraft({{"CheckNumber", 1002}});
    // Every composition fails: TChecks lacks a column the drafts have.
    m_db.execute(QStringLiteral("ALTER TABLE TChecks DROP COLUMN Memo"));
    {
        FakeTarget target;
        // One Ok per record answers "skip this check"; once both are skipped nothing is left, and
        // the third prompt says so.
        m_env.prompter().answer(Answer::Ok);
        m_env.prompter().answer(Answer::Ok);
        EXPECT_EQ(run(QString(), PrintWalk::AllRows, {1, 2}, target).end, PrintEnd::NothingComposed);
        const auto shown = m_env.prompter().shown();
        ASSERT_EQ(shown.size(), 3);
        // The message carries the record number and the missing Memo column before the error text.
        EXPECT_TRUE(shown[0].text.startsWith(QStringLiteral("(CC1/Memo) AddRec 2: Error 3265:")))
            << shown[0].text.toStdString();
        EXPECT_TRUE(shown[0].text.endsWith(QStringLiteral("\nSkip this check and continue?")));
        EXPECT_EQ(shown[0].title, QStringLiteral("Check Error"));
        EXPECT_EQ(shown[0].buttons, Buttons::OkCancel);
        EXPECT_TRUE(shown[1].text.startsWith(QStringLiteral("(CC2/Memo) AddRec 2: Error 3265:")))
            << shown[1].text.toStdString();
        EXPECT_EQ(shown[2].text, QStringLiteral("No checks to print!"));
    }
    {
        m_env.prompter().clear();
        FakeTarget target;
        // Cancel at the first record's error ends the whole job: one prompt and no paint.
        m_env.prompter().answer(Answer::Cancel);
        EXPECT_EQ(run(QString(), PrintWalk::Selected, {1, 2}, target).end, PrintEnd::Cancelled);
        EXPECT_EQ(m_env.prompter().shown().size(), 1) << "Cancel ends the job at the first record";
        EXPECT_EQ(target.painted, 0);
    }
    EXPECT_TRUE(printedIds().isEmpty());
}

} // namespace

namespace {

// With the setting on, drafts carry the External Processing Code 6 in MICR position 44 and every
// signature area says the drawer authorised the draft; with it off, position 44 stays empty.
TEST_F(PrintJobTest, TheExternalProcessingCodeFollowsItsSetting)
{
    // One draft needs a signature and one does not, so the signature legends below can be counted
    // apart.
    addDraft({{"SigReq", "Required"}});
    addDraft({{"SigReq", "Not Required"}, {"CheckNumber", 1002}});
    QList<int> standard;
    // The line "A091000019A 1234567C" has 20 characters, one for each cell from 43 down to 24;
    // with the setting on, the 6 goes ahead of it in cell 44.
    for (int p = 43; p >= 24; --p)
        standard << p;
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "on" : "off");
        m_settings.externalProcessingCode = on;
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("drafts.pdf"));
        PdfTarget target(pdf);
        ASSERT_EQ(run(QString(), PrintWalk::Selected, {1, 2}, target).end, PrintEnd::Printed);
        const QString line = QStringLiteral("A091000019A 1234567C");
        // The job's rows went with it; the page shows the line.
        EXPECT_EQ(m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM TChecks")).toInt(), 0);

        // The scan's MICR characters are checked against the cell list in order, so u'6' + line
        // pairs with {44} + 43..24.
        const QImage page = test::rasterisePdf(pdf, 600, 4);
        if (on)
            test::expectMicrInCells(page, QRectF(0, 0, 8.5, 3.5), 600, u'6' + line, QList<int>{44} + standard);
        else
            test::expectMicrInCells(page, QRectF(0, 0, 8.5, 3.5), 600, line, standard);

        // The "Required" draft gets the legend under its signature line; the "Not Required" one keeps its own.
        const QString text = pdfText(pdf);
        // Two legends with the code on, one with it off.
        EXPECT_EQ(text.count(QLatin1String("Authorized by your depositor")), on ? 2 : 1) << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String("SIGNATURE NOT REQUIRED")));
        EXPECT_TRUE(text.contains(QLatin1String("AUTHORIZED SIGNATURE")));
        // Clears the marks so the next pass prints both drafts again.
        m_db.execute(QStringLiteral("UPDATE Checks SET Printed = 0"));
    }
}

// Printing from the window warns once about a template that prints into the clear band, and prints.
TEST_F(PrintJobTest, ATemplateInTheClearBandIsWarnedAboutOnceAndPrinted)
{
    // The warning is remembered across jobs, so it is reset before the runs and after them,
    // keeping this test's state out of others.
    resetClearBandWarnings();
    addDraft();
    QFile shipped(m_settings.checkReportPath);
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    QByteArray json = shipped.readAll();
    // Adds a text item named "void" right after the MICR item in the template's JSON, at x 0.4 and
    // y 3.0 inches.
    json.replace(R"({"micr": "MICR"})",
                 R"({"micr": "MICR"}, {"text": "VOID AFTER 90 DAYS", "x": 0.4, "y": 3.0, "width": 3, "name": "void"})");
    QTemporaryDir dir;
    QFile copy(dir.filePath(QStringLiteral("check50.rpt")));
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(json);
    copy.close();
    m_settings.checkReportPath = copy.fileName();
    // The same draft printed twice; the second run is asked about printing a printed draft, which
    // the queued Yes answers.
    for (int i = 0; i < 2; ++i) {
        PdfTarget target(dir.filePath(QStringLiteral("out.pdf")));
        if (i > 0)
            m_env.prompter().answer(Answer::Yes); // print it again
        ASSERT_EQ(run(QString(), PrintWalk::Selected, {1}, target).end, PrintEnd::Printed);
        EXPECT_TRUE(pdfText(dir.filePath(QStringLiteral("out.pdf"))).contains(QLatin1String("VOID AFTER 90 DAYS")));
    }
    QStringList warnings;
    for (const auto& shown : m_env.prompter().shown())
        if (shown.title == QLatin1String("Clear Band"))
            warnings << shown.text;
    // Both runs print, but only one "Clear Band" prompt appears, and it names the item.
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings.first().contains(QLatin1String(": detail item \"void\"."))) << warnings.first().toStdString();
    resetClearBandWarnings();
}

} // namespace

namespace {

// The PDF's words with every run of blanks and line breaks made one blank, as a reader reads them.
QString pdfWords(const QString& pdf)
{
    QProcess p;
    // Without -layout, so the words come in reading order rather than page columns.
    p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    p.waitForFinished();
    // The text comes back with the font's ligatures ("ﬁ") spelled out.
    return QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC).simplified();
}

// Nothing on a check's face is ever cut: long amounts, words and names shrink or break onto the lines
// the template gives them; what still cannot show whole is left out with its field named, not printed.
TEST_F(PrintJobTest, EveryTextOnTheFaceShowsWholeOrTheDraftIsLeftOut)
{
    const qint64 largest =
        addDraft({{"Amount", "999999999.99"},
                  {"Payee", "Morgan Whitfield Harrington Associates Limited Partnership of Greater Minneapolis"}});
    const qint64 sevenMillion =
        addDraft({{"Amount", "7777777.77"},
                  {"BankName", QString(8, u'W') + " National Bank of the Great Lakes and Prairie States"}});
    // A 200-character payee, which cannot fit.
    const qint64 unfit = addDraft({{"Payee", QString(200, u'W')}});
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("drafts.pdf"));
    PdfTarget target(pdf);
    // largest is named twice and prints once; unfit is refused with a prompt and left unmarked,
    // yet the job still ends Printed.
    const PrintOutcome outcome = run(QString(), PrintWalk::Selected, {largest, sevenMillion, unfit, largest}, target);
    ASSERT_EQ(outcome.end, PrintEnd::Printed);
    // Named twice, printed once.
    EXPECT_EQ(outcome.render.rows, 2);
    EXPECT_EQ(outcome.marked, (QList<qint64>{largest, sevenMillion}));
    EXPECT_EQ(outcome.refused, QList<qint64>{unfit});
    EXPECT_EQ(printedIds(), (QList<qint64>{largest, sevenMillion}));
    EXPECT_EQ(m_env.prompter().texts(),
              QStringList{"Record 3 (Hartwell Supply Co): The payee does not fit on the check.  No check printed."});
    // A phrase the template broke over lines still matches, because pdfWords joins the lines with
    // single blanks.
    const QString words = pdfWords(pdf);
    for (const char* whole :
         {"Nine Hundred Ninety Nine Million Nine Hundred Ninety Nine Thousand Nine Hundred Ninety Nine Dollars and 99 "
          "Cents",
          "Seven Million Seven Hundred Seventy Seven Thousand Seven Hundred Seventy Seven Dollars and 77 Cents",
          "$999,999,999.99", "$7,777,777.77",
          "Morgan Whitfield Harrington Associates Limited Partnership of Greater Minneapolis",
          "National Bank of the Great Lakes and Prairie States"})
        EXPECT_TRUE(words.contains(QLatin1String(whole))) << whole << " missing in\n" << words.toStdString();
}

TEST_F(PrintJobTest, TheRegisterShowsItsLargestFiguresWhole)
{
    addDraft({{"Amount", "12345678.90"}});
    // The third figure below is the two amounts added: 12,345,678.90 + 987,654,321,098.76 =
    // 987,666,666,777.66.
    addDraft({{"Amount", "987654321098.76"}});
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("register.pdf"));
    PdfTarget target(pdf);
    ASSERT_EQ(run(QStringLiteral("register"), PrintWalk::AllRows, {1, 2}, target).end, PrintEnd::Printed);
    const QString words = pdfWords(pdf);
    for (const char* figure : {"$12,345,678.90", "$987,654,321,098.76", "$987,666,666,777.66"})
        EXPECT_TRUE(words.contains(QLatin1String(figure))) << figure << " missing in\n" << words.toStdString();
}

// A calibration profile may only move what it prints as far as the check reaches: one that would put a
// MICR character or a text off the check stops the job before anything is printed or marked.
TEST_F(PrintJobTest, AProfileThatMovesTheFaceOffTheCheckIsRefused)
{
    const qint64 id = addDraft();
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("drafts.pdf"));
    // A profile that moves the face off the check: the job ends Failed, writes no PDF, marks
    // nothing, and the message names how far, 0.100 in.
    PdfTarget off(pdf, CalibrationProfile{QStringLiteral("Far right"), 0.4, 0, 100, 100});
    const PrintOutcome refused = run(QString(), PrintWalk::Selected, {id}, off);
    EXPECT_EQ(refused.end, PrintEnd::Failed);
    EXPECT_TRUE(printedIds().isEmpty());
    EXPECT_FALSE(QFile::exists(pdf));
    ASSERT_FALSE(m_env.prompter().shown().isEmpty());
    const QString message = m_env.prompter().last().text;
    EXPECT_TRUE(message.startsWith(QStringLiteral("The calibration profile \"Far right\" moves the text")) &&
                message.contains(QStringLiteral(" 0.100 in off the check.")))
        << message.toStdString();

    // A profile that keeps everything on the check prints as before.
    PdfTarget small(pdf, CalibrationProfile{QStringLiteral("Small"), 0.05, -0.05, 100.5, 99.5});
    // A profile that keeps the face on the check prints and marks the draft.
    EXPECT_EQ(run(QString(), PrintWalk::Selected, {id}, small).end, PrintEnd::Printed);
    EXPECT_EQ(printedIds(), QList<qint64>{id});
}

// Two accounts print at once: the second job neither waits on the first one's long render nor takes
// its rows, and both print every draft they were given.
TEST_F(PrintJobTest, TwoJobsPrintSideBySide)
{
    // Check numbers 2001 to 2003 for this job and 3001 for the other process, so each PDF shows
    // whose drafts it holds.
    for (int i = 0; i < 3; ++i)
        addDraft({{"CheckNumber", 2001 + i}});
    const qint64 other = addDraft({{"CompanyName", "Ostrander Farms"}, {"CheckNumber", 3001}});
    // The System row gets the templates and fonts of m_settings, so the command run prints with
    // the same ones as this job.
    m_db.execute(QStringLiteral("UPDATE System SET SingleCheckFile = ?, BatchCheckFile = ?, "
                                "ReportFontName = 'DejaVu Sans', SigFontName = 'DejaVu Serif', SigFontSize = 18"),
                 {m_settings.checkReportPath, m_settings.registerReportPath});
    // The other run is the program itself.
    const QProcessEnvironment env = test::programEnvironment(m_env);
    ASSERT_FALSE(env.isEmpty());
    const QString otherPdf = m_env.file(QStringLiteral("other.pdf"));

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("first.pdf"));
    PdfTarget target(pdf);
    PrintJob job(m_env.context(), m_settings);
    int otherExit = -1;
    QString otherOutput;
    // Once, when the first draft is reported done, starts the program's print command for the
    // other draft and waits up to 60 seconds for it, so the second job runs while this one is
    // partway through.
    job.onProgress([&](int done, int) {
        if (done != 1)
            return;
        QProcess second;
        second.setProcessEnvironment(env);
        second.start(test::programPath(),
                     {QStringLiteral("print"), QStringLiteral("--kind"), QStringLiteral("draft"),
                      QStringLiteral("--ids"), QString::number(other), QStringLiteral("--pdf"), otherPdf,
                      QStringLiteral("--db"), m_path, QStringLiteral("--user"), QStringLiteral("admin")});
        second.waitForFinished(60000);
        otherExit = second.exitCode();
        otherOutput = QString::fromUtf8(second.readAllStandardOutput() + second.readAllStandardError());
    });
    // This job is given ids 1, 2 and 3 only; other is left to the second process.
    const PrintOutcome outcome =
        job.run({QString(), PrintWalk::Selected, {1, 2, 3}, QStringLiteral("1"), false}, target);
    EXPECT_EQ(otherExit, 0) << otherOutput.toStdString();
    ASSERT_EQ(outcome.end, PrintEnd::Printed);
    EXPECT_EQ(outcome.render.rows, 3);
    const QString first = pdfText(pdf);
    for (const char* number : {"2001", "2002", "2003"})
        EXPECT_TRUE(first.contains(QLatin1String(number))) << number;
    // This job's PDF lacks 3001: it did not take the other job's draft.
    EXPECT_FALSE(first.contains(QLatin1String("3001")));
    EXPECT_TRUE(pdfText(otherPdf).contains(QLatin1String("Ostrander Farms")));
    // All four are marked, three by this job and one by the other process.
    EXPECT_EQ(printedIds(), (QList<qint64>{1, 2, 3, other}));
}

} // namespace

namespace {

// What went out and what is marked agree: a file is taken back with nothing marked; pages a printer took
// are named, and marked only when the operator says so.
TEST_F(PrintJobTest, OutputThatCannotBeMarkedIsTakenBackOrNamed)
{
    addDraft();
    addDraft({{"CheckNumber", 1002}});
    const auto logged = [&] {
        return m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM UserLogs WHERE LogAction = 'PRINT'")).toInt();
    };
    {
        // As a file the output is taken back: Failed, no PDF left, and the message says nothing
        // was marked.
        TakenOverTarget file(m_db, true);
        const PrintOutcome outcome = run(QString(), PrintWalk::Selected, {1, 2}, file);
        EXPECT_EQ(outcome.end, PrintEnd::Failed);
        EXPECT_FALSE(QFile::exists(file.path()));
        EXPECT_TRUE(m_env.prompter().last().text.contains(QLatin1String("nothing was marked printed")))
            << m_env.prompter().last().text.toStdString();
    }
    EXPECT_TRUE(printedIds().isEmpty());
    EXPECT_EQ(logged(), 0);
    {
        TakenOverTarget printer(m_db, false);
        // As a printer the pages cannot be taken back; No to the question leaves both unmarked and
        // named in outcome.unmarked and in the message.
        m_env.prompter().answer(Answer::No);
        const PrintOutcome outcome = run(QString(), PrintWalk::Selected, {1, 2}, printer);
        EXPECT_EQ(outcome.end, PrintEnd::Failed);
        EXPECT_EQ(outcome.unmarked, (QList<qint64>{1, 2}));
        EXPECT_TRUE(m_env.prompter().last().text.contains(QLatin1String("went to the printer but could not be "
                                                                        "marked printed")));
        EXPECT_TRUE(m_env.prompter().last().text.contains(QLatin1String("Records 1, 2")));
    }
    EXPECT_TRUE(printedIds().isEmpty());
    EXPECT_EQ(logged(), 0);
    {
        TakenOverTarget printer(m_db, false);
        // Yes marks both drafts, logs their two PRINT entries, and the job ends Printed.
        m_env.prompter().answer(Answer::Yes);
        const PrintOutcome outcome = run(QString(), PrintWalk::Selected, {1, 2}, printer);
        EXPECT_EQ(outcome.end, PrintEnd::Printed);
        EXPECT_EQ(outcome.marked, (QList<qint64>{1, 2}));
    }
    EXPECT_EQ(printedIds(), (QList<qint64>{1, 2}));
    EXPECT_EQ(logged(), 2);
    // No Jobs rows remain after the three runs.
    EXPECT_EQ(m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM Jobs")).toInt(), 0);
}

} // namespace
