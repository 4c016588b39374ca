/*
 * Tests the placement of checks on stock: applyStockLayout moves the checks of the shipped draft
 * template, checkAreasOnPage reports where they land, and the rendered page is measured so that
 * each MICR line sits in the cells counted from its own check's edges. Other tests check where the
 * detail stub goes or when it is dropped, the names of the layouts, and which layouts fit a page.
 * They also cover the clear band at the bottom of a check: which items clearBandItems reports, and
 * how warnAboutClearBandOnce warns only once for each template as it is on disk, using shared
 * state that resetClearBandWarnings clears. The last test covers the external processing code that
 * withExternalProcessingCode adds at position 44.
 */
#include "micrmeasure.h"
#include "pagescan.h"
#include "printing/clearband.h"
#include "printing/processingcode.h"
#include "printing/reportrenderer.h"
#include "printing/stocklayout.h"
#include "testenv.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QPdfWriter>
#include <QTemporaryDir>

using namespace vellora;

namespace {

using test::kDpi;
using test::templatePath;

// The MICR text used on every check in these tests. Its 20 characters are expected at positions 43
// down to 24.
const QString kLine = QStringLiteral("A091000019A 1234567C");

// Returns the first detail item with the given name, or nullptr if there is none. The pointer
// points into report.detail.items, so it stays valid only while that list is left unchanged.
const ReportItem* itemNamed(const ReportTemplate& report, const QString& name)
{
    for (const ReportItem& item : report.detail.items)
        if (item.name == name)
            return &item;
    return nullptr;
}

// A check row with the fields the face prints. DataSect -1 asks for the detail stub, which the
// layouts may still place elsewhere or leave out.
QVariantMap faceRow()
{
    return {{QStringLiteral("CheckName"), QStringLiteral("Hartwell Supply Co")},
            {QStringLiteral("Address"), QStringLiteral("410 Mill Street")},
            {QStringLiteral("Address2"), QStringLiteral("SKIP")},
            {QStringLiteral("City"), QStringLiteral("Duluth")},
            {QStringLiteral("Payee"), QStringLiteral("Lakeside Utilities")},
            {QStringLiteral("Amount"), 1234.5},
            {QStringLiteral("Memo"), QStringLiteral("March service")},
            {QStringLiteral("Notes"), QStringLiteral("Account 7781")},
            {QStringLiteral("CheckNumber"), QStringLiteral("0042")},
            {QStringLiteral("BankName"), QStringLiteral("First Harbor Bank")},
            {QStringLiteral("numamnt"), QStringLiteral("One Thousand Two Hundred Thirty Four Dollars and 50 Cents")},
            {QStringLiteral("MICR"), kLine},
            {QStringLiteral("SigReq"), QStringLiteral("Required")},
            {QStringLiteral("DataSect"), -1}};
}

// A stock layout with the check rectangles it must produce, in inches, listed from the top of the
// page down.
struct LayoutCase {
    const char* name;
    StockLayout layout;
    QList<QRectF> checks; // on the page, inches
    double bands = 0;     // the height of a page header and of a page footer the template has
};

// Value-parameterised fixture for the stock layouts; the cases come from the list below.
class StockLayoutPlacement : public testing::TestWithParam<LayoutCase> {};

// The shipped draft template on each stock: every check's MICR line in the cells measured from that
// check's own right and bottom edges, the face moved with it, nothing else in any clear band.
TEST_P(StockLayoutPlacement, EveryChecksMicrLineSitsInItsStandardCells)
{
    const LayoutCase& c = GetParam();
    ReportTemplate report = ReportTemplate::load(templatePath("check50.rpt"));
    // The stock is cut where it is cut: bands above and below the rows move no check.
    report.pageHeader.height = c.bands;
    report.pageFooter.height = c.bands;
    // The header and footer heights are set before the layout is applied, so the layout sees them.
    // The expected rectangles are the same with and without bands.
    applyStockLayout(report, c.layout);
    // The rectangles are checked against the layout before any rendering, so a failure here points
    // to the layout and not to the renderer.
    const QList<QRectF> areas = checkAreasOnPage(report);
    ASSERT_EQ(areas.size(), c.checks.size());
    for (qsizetype i = 0; i < areas.size(); ++i) {
        EXPECT_NEAR(areas[i].top(), c.checks[i].top(), 1e-9);
        EXPECT_NEAR(areas[i].height(), c.checks[i].height(), 1e-9);
        // Exact equality is used because the checks always span the full width from 0 to 8.5 in.
        EXPECT_EQ(areas[i].left(), 0);
        EXPECT_EQ(areas[i].width(), 8.5);
    }
    // The layout must not move any printed item into a check's bottom 5/8 in.
    EXPECT_EQ(clearBandItems(report), QStringList());

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("layout.pdf"));
    RenderResult result;
    {
        ReportRenderer renderer(report, {});
        QPdfWriter writer(pdf);
        writer.setResolution(kDpi);
        // One row per check, so all the checks should fit on a single page.
        ListRows rows(QList<QVariantMap>(c.checks.size(), faceRow()));
        result = renderer.render(writer, rows);
    }
    EXPECT_EQ(result.pages, 1);
    // The full page is rasterised, with no height limit, because checks may be placed anywhere
    // down the 11 in.
    const QImage page = test::rasterisePdf(pdf, kDpi);
    ASSERT_EQ(page.height(), 11 * kDpi);

    // 43 down to 24, which is the same run the Standard MICR case expects for a 20-character line.
    QList<int> positions;
    for (int p = 43; p >= 24; --p)
        positions << p;
    for (const QRectF& check : c.checks) {
        SCOPED_TRACE(QStringLiteral("check at %1 in").arg(check.top()).toStdString());
        test::expectMicrInCells(page, check, kDpi, kLine, positions);
        // The payer's name went with its check: ink in its box 0.2 in below the check's top.
        const QRect payer(int(0.4 * kDpi), int((check.top() + 0.2) * kDpi), int(2.0 * kDpi), int(0.22 * kDpi));
        // The box covers x 0.4 to 2.4 in and runs 0.22 in down from 0.2 in below the check's top.
        // One pixel with a grey value below 128 is enough, and the loops stop at the first one.
        bool inked = false;
        for (int y = payer.top(); y <= payer.bottom() && !inked; ++y)
            for (int x = payer.left(); x <= payer.right() && !inked; ++x)
                inked = qGray(page.pixel(x, y)) < 128;
        EXPECT_TRUE(inked) << "no payer name on the check";
    }
}

// Bottom starts at 7.5 in, which is 11 − 3.5. ThreePerPage divides the 11 in page into three equal
// checks of 11/3 in. A bands value of 0.5 adds a header and a footer without changing any expected
// rectangle.
INSTANTIATE_TEST_SUITE_P(
    Stock, StockLayoutPlacement,
    testing::Values(LayoutCase{"Top", StockLayout::Top, {QRectF(0, 0, 8.5, 3.5)}},
                    LayoutCase{"Middle", StockLayout::Middle, {QRectF(0, 3.5, 8.5, 3.5)}},
                    LayoutCase{"Bottom", StockLayout::Bottom, {QRectF(0, 7.5, 8.5, 3.5)}},
                    LayoutCase{"ThreePerPage",
                               StockLayout::ThreePerPage,
                               {QRectF(0, 0, 8.5, 11.0 / 3), QRectF(0, 11.0 / 3, 8.5, 11.0 / 3),
                                QRectF(0, 22.0 / 3, 8.5, 11.0 / 3)}},
                    LayoutCase{"TopUnderAPageHeader", StockLayout::Top, {QRectF(0, 0, 8.5, 3.5)}, 0.5},
                    LayoutCase{"MiddleWithBands", StockLayout::Middle, {QRectF(0, 3.5, 8.5, 3.5)}, 0.5},
                    LayoutCase{"BottomAboveAPageFooter", StockLayout::Bottom, {QRectF(0, 7.5, 8.5, 3.5)}, 0.5},
                    LayoutCase{"ThreePerPageWithBands",
                               StockLayout::ThreePerPage,
                               {QRectF(0, 0, 8.5, 11.0 / 3), QRectF(0, 11.0 / 3, 8.5, 11.0 / 3),
                                QRectF(0, 22.0 / 3, 8.5, 11.0 / 3)},
                               0.5}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

// Checks where the detail stub's title and notes go for each layout, or that they are removed,
// along with the rowsPerPage that each layout sets.
TEST(StockLayout, TheDetailStubGoesWhereThereIsRoomOrIsLeftOut)
{
    struct Case {
        StockLayout layout;
        double titleTop; // the stub's title; < 0: left out
        double notesBottom;
    };
    // The stub is 4.88 in tall and starts 0.4 in past the check. For Top, it runs from 3.5 + 0.4 =
    // 3.9 to 8.78. For Middle, it starts at 7.0 + 0.4 = 7.4 and would end at 12.28, so it is cut
    // to 11.0. For Bottom, it runs from 0.4 to 5.28.
    const Case cases[] = {
        {StockLayout::AsDesigned, 3.9, 8.78}, {StockLayout::Top, 3.9, 8.78},
        {StockLayout::Middle, 7.4, 11.0}, // below the check, the notes cut at the page's end
        {StockLayout::Bottom, 0.4, 5.28}, // above it
        {StockLayout::ThreePerPage, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(stockLayoutName(c.layout).toStdString());
        ReportTemplate report = ReportTemplate::load(templatePath("check50.rpt"));
        // Each case loads a fresh template, because applyStockLayout changes the report it is
        // given.
        applyStockLayout(report, c.layout);
        const ReportItem* title = itemNamed(report, QStringLiteral("detail title"));
        const ReportItem* notes = itemNamed(report, QStringLiteral("detail notes"));
        // A negative titleTop marks the case where both stub items are removed and three checks
        // share the page.
        if (c.titleTop < 0) {
            EXPECT_EQ(title, nullptr);
            EXPECT_EQ(notes, nullptr);
            EXPECT_EQ(report.rowsPerPage, 3);
            continue;
        }
        ASSERT_NE(title, nullptr);
        ASSERT_NE(notes, nullptr);
        // The expected values come from the stub's own rectangles, not from the check areas.
        EXPECT_NEAR(title->rect.top(), c.titleTop, 1e-9);
        EXPECT_NEAR(notes->rect.bottom(), c.notesBottom, 1e-9);
        EXPECT_EQ(report.rowsPerPage, 1);
    }
}

// Checks that layout names round-trip, that parsing ignores surrounding spaces and case, and that
// a layout is refused when its checks do not fit the page.
TEST(StockLayout, NamesAndLayoutsThatDoNotFitThePage)
{
    // The empty name round-trips too, and the shown mapping makes it AsDesigned. value() throws if
    // any of these names fails to parse.
    for (const char* name : {"", "top", "middle", "bottom", "three"})
        EXPECT_EQ(stockLayoutName(stockLayoutFromName(QLatin1String(name)).value()), QLatin1String(name));
    EXPECT_EQ(stockLayoutFromName(QStringLiteral(" Three ")), StockLayout::ThreePerPage);
    // An unknown name gives an empty optional, not an exception.
    EXPECT_FALSE(stockLayoutFromName(QStringLiteral("four")).has_value());

    // A check of 3 1/2 in on a page of 5 in: one at the top or the bottom fits, a middle one or three do not.
    const QByteArray small = R"({"page": {"width": 8.5, "height": 5}, "check": {"width": 8.5, "height": 3.5},
        "detail": {"height": 5, "items": [{"micr": "MICR"}]}})";
    // Each layout gets a freshly parsed template, so one layout's changes do not carry over to the
    // next.
    for (const StockLayout fits : {StockLayout::Top, StockLayout::Bottom}) {
        ReportTemplate report = ReportTemplate::parse(small, QStringLiteral("small.rpt"), QStringLiteral("."));
        EXPECT_NO_THROW(applyStockLayout(report, fits));
    }
    // A layout that does not fit throws TemplateError rather than clipping the checks.
    for (const StockLayout tooBig : {StockLayout::Middle, StockLayout::ThreePerPage}) {
        ReportTemplate report = ReportTemplate::parse(small, QStringLiteral("small.rpt"), QStringLiteral("."));
        EXPECT_THROW(applyStockLayout(report, tooBig), TemplateError);
    }
}

// The band is the bottom 0.625 in of a 3.5 in check, from 2.875 to 3.5 in. Items are named by
// "name" when they have one and by their 1-based number otherwise, and the MICR item is never
// reported.
TEST(ClearBand, NamesEveryItemButTheMicrLineInTheBottomFiveEighths)
{
    struct Case {
        const char* json;
        QStringList expected;
    };
    // In the first case, the memo starts at 3.0 and the unnamed box, which is item 3 with the MICR
    // item counted as 1, starts at 3.2. Both are inside the band.
    const Case cases[] = {
        {R"({"check": {"width": 8.5, "height": 3.5}, "detail": {"height": 11, "items": [{"micr": "MICR"},
            {"name": "memo", "text": "{Memo}", "x": 0.5, "y": 3.0, "width": 3},
            {"box": [6, 3.2, 1, 0.2]}]}})",
         {QStringLiteral("detail item \"memo\""), QStringLiteral("detail item 3")}},
        // Ending right at the band's top edge is outside it.
        {R"({"check": {"width": 8.5, "height": 3.5}, "detail": {"height": 11, "items": [
            {"text": "x", "x": 0.5, "y": 2.625, "width": 3, "height": 0.25}]}})",
         {}},
        // A page footer meets the band of a check at the bottom of the page.
        {R"({"page": {"width": 8.5, "height": 3.5}, "check": {"width": 8.5, "height": 3.5},
            "detail": {"height": 3.0, "items": [{"micr": "MICR"}]},
            "pageFooter": {"height": 0.5, "items": [{"text": "Page {page}", "x": 7, "y": 0.1, "width": 1}]}})",
         {QStringLiteral("pageFooter item 1")}},
        // No check, no band.
        {R"({"detail": {"height": 1, "items": [{"text": "x", "x": 0, "y": 0.9, "width": 1}]}})", {}},
    };
    // The folder "." is passed for resolving files; none of these templates refers to an image.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const ReportTemplate report = ReportTemplate::parse(c.json, QStringLiteral("band.rpt"), QStringLiteral("."));
        // An empty list means nothing prints in the band. It is also the result when the template
        // has no check.
        EXPECT_EQ(clearBandItems(report), c.expected);
    }
}

// Rewrites one template file on disk with the memo either inside or outside the band, and checks
// the answers from warnAboutClearBandOnce and the prompts it shows.
TEST(ClearBand, WarnsOncePerTemplateAsItIsOnDisk)
{
    test::TestEnv env;
    // The warnings already given are kept across calls, so the state is cleared before the test
    // and again at its end, so that other tests do not see it.
    resetClearBandWarnings();
    const QString path = env.file(QStringLiteral("check50.rpt"));
    // Writes a check template whose memo starts at y. At 3.0 it lies in the band, which starts at
    // 2.875, and at 2.0 it lies above it.
    const auto write = [&](double y) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QStringLiteral(R"({"check": {"width": 8.5, "height": 3.5}, "detail": {"height": 11, "items": [
            {"micr": "MICR"}, {"name": "memo", "text": "{Memo}", "x": 0.5, "y": %1, "width": 3}]}})")
                       .arg(y)
                       .toUtf8());
    };
    write(3.0);
    // True means the template prints in the band. The first call also shows the prompt.
    EXPECT_TRUE(warnAboutClearBandOnce(env.prompter(), ReportTemplate::load(path)));
    // The same file gives true again, but the next assertion shows that no second prompt appears.
    EXPECT_TRUE(warnAboutClearBandOnce(env.prompter(), ReportTemplate::load(path)));
    ASSERT_EQ(env.prompter().shown().size(), 1);
    EXPECT_EQ(env.prompter().last().title, QStringLiteral("Clear Band"));
    EXPECT_EQ(env.prompter().last().text,
              QStringLiteral("Report template ") + path +
                  QStringLiteral(" prints in the bottom 5/8 in of the check, which is kept for the MICR line: "
                                 "detail item \"memo\".\nA bank's reader may reject these drafts."));
    // Moved out of the band: nothing to say.
    write(2.0);
    // After the file changes, the template is examined again. Since nothing is in the band now,
    // the result is false and no new prompt is shown.
    EXPECT_FALSE(warnAboutClearBandOnce(env.prompter(), ReportTemplate::load(path)));
    EXPECT_EQ(env.prompter().shown().size(), 1);
    resetClearBandWarnings();
}

// The processing code '6' goes at MICR position 44. If the line has no character there, it is
// added in front; a blank at 44 is replaced; any other character at 44 is left alone. Lines with
// no cell to measure from are returned unchanged.
TEST(ExternalProcessingCode, GoesToPositionFortyFourWhenThatCellIsFree)
{
    const struct {
        const char* line;
        const char* expected;
    } cases[] = {
        {"A091000019A 1234567C", "6A091000019A 1234567C"},                  // standard line: in front
        {"C0012C A021000021A 987654321C", "C0012C6A021000021A 987654321C"}, // custom: in the blank
        {"C0012CXA021000021A 987654321C", "C0012CXA021000021A 987654321C"}, // the operator's own character
        {"98765D4321C", "98765D4321C"},                                     // nothing to measure from
        {"", ""},
    };
    for (const auto& c : cases) {
        // For the standard line, index 0 is at position 43, so the 6 is put in front of it. In the
        // custom line, position 50 is at index 0, so index 6, the blank, is at 44.
        const QString line = withExternalProcessingCode(QLatin1String(c.line));
        EXPECT_EQ(line, QLatin1String(c.expected));
        // The positions are recomputed on the new line to find which character now sits at 44.
        const qsizetype at = ReportRenderer::micrPositions(line).indexOf(44);
        // The check only runs when the line changed and a position 44 exists, so unchanged lines,
        // including the empty one, skip it.
        if (line != QLatin1String(c.line) && at >= 0) {
            EXPECT_EQ(line.at(at), QLatin1Char('6')) << c.line;
        }
    }
}

} // namespace
