#include "pagescan.h"
#include "printing/micrtestpage.h"
#include "printing/printjob.h"

#include <gtest/gtest.h>
#include <QPdfWriter>
#include <QTemporaryDir>

using namespace vellora;
using test::InkRun;

namespace {

using test::kDpi;

constexpr double kTolerance = 0.005 * kDpi; // what the gauge must meet, in pixels
constexpr int kSymbolGap = 18;              // 0.03 in: within one MICR character, never between two

QString testPageText(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    p.waitForFinished();
    // The text comes back with the font's ligatures ("ﬁ") spelled out.
    return QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC).simplified();
}

QString renderTestPage(const QTemporaryDir& dir, const std::optional<CalibrationProfile>& profile = std::nullopt)
{
    const QString pdf = dir.filePath(QStringLiteral("testpage.pdf"));
    PdfTarget target(pdf, profile);
    const MicrTestPage page(target.calibration());
    target.print([&](QPagedPaintDevice& device) { return page.render(device); });
    return pdf;
}

int px(double inches)
{
    return static_cast<int>(std::lround(inches * kDpi));
}

TEST(MicrTestPage, DrawsTheGaugeToScale)
{
    QTemporaryDir dir;
    const QString pdf = renderTestPage(dir);
    const QImage page = test::rasterise(pdf, kDpi, 4);
    ASSERT_EQ(page.width(), 8.5 * kDpi);
    const double right = 8.5 * kDpi;
    const double bottom = 3.5 * kDpi;

    // The position marks, between the clear band's top and the MICR band's: 66 boundaries from position 1's
    // right (5/16 in from the edge) to position 65's left, 1/8 in apart.
    {
        SCOPED_TRACE("position marks");
        const int row = px(3.5 - 0.53);
        const QList<InkRun> marks = test::inkedColumns(page, 0, page.width(), row, row + 1);
        ASSERT_EQ(marks.size(), 66);
        for (int k = 0; k <= 65; ++k)
            EXPECT_NEAR(marks.at(65 - k).centre(), right - (5.0 / 16.0 + k * 0.125) * kDpi, kTolerance) << k;
        // Only position 1's right and position 43's left boundaries run on through the MICR band.
        const int lowRow = px(3.5 - 0.1);
        const QList<InkRun> long_ = test::inkedColumns(page, px(2.6), page.width(), lowRow, lowRow + 1);
        ASSERT_EQ(long_.size(), 2);
        EXPECT_NEAR(long_.at(0).centre(), right - MicrTestPage::positionLeft(43) * kDpi, kTolerance);
        EXPECT_NEAR(long_.at(1).centre(), right - MicrTestPage::positionRight(1) * kDpi, kTolerance);
    }

    // The bands: down an empty cell (position 44), the clear band's top, the MICR band's top and bottom and
    // the check's bottom edge.
    {
        SCOPED_TRACE("bands");
        const int column = px(8.5 - MicrTestPage::positionRight(44) - 0.0625);
        const QList<InkRun> lines = test::inkedRows(page, px(3.5 - 0.66), px(3.5 + 0.05), column, column + 1);
        ASSERT_EQ(lines.size(), 4);
        const double expected[] = {5.0 / 8.0, 7.0 / 16.0, 3.0 / 16.0, 0};
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(lines.at(i).centre(), bottom - expected[i] * kDpi, kTolerance) << i;
    }

    // The pitch string (right of its label): 33 characters, each ending at its cell's right boundary, the first and
    // last "1" 4.00 in apart; its marks below it stand under those two edges.
    {
        SCOPED_TRACE("pitch string");
        const double glyphBottom = 3.5 - MicrTestPage::kPitchLineBottom - 0.25;
        const QList<InkRun> glyphs =
            test::inkedColumns(page, px(2.45), page.width(), px(glyphBottom - 0.117) + 2, px(glyphBottom) - 2);
        ASSERT_EQ(glyphs.size(), 33);
        for (int i = 0; i < 33; ++i)
            EXPECT_NEAR(glyphs.at(i).end(), right - MicrTestPage::positionRight(46 - i) * kDpi, kTolerance) << i;
        EXPECT_NEAR(glyphs.last().end() - glyphs.first().end(), 4.0 * kDpi, kTolerance);
        const int markRow = px(glyphBottom + 0.05);
        const QList<InkRun> marks = test::inkedColumns(page, 0, page.width(), markRow, markRow + 1);
        ASSERT_EQ(marks.size(), 2);
        EXPECT_NEAR(marks.at(0).centre(), glyphs.first().end(), kTolerance);
        EXPECT_NEAR(marks.at(1).centre(), glyphs.last().end(), kTolerance);
    }

    // The sample standard line sits in positions 43 to 24 with its characters standing on the 1/4 in line.
    {
        SCOPED_TRACE("sample line");
        const QList<InkRun> glyphs = test::joined(test::inkedColumns(page, px(8.5 - MicrTestPage::positionLeft(43)) + 8,
                                                                     px(8.5 - MicrTestPage::positionRight(1)) - 8,
                                                                     px(3.5 - 0.4375) + 4, px(3.5 - 0.1875) - 4),
                                                  kSymbolGap);
        const QString line = MicrTestPage::sampleLine();
        const QList<int> positions = ReportRenderer::micrPositions(line);
        QList<int> expected;
        for (qsizetype i = 0; i < line.size(); ++i)
            if (!line.at(i).isSpace())
                expected << positions.at(i);
        ASSERT_EQ(glyphs.size(), expected.size());
        for (qsizetype i = 0; i < glyphs.size(); ++i)
            EXPECT_NEAR(glyphs.at(i).end(), right - MicrTestPage::positionRight(expected.at(i)) * kDpi, kTolerance);
        const QList<InkRun> rows =
            test::inkedRows(page, px(3.5 - 0.4375) + 4, px(3.5 - 0.1875) - 4, glyphs.first().from, glyphs.last().to);
        ASSERT_FALSE(rows.isEmpty());
        EXPECT_NEAR(rows.last().end(), bottom - 0.25 * kDpi, kTolerance);
    }

    // How to read it, in words.
    const QString text = testPageText(pdf);
    for (const char* words : {"MICR Test Page", "Printed without a calibration profile",
                              "to the right edge of its last \"1\" must be 4.00 in, within 0.01 in either way",
                              "to the left boundary of position 43 (the long mark) must be 5.6875 in",
                              "Position 1 begins 5/16 in", "3/16 to 7/16 in above it", "the bottom 5/8 in"})
        EXPECT_TRUE(text.contains(QLatin1String(words))) << words << " missing in\n" << text.toStdString();
}

// A draft on the shipped check template: where its MICR characters and its top line land.
struct DraftMarks {
    QList<InkRun> micr; // the MICR characters, left to right
    InkRun micrRows;    // the MICR line's top and bottom rows
    int firstInkRow = 0;
};

DraftMarks renderDraft(const QTemporaryDir& dir, const std::optional<CalibrationProfile>& profile)
{
    const QVariantMap row{{QStringLiteral("CheckName"), QStringLiteral("Hartwell Supply Co")},
                          {QStringLiteral("Payee"), QStringLiteral("Lakeside Utilities")},
                          {QStringLiteral("Address2"), QStringLiteral("SKIP")},
                          {QStringLiteral("CheckNumber"), QStringLiteral("0042")},
                          {QStringLiteral("SigReq"), QStringLiteral("Required")},
                          {QStringLiteral("MICR"), QStringLiteral("A091000019A 1234567C")}};
    RenderOptions options;
    options.calibration = profile;
    ReportRenderer renderer(ReportTemplate::load(QStringLiteral(VELLORA_TEMPLATES "/check50.rpt")), options);
    const QString pdf = dir.filePath(profile ? QStringLiteral("calibrated.pdf") : QStringLiteral("plain.pdf"));
    {
        QPdfWriter writer(pdf);
        writer.setResolution(kDpi);
        ListRows rows({row});
        renderer.render(writer, rows);
    }
    const QImage page = test::rasterise(pdf, kDpi, 4);
    DraftMarks marks;
    // The MICR line is alone in the clear band, which even a moved page keeps between 2.7 and 3.6 in.
    const int y0 = px(2.95);
    const int y1 = px(3.6);
    marks.micr = test::joined(test::inkedColumns(page, 0, page.width(), y0, y1), kSymbolGap);
    const QList<InkRun> rows = test::inkedRows(page, y0, y1, 0, page.width());
    if (!rows.isEmpty())
        marks.micrRows = {rows.first().from, rows.last().to};
    const QList<InkRun> all = test::inkedRows(page, 0, y0, 0, page.width());
    marks.firstInkRow = all.isEmpty() ? -1 : all.first().from;
    return marks;
}

TEST(CalibrationProfile, MovesAndStretchesARenderedDraftByExactlyItsFigures)
{
    QTemporaryDir dir;
    const DraftMarks plain = renderDraft(dir, std::nullopt);
    CalibrationProfile profile{QStringLiteral("Office laser"), -0.2, 0.1, 102, 98};
    const DraftMarks moved = renderDraft(dir, profile);

    // Without a profile the line is exact: the transit symbol's cell ends at position 43's right boundary.
    ASSERT_EQ(plain.micr.size(), 19);
    EXPECT_NEAR(plain.micr.first().end(), (8.5 - MicrTestPage::positionRight(43)) * kDpi, kTolerance);
    EXPECT_NEAR(plain.micrRows.end(), (3.5 - 0.25) * kDpi, kTolerance);

    // With it, every point x goes to x * 1.02 - 0.2 in and every y to y * 0.98 + 0.1 in.
    ASSERT_EQ(moved.micr.size(), plain.micr.size());
    const auto x = [&](double p) { return p * 1.02 - 0.2 * kDpi; };
    const auto y = [&](double p) { return p * 0.98 + 0.1 * kDpi; };
    for (qsizetype i = 0; i < plain.micr.size(); ++i) {
        EXPECT_NEAR(moved.micr.at(i).from, x(plain.micr.at(i).from), kTolerance) << i;
        EXPECT_NEAR(moved.micr.at(i).end(), x(plain.micr.at(i).end()), kTolerance) << i;
    }
    // A character cell stretched with the page: 1/8 in becomes 0.1275 in.
    EXPECT_NEAR(moved.micr.last().end() - moved.micr.first().end(),
                1.02 * (plain.micr.last().end() - plain.micr.first().end()), kTolerance);
    EXPECT_NEAR(moved.micrRows.from, y(plain.micrRows.from), kTolerance);
    EXPECT_NEAR(moved.micrRows.end(), y(plain.micrRows.end()), kTolerance);
    ASSERT_GT(plain.firstInkRow, 0);
    EXPECT_NEAR(moved.firstInkRow, y(plain.firstInkRow), kTolerance);
}

TEST(MicrTestPage, NamesTheProfileItIsPrintedWith)
{
    QTemporaryDir dir;
    const QString pdf =
        renderTestPage(dir, CalibrationProfile{QStringLiteral("Back office"), 0.015, -0.02, 100.5, 99.95});
    EXPECT_TRUE(testPageText(pdf).contains(
        QLatin1String("Printed with the calibration profile \"Back office\": offsets 0.015 in across, -0.020 in down; "
                      "scales 100.50 % across, 99.95 % down.")));
}

struct CalibrationCase {
    const char* name;
    double pitch;      // measured
    double position43; // measured
    double scaleX;     // expected
    double offsetX;
};

class CalibrationArithmetic : public testing::TestWithParam<CalibrationCase> {};

TEST_P(CalibrationArithmetic, UndoesWhatThePrinterDid)
{
    const CalibrationCase& c = GetParam();
    const CalibrationResult result = calibrationFrom({c.pitch, c.position43}, 8.5);
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_NEAR(result.scaleX, c.scaleX, 1e-9);
    EXPECT_NEAR(result.offsetX, c.offsetX, 1e-9);

    // Printed through the same printer, the corrected page measures right within the profile's steps.
    const double a = c.pitch / 4.0;
    const double x43 = 8.5 - 5.6875;
    const double b = (8.5 - c.position43) - a * x43;
    const auto printer = [&](double x) { return a * (result.scaleX / 100.0 * x + result.offsetX) + b; };
    EXPECT_NEAR(8.5 - printer(x43), 5.6875, 0.004);
    EXPECT_NEAR(printer(x43 + 4.0) - printer(x43), 4.0, 0.003);
}

INSTANTIATE_TEST_SUITE_P(Measurements, CalibrationArithmetic,
                         testing::Values(CalibrationCase{"Exact", 4.0, 5.6875, 100, 0},
                                         // Shifted right by 0.05 in: position 43 is nearer the right edge.
                                         CalibrationCase{"ShiftedRight", 4.0, 5.6375, 100, -0.05},
                                         CalibrationCase{"ShiftedLeft", 4.0, 5.7875, 100, 0.1},
                                         // Stretched by 1 % from the page's left edge: 99.01 % rounds to 99.00 %.
                                         CalibrationCase{"Stretched", 4.04, 5.659375, 99.0, 0},
                                         // Shrunk by 0.5 % and moved 0.03 in right.
                                         CalibrationCase{"ShrunkAndShifted", 3.98, 5.6715625, 100.5, -0.03},
                                         CalibrationCase{"NearTheLimit", 4.19, 5.6875, 95.45, 0.13}),
                         [](const testing::TestParamInfo<CalibrationCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(CalibrationArithmetic, RefusesMeasurementsFarFromTheFigures)
{
    const struct {
        double pitch;
        double position43;
        const char* message;
    } cases[] = {
        {4.5, 5.6875, "The pitch string should measure close to 4.00 in (between 3.80 and 4.20 in)"},
        {0, 5.6875, "The pitch string"},
        {std::nan(""), 5.6875, "The pitch string"},
        {4.0, 4.0, "Position 43 should lie close to 5.6875 in"},
        {4.0, std::nan(""), "Position 43"},
    };
    for (const auto& c : cases) {
        const CalibrationResult result = calibrationFrom({c.pitch, c.position43}, 8.5);
        EXPECT_FALSE(result.ok());
        EXPECT_TRUE(result.error.startsWith(QLatin1String(c.message))) << result.error.toStdString();
    }
}

TEST(CalibrationStore, KeepsProfilesAndThePrintersChoices)
{
    QTemporaryDir dir;
    CalibrationStore store(dir.path());
    EXPECT_TRUE(store.profiles().isEmpty());
    store.save({QStringLiteral("  Office laser "), 0.1234, -0.0026, 100.12, 99.97});
    store.save({QStringLiteral("Back office"), 0, 0.25, 101, 100});

    const CalibrationStore reread(dir.path()); // a new store reads the file again
    const QList<CalibrationProfile> profiles = reread.profiles();
    ASSERT_EQ(profiles.size(), 2);
    EXPECT_EQ(profiles.at(0), (CalibrationProfile{QStringLiteral("Back office"), 0, 0.25, 101, 100}));
    // Kept to 0.005 in and 0.05 %, the name trimmed.
    EXPECT_EQ(profiles.at(1).name, QStringLiteral("Office laser"));
    EXPECT_DOUBLE_EQ(profiles.at(1).offsetX, 0.125);
    EXPECT_DOUBLE_EQ(profiles.at(1).offsetY, -0.005);
    EXPECT_DOUBLE_EQ(profiles.at(1).scaleX, 100.1);
    EXPECT_DOUBLE_EQ(profiles.at(1).scaleY, 99.95);

    // The same name in other letters replaces the profile; remove takes it away.
    store.save({QStringLiteral("OFFICE LASER"), 0.01, 0, 100, 100});
    ASSERT_EQ(store.profiles().size(), 2);
    EXPECT_EQ(store.find(QStringLiteral("office laser"))->offsetX, 0.01);
    EXPECT_FALSE(store.find(QStringLiteral("Nowhere")).has_value());
    EXPECT_FALSE(store.find(QString()).has_value());

    // A printer's choice, whatever its name holds.
    const QString printer = QStringLiteral("HP/LaserJet = [2nd floor]; \"east\"");
    EXPECT_EQ(store.profileForPrinter(printer), QString());
    store.setProfileForPrinter(printer, QStringLiteral("Back office"));
    store.setProfileForPrinter(QStringLiteral("Other"), QStringLiteral("OFFICE LASER"));
    EXPECT_EQ(reread.profileForPrinter(printer), QStringLiteral("Back office"));
    EXPECT_EQ(reread.forPrinter(QStringLiteral("Other"))->name, QStringLiteral("OFFICE LASER"));
    store.setProfileForPrinter(printer, QString());
    EXPECT_FALSE(reread.forPrinter(printer).has_value());
    store.remove(QStringLiteral("office laser"));
    EXPECT_FALSE(reread.forPrinter(QStringLiteral("Other")).has_value()); // its profile is gone

    // Profiles it cannot keep.
    const CalibrationProfile bad[] = {
        {QStringLiteral("  "), 0, 0, 100, 100},        {QString(41, u'x'), 0, 0, 100, 100},
        {QStringLiteral("tab\there"), 0, 0, 100, 100}, {QStringLiteral("far"), 1.01, 0, 100, 100},
        {QStringLiteral("tall"), 0, 0, 100, 110.1},    {QStringLiteral("nan"), std::nan(""), 0, 100, 100},
    };
    for (const CalibrationProfile& p : bad)
        EXPECT_THROW(store.save(p), std::invalid_argument) << p.name.toStdString();
    EXPECT_EQ(store.profiles().size(), 1);
}

} // namespace

// The gauge goes where the drafts' check goes: on the chosen stock, moved by the machine's margins, and on
// the usual stock when the template cannot be read.
TEST(MicrTestPage, SitsWhereTheDraftsCheckSits)
{
    PrintSettings settings;
    settings.checkReportPath = QStringLiteral(VELLORA_TEMPLATES "/check50.rpt");
    settings.stockLayout = StockLayout::Bottom;
    settings.marginLeft = 1440 / 4;
    settings.marginTop = -1440 / 8;
    const QRectF area = MicrTestPage::checkAreaFor(settings);
    EXPECT_NEAR(area.left(), 0.25, 1e-9);
    EXPECT_NEAR(area.bottom(), 11.0 - 0.125, 1e-9);
    EXPECT_NEAR(area.width(), 8.5, 1e-9);

    settings.checkReportPath = QStringLiteral("missing.rpt");
    EXPECT_EQ(MicrTestPage::checkAreaFor(settings), QRectF(0.25, -0.125, 8.5, 3.5));
}
