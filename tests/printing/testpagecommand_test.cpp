/*
 * Runs the print command's test-page and draft kinds against a database seeded with one unprinted
 * draft and one calibration profile, and measures the PDFs they write. Every test builds its
 * arguments through run(), which adds the command word, database, user and PDF path. text() pulls
 * the words out of a PDF with pdftotext. The two measuring helpers rasterise the page, look for
 * inked columns within a horizontal band, and return the rightmost one in inches, so a calibration
 * shift appears as a change in that value.
 */
#include "app/commandline.h"
#include "commandrun.h"
#include "commandtest.h"
#include "common/startupvalues.h"
#include "data/connection.h"
#include "pagescan.h"
#include "printing/calibration.h"
#include "security/userlog.h"
#include "security/usersession.h"
#include "testenv.h"

#include <gtest/gtest.h>
#include <QFile>

using namespace vellora;

namespace {

class TestPageCommand : public test::CommandTest {
protected:
    void SetUp() override
    {
        CommandTest::SetUp();
        // Sets the single and batch check templates to report files under VELLORA_TEMPLATES, which
        // gives the draft kind layouts to render.
        m_db.execute(
            QStringLiteral("UPDATE System SET SingleCheckFile = ?, BatchCheckFile = ?"),
            {QStringLiteral(VELLORA_TEMPLATES "/check50.rpt"), QStringLiteral(VELLORA_TEMPLATES "/register.rpt")});
        // Adds one unprinted standard draft with CheckID 1. Later tests count the rows with
        // Printed <> 0 to show that a run left this draft unmarked.
        m_db.execute(QStringLiteral(
            "INSERT INTO Checks (CheckID, CompanyName, PrintOnCheck, Format, RoutingNumber, AccountNumber, Amount, "
            "CheckNumber, SigReq, Printed) VALUES "
            "(1, 'Hartwell Supply Co', 'Company', 0, '091000019', '1234567', 250.75, 1001, 'Not Required', 0)"));
        // The 0.25 in this profile is the shift that every calibrated expectation below adds to
        // the uncalibrated position.
        CalibrationStore().save({QStringLiteral("Shop laser"), 0.25, 0, 100, 100});
    }
    // The command word goes first, and the database, the admin user and the PDF path go after the
    // caller's options, so each test only names the kind and its flags.
    int run(QStringList args, const QString& out, QString* output = nullptr)
    {
        args.prepend(QStringLiteral("print"));
        args << QStringLiteral("--db") << m_path << QStringLiteral("--user") << QStringLiteral("admin")
             << QStringLiteral("--pdf") << m_env.file(out);
        return test::runCommand(addPrintingCommands, args, output);
    }
    QString text(const QString& pdf)
    {
        QProcess p;
        // The "-" argument makes pdftotext write to standard output. NFKC folding and simplified()
        // merge ligatures and line breaks, so contains() can match a phrase that is split across
        // lines.
        p.start(QStringLiteral("pdftotext"), {m_env.file(pdf), QStringLiteral("-")});
        p.waitForFinished();
        return QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC).simplified();
    }
    // The draft's rightmost MICR ink, in inches from the page's left edge.
    double micrRightEdge(const QString& pdf)
    {
        const QImage page = test::rasterise(m_env.file(pdf), 600, 4);
        // At 600 dpi the band covers rows 1800 to 2100, which is 3 to 3.5 in from the top. The end
        // of the last run is the rightmost inked column.
        const QList<test::InkRun> runs = test::inkedColumns(page, 0, page.width(), 600 * 3, 600 * 7 / 2);
        return runs.isEmpty() ? 0 : runs.last().end() / 600.0;
    }
    // The test page's mark of position 1's right boundary: the rightmost ink under the MICR band.
    // checkBottom: the check's bottom edge, in hundredths of an inch from the page's top.
    double positionOneMark(const QString& pdf, int checkBottom = 350)
    {
        constexpr int dpi = 300; // the whole page, within the image reader's memory limit
        const QImage page = test::rasterise(m_env.file(pdf), dpi);
        // With the default 350, the band runs from 3.35 to 3.47 in, which is rows 1005 to 1041 at
        // 300 dpi. A band with no ink returns 0, and FollowsTheStockLayout relies on that.
        const QList<test::InkRun> runs =
            test::inkedColumns(page, 0, page.width(), dpi * (checkBottom - 15) / 100, dpi * (checkBottom - 3) / 100);
        return runs.isEmpty() ? 0 : runs.last().centre() / double(dpi);
    }
};

TEST_F(TestPageCommand, PrintsTheTestPageWithOrWithoutAProfile)
{
    QString out;
    ASSERT_EQ(run({QStringLiteral("--kind"), QStringLiteral("test-page")}, QStringLiteral("plain.pdf"), &out), 0);
    EXPECT_EQ(out, QStringLiteral("MICR test page printed to ") + m_env.file(QStringLiteral("plain.pdf")) + u'\n');
    EXPECT_TRUE(text(QStringLiteral("plain.pdf")).contains(QLatin1String("Printed without a calibration profile")));
    // Position 1's right boundary mark, 5/16 in from the edge; the profile moves it 1/4 in right.
    EXPECT_NEAR(positionOneMark(QStringLiteral("plain.pdf")), 8.5 - 5.0 / 16.0, 0.005);

    // The lower-case name still selects the profile saved as "Shop laser", as the text check on
    // this PDF shows.
    ASSERT_EQ(run({QStringLiteral("--kind"), QStringLiteral("test-page"), QStringLiteral("--profile"),
                   QStringLiteral("shop laser")},
                  QStringLiteral("calibrated.pdf")),
              0);
    EXPECT_TRUE(text(QStringLiteral("calibrated.pdf")).contains(QLatin1String("profile \"Shop laser\"")));
    // 8.1875 + 0.25 = 8.4375 in, and the 0.005 in tolerance is about 1.5 pixels at 300 dpi.
    EXPECT_NEAR(positionOneMark(QStringLiteral("calibrated.pdf")), 8.5 - 5.0 / 16.0 + 0.25, 0.005);
    // The test page marks nothing.
    EXPECT_EQ(m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM Checks WHERE Printed <> 0")).toInt(), 0);
}

// The gauge is printed where the drafts' check is on the chosen stock.
TEST_F(TestPageCommand, FollowsTheStockLayout)
{
    ASSERT_EQ(run({QStringLiteral("--kind"), QStringLiteral("test-page"), QStringLiteral("--layout"),
                   QStringLiteral("bottom")},
                  QStringLiteral("bottom.pdf")),
              0);
    // With the check at the bottom of the stock, its bottom edge is the page's 11 in edge, so the
    // band moves to 10.85 to 10.97 in.
    EXPECT_NEAR(positionOneMark(QStringLiteral("bottom.pdf"), 1100), 8.5 - 5.0 / 16.0, 0.005);
    // The default band near the top finds no ink, so the gauge is not printed at the top as well.
    EXPECT_EQ(positionOneMark(QStringLiteral("bottom.pdf")), 0);
}

TEST_F(TestPageCommand, DraftsTakeTheProfileToo)
{
    ASSERT_EQ(run({QStringLiteral("--kind"), QStringLiteral("draft")}, QStringLiteral("plain.pdf")), 0);
    // The same draft once more, on purpose.
    ASSERT_EQ(run({QStringLiteral("--kind"), QStringLiteral("draft"), QStringLiteral("--ids"), QStringLiteral("1"),
                   QStringLiteral("--profile"), QStringLiteral("Shop laser"), QStringLiteral("--reprint")},
                  QStringLiteral("calibrated.pdf")),
              0);
    // Position 24 sits twenty-three 1/8 in character steps left of position 1: 8.1875 − 2.875 =
    // 5.3125 in.
    const double plain = micrRightEdge(QStringLiteral("plain.pdf"));
    EXPECT_NEAR(plain, 8.5 - 5.0 / 16.0 - 23 * 0.125, 0.005); // the on-us symbol at position 24
    EXPECT_NEAR(micrRightEdge(QStringLiteral("calibrated.pdf")), plain + 0.25, 0.005);
}

TEST_F(TestPageCommand, RefusesAnUnknownProfileWrongOptionsAndAMissingRight)
{
    QString out;
    // An unknown profile ends both the test-page kind and the draft kind with exit code 1.
    EXPECT_EQ(run({QStringLiteral("--kind"), QStringLiteral("test-page"), QStringLiteral("--profile"),
                   QStringLiteral("Nowhere")},
                  QStringLiteral("a.pdf")),
              1);
    EXPECT_EQ(
        run({QStringLiteral("--kind"), QStringLiteral("draft"), QStringLiteral("--profile"), QStringLiteral("Nowhere")},
            QStringLiteral("a.pdf")),
        1);
    // --unprinted is not an option of the test page, so the run exits with code 2, the usage code.
    EXPECT_EQ(run({QStringLiteral("--kind"), QStringLiteral("test-page"), QStringLiteral("--unprinted")},
                  QStringLiteral("a.pdf")),
              2);
    // None of the refused runs wrote the PDF or marked the draft.
    EXPECT_FALSE(QFile::exists(m_env.file(QStringLiteral("a.pdf"))));
    EXPECT_EQ(m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM Checks WHERE Printed <> 0")).toInt(), 0);

    // With PrintBlank cleared for every user, admin loses the right the test page needs, so the
    // run fails and writes no file.
    m_db.execute(QStringLiteral("UPDATE Users SET PrintBlank = 0"));
    EXPECT_NE(run({QStringLiteral("--kind"), QStringLiteral("test-page")}, QStringLiteral("b.pdf")), 0);
    EXPECT_FALSE(QFile::exists(m_env.file(QStringLiteral("b.pdf"))));
}

} // namespace
