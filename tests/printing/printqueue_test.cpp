/*
 * Tests the print command end to end: each test runs the program as a separate process against a
 * prepared database and a test print scheduler whose queues write their jobs as PDFs into a known
 * directory. The pages a queue produced are measured with pdfinfo and rasterised with pdftoppm,
 * then compared with the same documents exported straight to PDF, so any scaling, turning, duplex
 * or extra copy added by the queue's defaults shows up. The fixture seeds three unprinted drafts,
 * and the Printed column is read back to see which ones the command marked; a last test calls
 * marginFault directly on sample margins and check placements.
 */
#include "commandtest.h"
#include "micrmeasure.h"
#include "pagescan.h"
#include "printing/printqueue.h"
#include "programrun.h"
#include "testenv.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>

using namespace vellora;

namespace {

// What a queue of the run's scheduler printed last.
QString queueOutput(const QString& queue)
{
    // The path depends only on the queue name, so the fixture clears it before each test and the
    // tests read it after a run.
    return qEnvironmentVariable("VELLORA_TEST_CUPS") + QStringLiteral("/out/") + queue + QStringLiteral(".pdf");
}

// The pages of a PDF as pdfinfo reports them: their count, and the size and rotation of each.
struct PdfPages {
    int count = 0;
    QStringList sizes;    // "612 x 792"
    QList<int> rotations; // degrees
};

// Asks pdfinfo for pages 1 to 99, which makes it print a size line and a rot line per page; a line
// such as "Page    1 size: 612 x 792 pts" yields "612 x 792". The count is the number of size
// lines, so pages past 99 are not seen.
PdfPages pdfPages(const QString& pdf)
{
    QProcess info;
    info.start(QStringLiteral("pdfinfo"),
               {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("99"), pdf});
    // Waits with Qt's default 30 s limit; if pdfinfo is missing or fails, the output is empty and
    // count stays 0.
    info.waitForFinished();
    PdfPages pages;
    const QString text = QString::fromUtf8(info.readAllStandardOutput());
    static const QRegularExpression size(QStringLiteral("^Page +\\d+ size: +([\\d.]+ x [\\d.]+) pts"),
                                         QRegularExpression::MultilineOption);
    static const QRegularExpression rotation(QStringLiteral("^Page +\\d+ rot: +(\\d+)"),
                                             QRegularExpression::MultilineOption);
    for (auto it = size.globalMatch(text); it.hasNext();)
        pages.sizes << it.next().captured(1);
    for (auto it = rotation.globalMatch(text); it.hasNext();)
        pages.rotations << it.next().captured(1).toInt();
    pages.count = static_cast<int>(pages.sizes.size());
    return pages;
}

// One page of a PDF, its top `heightInches`, in grey at the printing tests' resolution.
QImage pageImage(const QString& pdf, int page, double heightInches)
{
    // The page number in the base name keeps each page's image apart; -singlefile makes pdftoppm
    // write exactly base.png with no page suffix, which is the name read back.
    const QString base = pdf + QStringLiteral(".page") + QString::number(page);
    // -H keeps that many pixel rows from the top: heightInches times kDpi, truncated, so 3.5 in at
    // 200 dpi would be 700 rows.
    QProcess::execute(QStringLiteral("pdftoppm"),
                      {QStringLiteral("-r"), QString::number(test::kDpi), QStringLiteral("-gray"), QStringLiteral("-f"),
                       QString::number(page), QStringLiteral("-l"), QString::number(page), QStringLiteral("-H"),
                       QString::number(static_cast<int>(heightInches * test::kDpi)), QStringLiteral("-singlefile"),
                       QStringLiteral("-png"), pdf, base});
    // Raises Qt's image allocation limit, given in megabytes, so a large render is not refused
    // when loaded.
    QImageReader::setAllocationLimit(1024);
    // Converted so both images compared later have one byte per pixel, whatever format the PNG was
    // saved in.
    return QImage(base + QStringLiteral(".png")).convertToFormat(QImage::Format_Grayscale8);
}

// The program itself prints to the run's scheduler, whose queue "vellora-micr" has an office's everyday
// defaults: landscape, two-sided, two copies and scaled to fit its 0.25 in margins.
class PrintQueueCommandTest : public test::CommandTest {
protected:
    void SetUp() override
    {
        CommandTest::SetUp();
        // Points the single and batch formats at the shipped templates and fixes the report and
        // signature fonts, so printed and exported renders draw with the same fonts.
        m_db.execute(
            QStringLiteral("UPDATE System SET SingleCheckFile = ?, BatchCheckFile = ?, "
                           "ReportFontName = 'DejaVu Sans', SigFontName = 'DejaVu Serif', SigFontSize = 18"),
            {QStringLiteral(VELLORA_TEMPLATES "/check50.rpt"), QStringLiteral(VELLORA_TEMPLATES "/register.rpt")});
        // Three drafts with Printed 0 and no signature required; the tests read back which of ids
        // 1 to 3 get marked.
        m_db.execute(QStringLiteral(
            "INSERT INTO Checks (CheckID, CompanyName, PrintOnCheck, Format, RoutingNumber, AccountNumber, Amount, "
            "CheckNumber, SigReq, Printed) VALUES "
            "(1, 'Hartwell Supply Co', 'Company', 0, '091000019', '1234567', 250.75, 1001, 'Not Required', 0), "
            "(2, 'Ostrander Farms', 'Company', 0, '091000019', '7654321', 99, 1002, 'Not Required', 0), "
            "(3, 'Lindqvist Tool & Die', 'Company', 0, '091000019', '5550123', 1234.5, 1003, 'Not Required', 0)"));
        // A file left by an earlier test would let the page checks pass without a new job, and
        // would break the check that a refused job writes nothing.
        QFile::remove(queueOutput(QStringLiteral("vellora-micr")));
    }
    struct Run {
        int code = -1;
        QString out;
        QString err;
    };
    // args is taken by value, so the prepend and appends below leave the caller's list, such as
    // the reused bottom list, untouched.
    Run run(QStringList args)
    {
        QProcess program;
        program.setProcessEnvironment(test::programEnvironment(m_env));
        // The subcommand goes first and the database and user last, after the test's own options.
        args.prepend(QStringLiteral("print"));
        args << QStringLiteral("--db") << m_path << QStringLiteral("--user") << QStringLiteral("admin");
        program.start(test::programPath(), args);
        // Waits up to 120 s for the program to end.
        program.waitForFinished(120000);
        return {program.exitCode(), QString::fromUtf8(program.readAllStandardOutput()),
                QString::fromUtf8(program.readAllStandardError())};
    }
    QString printed()
    {
        // The ordered subquery makes group_concat give "1,2,3". With no printed rows group_concat
        // yields NULL, which comes back as an empty string, so "nothing printed" compares equal to
        // QString().
        return m_db
            .scalar(QStringLiteral("SELECT group_concat(CheckID) FROM (SELECT CheckID FROM Checks WHERE "
                                   "Printed <> 0 ORDER BY CheckID)"))
            .toString();
    }
};

TEST_F(PrintQueueCommandTest, EveryDraftComesOutOnceWhereThePdfPutsIt)
{
    const Run sent = run({QStringLiteral("--kind"), QStringLiteral("draft"), QStringLiteral("--ids"),
                          QStringLiteral("1,2,3"), QStringLiteral("--printer"), QStringLiteral("vellora-micr")});
    ASSERT_EQ(sent.code, 0) << sent.err.toStdString();
    // The whole stdout must be this one line: the count, the queue, a job id made of the queue
    // name and a number, and how many were marked.
    EXPECT_TRUE(QRegularExpression(
                    QStringLiteral("^3 printed to printer vellora-micr as job vellora-micr-\\d+, 3 marked printed\\n$"))
                    .match(sent.out)
                    .hasMatch())
        << sent.out.toStdString();
    EXPECT_EQ(printed(), QStringLiteral("1,2,3"));

    // The same drafts to a file, for comparison: printed already, so a reprint.
    const QString exported = m_env.file(QStringLiteral("export.pdf"));
    // --pdf sends the same drafts to a file instead of a queue, giving the reference drawing.
    const Run export_ = run({QStringLiteral("--kind"), QStringLiteral("draft"), QStringLiteral("--ids"),
                             QStringLiteral("1,2,3"), QStringLiteral("--pdf"), exported, QStringLiteral("--reprint")});
    ASSERT_EQ(export_.code, 0) << export_.err.toStdString();

    // One letter page, upright, per draft: no second copy, no back, no turn.
    const QString out = queueOutput(QStringLiteral("vellora-micr"));
    const PdfPages pages = pdfPages(out);
    // Exactly three pages: honouring the queue's two-copy default would make six.
    ASSERT_EQ(pages.count, 3) << out.toStdString();
    // 612 x 792 pt is letter, 8.5 x 11 in at 72 pt per inch; any rotation other than 0 would mean
    // the page was turned for the landscape default.
    EXPECT_EQ(pages.sizes, QStringList(3, QStringLiteral("612 x 792")));
    EXPECT_EQ(pages.rotations, QList<int>(3, 0));
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE("draft page " + std::to_string(page));
        // Only the top 8.5 x 3.5 in band is compared, where each check sits in this layout, so a
        // shift or scaling of the MICR line against the export shows.
        test::expectMicrAsExported(pageImage(out, page, 3.5), pageImage(exported, page, 3.5), QRectF(0, 0, 8.5, 3.5));
    }
}

TEST_F(PrintQueueCommandTest, TheTestPageTakesTheDraftsWay)
{
    const Run sent = run({QStringLiteral("--kind"), QStringLiteral("test-page"), QStringLiteral("--printer"),
                          QStringLiteral("vellora-micr")});
    ASSERT_EQ(sent.code, 0) << sent.err.toStdString();
    EXPECT_TRUE(sent.out.startsWith(QLatin1String("MICR test page sent to printer vellora-micr as job vellora-micr-")))
        << sent.out.toStdString();
    const QString exported = m_env.file(QStringLiteral("gauge.pdf"));
    // The reference is the same test page exported to a PDF.
    ASSERT_EQ(run({QStringLiteral("--kind"), QStringLiteral("test-page"), QStringLiteral("--pdf"), exported}).code, 0);
    const QString out = queueOutput(QStringLiteral("vellora-micr"));
    const PdfPages pages = pdfPages(out);
    ASSERT_EQ(pages.count, 1);
    EXPECT_EQ(pages.sizes.first(), QStringLiteral("612 x 792"));
    EXPECT_EQ(pages.rotations.first(), 0);
    test::expectMicrAsExported(pageImage(out, 1, 3.5), pageImage(exported, 1, 3.5), QRectF(0, 0, 8.5, 3.5));
}

TEST_F(PrintQueueCommandTest, MarginsAFailedOrRefusedJobAndAMissingPrinterAreSaid)
{
    // On the bottom of the page the MICR line falls in the printer's 0.25 in margin: said, and nothing
    // printed unless the operator goes ahead.
    const QStringList bottom{QStringLiteral("--kind"),    QStringLiteral("draft"),       QStringLiteral("--ids"),
                             QStringLiteral("1"),         QStringLiteral("--layout"),    QStringLiteral("bottom"),
                             QStringLiteral("--printer"), QStringLiteral("vellora-micr")};
    // Without --yes the run must stop before sending anything: non-zero exit, a message naming all
    // four margins and the edge, no draft marked and no queue file.
    Run refused = run(bottom);
    EXPECT_NE(refused.code, 0);
    EXPECT_TRUE(refused.err.contains(QLatin1String("The printer vellora-micr cannot print within 0.25 in of the page's "
                                                   "left edge, 0.25 in of its right edge, 0.25 in of its top and 0.25 "
                                                   "in of its bottom")))
        << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains(QLatin1String("into the bottom margin"))) << refused.err.toStdString();
    EXPECT_EQ(printed(), QString());
    EXPECT_FALSE(QFile::exists(queueOutput(QStringLiteral("vellora-micr"))));
    // The same arguments plus --yes go ahead despite the margin message, and draft 1 is marked.
    const Run ahead = run(bottom + QStringList{QStringLiteral("--yes")});
    EXPECT_EQ(ahead.code, 0) << ahead.err.toStdString();
    EXPECT_EQ(printed(), QStringLiteral("1"));

    // The queue accepts the job, so the draft is marked; then it reports the job failed, which is said.
    const Run failed = run({QStringLiteral("--kind"), QStringLiteral("draft"), QStringLiteral("--ids"),
                            QStringLiteral("2"), QStringLiteral("--printer"), QStringLiteral("vellora-broken")});
    // Exit code 1 although the job was accepted and draft 2 marked; the job line still goes to
    // stdout.
    EXPECT_EQ(failed.code, 1);
    EXPECT_TRUE(failed.out.contains(QLatin1String("as job vellora-broken-"))) << failed.out.toStdString();
    // Either stopped or aborted is accepted as the state the broken queue reports.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("The printer vellora-broken reports job vellora-broken-\\d+ as "
                                                  "(stopped|aborted)"))
                    .match(failed.err)
                    .hasMatch())
        << failed.err.toStdString();
    EXPECT_TRUE(failed.err.contains(QLatin1String("Its drafts are marked printed: records 2.")))
        << failed.err.toStdString();
    EXPECT_EQ(printed(), QStringLiteral("1,2"));

    // A queue that takes no job: nothing is marked.
    const Run closed = run({QStringLiteral("--kind"), QStringLiteral("draft"), QStringLiteral("--ids"),
                            QStringLiteral("3"), QStringLiteral("--printer"), QStringLiteral("vellora-closed")});
    // Also exit 1, but here the error says nothing was marked, and the marked set stays at 1,2.
    EXPECT_EQ(closed.code, 1);
    EXPECT_TRUE(closed.err.contains(QLatin1String("The printer vellora-closed did not accept the job: ")))
        << closed.err.toStdString();
    EXPECT_TRUE(closed.err.contains(QLatin1String("Nothing was marked printed."))) << closed.err.toStdString();
    EXPECT_EQ(printed(), QStringLiteral("1,2"));

    // A name the scheduler does not know fails with a non-zero exit, and draft 3 stays unmarked.
    const Run missing = run({QStringLiteral("--kind"), QStringLiteral("draft"), QStringLiteral("--ids"),
                             QStringLiteral("3"), QStringLiteral("--printer"), QStringLiteral("no-such-printer")});
    EXPECT_NE(missing.code, 0);
    EXPECT_TRUE(missing.err.contains(QLatin1String("there is no printer named 'no-such-printer'")))
        << missing.err.toStdString();
    EXPECT_EQ(printed(), QStringLiteral("1,2"));
}

// Where a printer's margins leave out part of a check's MICR band and clear band.
TEST(MarginFault, NamesThePrinterTheMarginsAndTheEdge)
{
    const QSizeF letter(8.5, 11);
    const PrinterMargins quarter{0.25, 0.25, 0.25, 0.25};
    // A MICR line as the drafts carry it; the fourth case lengthens it on the left with 21 more
    // characters.
    const QString standard = QStringLiteral("A091000019A 1234567C");
    struct Case {
        const char* what;
        PrinterMargins margins;
        QRectF check;
        QString line;
        const char* edge; // "" when the band is covered
    };
    // Each case sets a placement and an expected edge. The top check under 0.25 in margins fits;
    // the same check at 7.5 to 11 in reaches the bottom margin; a 0.4 in right margin cuts the
    // right side; the longer line runs into the left margin; zero margins fit even at the bottom.
    // An empty edge marks the cases that must produce no message.
    const Case cases[] = {
        {"a check at the top", quarter, QRectF(0, 0, 8.5, 3.5), standard, ""},
        {"a check at the bottom", quarter, QRectF(0, 7.5, 8.5, 3.5), standard, "bottom"},
        {"a wide right margin", PrinterMargins{0.25, 0.4, 0.25, 0.25}, QRectF(0, 0, 8.5, 3.5), standard, "right"},
        {"a line to position 64", quarter, QRectF(0, 0, 8.5, 3.5), QString(21, u'1') + standard, "left"},
        {"no margins", PrinterMargins{}, QRectF(0, 7.5, 8.5, 3.5), standard, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One check rectangle and one MICR line per call on a letter page; the result is the
        // message, empty when every band fits.
        const QString fault = marginFault(QStringLiteral("front-desk"), c.margins, letter, {c.check}, {c.line});
        // *c.edge == 0 is the test for the empty edge string.
        if (*c.edge == 0) {
            EXPECT_EQ(fault, QString());
            continue;
        }
        EXPECT_TRUE(fault.startsWith(QLatin1String("The printer front-desk cannot print within ")))
            << fault.toStdString();
        EXPECT_TRUE(fault.contains(QStringLiteral("into the %1 margin").arg(QLatin1String(c.edge))))
            << fault.toStdString();
    }
}

} // namespace
