/*
 * Tests the report renderer and the template parser end to end: templates are parsed from JSON or
 * loaded from disk, rows come from in-memory lists or from the TChecks table, and output goes to
 * PDF files in temporary folders. The results are checked either as text pulled from the PDF or as
 * pixels of a rasterised page. MICR tests first compare the character positions computed by
 * ReportRenderer::micrPositions with the expected cells, then check the ink on the rendered check
 * against those same positions. Other tests cover rejected templates, section fonts set by the
 * job, the shipped templates, paging with totals, progress and cancelling, margins, and output
 * files that cannot be written.
 */
#include "data/connection.h"
#include "micrmeasure.h"
#include "pagescan.h"
#include "printing/reportrenderer.h"
#include "testenv.h"

#include <cmath>
#include <gtest/gtest.h>
#include <QImage>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>

using namespace vellora;

namespace {

using test::kDpi;
using test::pdfText;
using test::templatePath;

// A check of 8.5 x 3.5 in at the top of a letter page, with the MICR line only.
const char* const kMicrOnly = R"({
  "check": {"x": 0, "y": 0, "width": 8.5, "height": 3.5},
  "detail": {"height": 11, "items": [{"micr": "MICR"}]}
})";

// Renders the rows to PDF and rasterises the top 4 in of the first page (the check) in grey at kDpi.
QImage renderPage(const QTemporaryDir& dir, const ReportTemplate& report, const QList<QVariantMap>& rows)
{
    // Every call writes to the same file name, so each render in a given folder replaces the
    // previous PDF.
    const QString pdf = dir.filePath(QStringLiteral("page.pdf"));
    {
        // No options are passed, so the render uses no margins, no progress callback and no cancel
        // check.
        ReportRenderer renderer(report, {});
        QPdfWriter writer(pdf);
        writer.setResolution(kDpi);
        ListRows list(rows);
        renderer.render(writer, list);
    }
    // The writer and renderer are destroyed in the inner scope before this line, so the PDF is
    // finished before it is read back. The last argument limits the raster to the top 4 in, which
    // covers the 3.5 in check.
    return test::rasterisePdf(pdf, kDpi, 4);
}

// One parameter set for MicrPlacement; name becomes the gtest case name through the lambda passed
// to INSTANTIATE_TEST_SUITE_P.
struct MicrCase {
    const char* name;
    const char* line;
    QList<int> positions; // expected, one per character
};

// Value-parameterised fixture with no state of its own; every case comes from the MicrCase list
// below.
class MicrPlacement : public testing::TestWithParam<MicrCase> {};

// Checks each MICR line twice: first the positions computed by micrPositions, then the ink on the
// rendered check against those positions.
TEST_P(MicrPlacement, EveryCharacterSitsInItsCellAtTheStandardHeight)
{
    const MicrCase& c = GetParam();
    const QString line = QString::fromLatin1(c.line);
    // If the computed positions differ, the test stops here, because the pixel check below
    // measures against the same expected positions.
    ASSERT_EQ(ReportRenderer::micrPositions(line), c.positions);

    QTemporaryDir dir;
    // kMicrOnly places the check at the top of a letter page. Its only item prints the row's
    // "MICR" field, so the row below only has to supply that key.
    const ReportTemplate report = ReportTemplate::parse(kMicrOnly, QStringLiteral("micr.rpt"), dir.path());
    const QImage page = renderPage(dir, report, {QVariantMap{{QStringLiteral("MICR"), line}}});
    // At kDpi the rasterised page must be exactly the 8.5 in letter width. Otherwise the cell
    // measurements below would use the wrong scale.
    ASSERT_EQ(page.width(), 8.5 * kDpi);

    // The rectangle gives the check's place and size in inches, so the cells are measured from
    // that check's own edges.
    test::expectMicrInCells(page, QRectF(0, 0, 8.5, 3.5), kDpi, line, c.positions);
}

// Returns every whole number from from to to, both ends included, counting down when from >= to
// and up otherwise. For example, run(3, 1) gives {3, 2, 1}, run(1, 3) gives {1, 2, 3}, and run(5,
// 5) gives {5}.
QList<int> run(int from, int to)
{
    QList<int> out;
    // The direction is tested again on every pass, so a single loop handles both counting down and
    // counting up.
    for (int p = from; from >= to ? p >= to : p <= to; from >= to ? --p : ++p)
        out.append(p);
    return out;
}

// Each expected list holds exactly one position per character. "A123456780A 1234567C" has 20
// characters and run(43, 24) gives 20 positions. The custom line has 29 characters against run(50,
// 22), and "98765D4321C" has 11 against run(24, 14).
INSTANTIATE_TEST_SUITE_P(Lines, MicrPlacement,
                         testing::Values(
                             // Standard line: transit 43, routing 42-34, transit 33, blank 32, account 31-25, on-us 24.
                             MicrCase{"Standard", "A123456780A 1234567C", run(43, 24)},
                             // A custom line with its own leading characters still puts its first transit symbol at 43.
                             MicrCase{"CustomWithTransit", "C0012C A021000021A 987654321C", run(50, 22)},
                             // Without a transit symbol the line ends at position 14.
                             MicrCase{"CustomWithoutTransit", "98765D4321C", run(24, 14)}),
                         [](const testing::TestParamInfo<MicrCase>& info) { return std::string(info.param.name); });

// Each bad template must throw a TemplateError whose message starts with the file name and
// contains the reason, which often names the item by its name or by its 1-based number.
TEST(ReportTemplate, RefusesBadTemplatesNamingTheFileAndTheItem)
{
    struct Bad {
        const char* json;
        const char* expected;
    };
    // Each expected text is a substring, not a whole message. One example is the overflow: three 4
    // in rows make 12 in, which is more than the 11 in of the default letter page.
    const Bad cases[] = {
        {R"({"detail": {"height": 1, "items": [)", "bad.rpt: at character"},
        {R"({"detail": {"height": 1, "items": [{"txt": "x"}]}})", "detail item 1: unknown kind of item"},
        {R"({"detail": {"height": 1, "items": [{"text": "x", "y": 0, "width": 1}]}})",
         "detail item 1: \"x\" is missing"},
        {R"({"detail": {"height": 1, "items": [{"name": "payee", "text": "x", "x": 0, "y": 0, "width": 1,
            "section": "DETAIL.0.9"}]}})",
         "detail item \"payee\": unknown section \"DETAIL.0.9\""},
        {R"({"detail": {"height": 1, "items": [{"text": "x", "x": 0, "y": 0, "width": 1, "align": "middle"}]}})",
         "unknown alignment \"middle\""},
        {R"({"detail": {"height": 1, "items": [{"box": [0, 0, 1]}]}})", "\"box\" must be a list of 4 numbers"},
        {R"({"detail": {"height": 1, "items": [{"image": "none.png", "x": 0, "y": 0, "width": 1}]}})",
         "cannot read the image \"none.png\""},
        {R"({"detail": {"height": 1, "items": [{"micr": "MICR"}]}})", "a MICR line needs the template's \"check\""},
        {R"({"page": "Tabloid", "detail": {"height": 1}})", "page: unknown page size \"Tabloid\""},
        {R"({"detail": {"height": 4, "rowsPerPage": 3}})", "detail: 3 rows of 4 in do not fit on the page"},
        {R"({"pageHeader": {"height": 1}})", "detail: a template needs a detail"},
        // Figures that would overflow the counts of rows and sizes drawn from them.
        {R"({"detail": {"height": 1e-12}})", "detail: a template needs a detail at least 0.01 in high"},
        {R"({"detail": {"height": 1e300}})", "detail: \"height\" must be a number from -1000 to 1000"},
        {R"({"detail": {"height": 1, "items": [{"text": "x", "x": 0, "y": 0, "width": 1, "lines": 1e30}]}})",
         "\"lines\" must be a number from -1000 to 1000"},
        {R"({"detail": {"height": 1, "items": [{"text": "x", "x": 0, "y": 0, "width": 1, "lines": 0}]}})",
         "\"lines\" must be a whole number from 1 to 10"},
    };
    // SCOPED_TRACE prints the offending JSON next to any failure, so a failing case can be
    // identified in a loop that shares one set of assertions.
    for (const Bad& bad : cases) {
        SCOPED_TRACE(bad.json);
        try {
            // The folder "." is used for resolving relative paths, so "none.png" is looked up
            // there and is expected not to exist.
            ReportTemplate::parse(bad.json, QStringLiteral("bad.rpt"), QStringLiteral("."));
            // Reached only if parse returns normally, which means a template that should have been
            // refused was accepted.
            ADD_FAILURE() << "accepted";
        } catch (const TemplateError& e) {
            // The prefix check makes sure every message names the template file, whatever the kind
            // of error.
            EXPECT_TRUE(e.message().startsWith(QLatin1String("Report template bad.rpt: "))) << e.what();
            EXPECT_TRUE(e.message().contains(QLatin1String(bad.expected))) << e.what();
        }
    }
}

// Job font strings have the form section;family;size followed by four flags. They override
// sections the template declares, and they are ignored for sections it does not declare.
TEST(ReportTemplate, SectionFontsOfTheJobReplaceTheTemplatesFonts)
{
    // No "page" and no "rowsPerPage" are given, so the defaults are checked below.
    ReportTemplate t = ReportTemplate::parse(R"({"sections": {"DETAIL.0.0": {"font": "DejaVu Serif", "size": 9}},
        "detail": {"height": 1}})",
                                             QStringLiteral("t.rpt"), QStringLiteral("."));
    EXPECT_EQ(t.pageSize.id(), QPageSize::Letter);
    // With the default letter page and a 1 in detail, 11 rows fit: 11 in / 1 in.
    EXPECT_EQ(t.rowsPerPage, 11);
    // With the flags "N;Y;N;N", the test expects bold on and italic off.
    t.applySectionFont(QStringLiteral("DETAIL.0.0;DejaVu Sans;11;N;Y;N;N"));
    t.applySectionFont(QStringLiteral("DETAIL.0.3;Script;20;N;N;N;N")); // a section the template lacks
    const QFont f = t.sections.value(QStringLiteral("DETAIL.0.0"));
    EXPECT_EQ(f.family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(f.pointSizeF(), 11.0);
    EXPECT_TRUE(f.bold());
    EXPECT_FALSE(f.italic());
    EXPECT_FALSE(t.sections.contains(QStringLiteral("DETAIL.0.3")));
    // A size that is not a number is rejected rather than ignored.
    EXPECT_THROW(t.applySectionFont(QStringLiteral("DETAIL.0.0;Arial;big;N;N;N;N")), TemplateError);
    // A string with only three fields is rejected; all four flags must be present.
    EXPECT_THROW(t.applySectionFont(QStringLiteral("DETAIL.0.0;Arial;11")), TemplateError);
}

} // namespace

namespace {

// A composed draft row as the print job leaves it in TChecks.
QVariantMap draftRow(const QString& sigReq, bool detail)
{
    // SigLine holds a name only for "Facsimile" and is an empty QVariant otherwise. DataSect is -1
    // when the detail stub should print and 0 when it should not, which is what the DRAFT DETAIL
    // cases below rely on.
    return {
        {QStringLiteral("CheckName"), QStringLiteral("Hartwell Supply Co")},
        {QStringLiteral("Address"), QStringLiteral("410 Mill Street")},
        {QStringLiteral("Address2"), QStringLiteral("SKIP")},
        {QStringLiteral("City"), QStringLiteral("Duluth")},
        {QStringLiteral("State"), QStringLiteral("MN")},
        {QStringLiteral("PostalCode"), QStringLiteral("55802")},
        {QStringLiteral("Phone"), QStringLiteral("218-555-0147")},
        {QStringLiteral("Payee"), QStringLiteral("Lakeside Utilities")},
        {QStringLiteral("Amount"), 1234.5},
        {QStringLiteral("Date"), QDateTime(QDate(2026, 3, 7), QTime(0, 0))},
        {QStringLiteral("Memo"), QStringLiteral("March service")},
        {QStringLiteral("Notes"), QStringLiteral("Account 7781")},
        {QStringLiteral("CheckNumber"), QStringLiteral("0042")},
        {QStringLiteral("BankName"), QStringLiteral("First Harbor Bank")},
        {QStringLiteral("BankCS"), QStringLiteral("Duluth, MN")},
        {QStringLiteral("FractionCode"), QStringLiteral("75-1234/919")},
        {QStringLiteral("numamnt"),
         QStringLiteral("One Thousand Two Hundred Thirty Four Dollars and 50 Cents *********************")},
        {QStringLiteral("MICR"), QStringLiteral("A091000019A 1234567C")},
        {QStringLiteral("SigReq"), sigReq},
        {QStringLiteral("SigLine"),
         sigReq == QLatin1String("Facsimile") ? QVariant(QStringLiteral("Dana Hartwell")) : QVariant()},
        {QStringLiteral("SigColor"), 0x800000},
        {QStringLiteral("ChkColor"), 0},
        {QStringLiteral("DataSect"), detail ? -1 : 0},
    };
}

// A shipped template with one sample row. present and absent are substrings that must, or must
// not, appear in the PDF's text.
struct ShippedCase {
    const char* name;
    const char* file;
    QString sigReq;
    bool detail;
    QStringList present;
    QStringList absent;
};

// Value-parameterised fixture for the shipped templates; the cases come from the list below.
class ShippedTemplate : public testing::TestWithParam<ShippedCase> {};

// Renders one draftRow through printToPdf and then searches the extracted text, so only what
// reaches the PDF as text is checked, not where it is placed.
TEST_P(ShippedTemplate, RendersASampleRowWithItsTexts)
{
    const ShippedCase& c = GetParam();
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
    const QList<QVariantMap> rows{draftRow(c.sigReq, c.detail)};
    // The second job font names DETAIL.0.3, a section that
    // SectionFontsOfTheJobReplaceTheTemplatesFonts shows is ignored when the template lacks it.
    // Rendering must still succeed here.
    const RenderResult result = printToPdf(
        templatePath(c.file), rows, pdf,
        {QStringLiteral("DETAIL.0.0;DejaVu Sans;11;N;Y;N;N"), QStringLiteral("DETAIL.0.3;DejaVu Serif;20;N;N;N;N")});
    // One row must give one page, whatever the template's rowsPerPage is.
    EXPECT_EQ(result.rows, 1);
    EXPECT_EQ(result.pages, 1);
    const QString text = pdfText(pdf);
    // On failure, the message includes the whole extracted text, to show what did print.
    for (const QString& expected : c.present)
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << " missing in\n" << text.toStdString();
    // Absent strings catch fields that must be hidden, such as the "SKIP" placeholder in Address2,
    // or a signature text of the other SigReq mode.
    for (const QString& unexpected : c.absent)
        EXPECT_FALSE(text.contains(unexpected)) << unexpected.toStdString() << " shown in\n" << text.toStdString();
}

// The same MICR text that draftRow puts in the MICR field. Check templates must print it, and the
// invoice and register must not.
const QString kMicrText = QStringLiteral("A091000019A 1234567C");

// The three check50.rpt cases differ only in SigReq and in whether the detail prints. Each one
// expects its own signature wording and no wording from the other modes.
INSTANTIATE_TEST_SUITE_P(
    Templates, ShippedTemplate,
    testing::Values(
        ShippedCase{"DraftFacsimile",
                    "check50.rpt",
                    QStringLiteral("Facsimile"),
                    false,
                    {QStringLiteral("Hartwell Supply Co"), QStringLiteral("Duluth, MN 55802"),
                     QStringLiteral("First Harbor Bank"), QStringLiteral("75-1234/919"), QStringLiteral("0042"),
                     QStringLiteral("3/7/26"), QStringLiteral("Lakeside Utilities"), QStringLiteral("$1,234.50"),
                     QStringLiteral("Thirty Four Dollars and 50 Cents ****"), QStringLiteral("March service"),
                     QStringLiteral("Dana Hartwell"), kMicrText},
                    {QStringLiteral("SKIP"), QStringLiteral("NOT REQUIRED"), QStringLiteral("DRAFT DETAIL")}},
        ShippedCase{"DraftNotRequiredWithDetail",
                    "check50.rpt",
                    QStringLiteral("Not Required"),
                    true,
                    {QStringLiteral("SIGNATURE NOT REQUIRED"), QStringLiteral("Authorized by your depositor"),
                     QStringLiteral("DRAFT DETAIL"), QStringLiteral("218-555-0147"), QStringLiteral("Account 7781"),
                     kMicrText},
                    {QStringLiteral("AUTHORIZED SIGNATURE"), QStringLiteral("SKIP")}},
        ShippedCase{"DraftRequired",
                    "check50.rpt",
                    QStringLiteral("Required"),
                    false,
                    {QStringLiteral("AUTHORIZED SIGNATURE")},
                    {QStringLiteral("NOT REQUIRED"), QStringLiteral("Dana Hartwell")}},
        ShippedCase{"BlankCheck",
                    "b_check50.rpt",
                    QStringLiteral("Required"),
                    false,
                    {QStringLiteral("Hartwell Supply Co"), QStringLiteral("First Harbor Bank"), QStringLiteral("0042"),
                     QStringLiteral("PAY TO THE"), kMicrText},
                    {QStringLiteral("Lakeside Utilities"), QStringLiteral("1,234.50"), QStringLiteral("Dollars and"),
                     QStringLiteral("3/7/26")}},
        ShippedCase{"Invoice",
                    "Invoice50.rpt",
                    QStringLiteral("Required"),
                    false,
                    {QStringLiteral("INVOICE"), QStringLiteral("Invoice No. 0042"),
                     QStringLiteral("Hartwell Supply Co"), QStringLiteral("Payment to Lakeside Utilities"),
                     QStringLiteral("$1,234.50")},
                    {kMicrText}},
        ShippedCase{"Register",
                    "register.rpt",
                    QStringLiteral("Required"),
                    false,
                    {QStringLiteral("Draft Register"), QStringLiteral("Lakeside Utilities"),
                     QStringLiteral("Drafts: 1"), QStringLiteral("Total $1,234.50"), QStringLiteral("Page 1")},
                    {kMicrText}}),
    [](const testing::TestParamInfo<ShippedCase>& info) { return std::string(info.param.name); });

// Many rows: the register pages, counts and totals, and the checks one per page, all from TChecks.
TEST(ReportRenderer, PrintsEveryTChecksRowWithPagesAndTotals)
{
    // TestEnv supplies a fresh database file and its password for Connection::openFile.
    test::TestEnv env;
    Connection db;
    db.openFile(env.createDatabase(), test::TestEnv::password());
    // Amount is i * 10.25 and CheckNumber is i padded to four digits, so i = 7 gives "0007". Every
    // row has SigReq 'Required', Address2 'SKIP' and DataSect 0.
    for (int i = 1; i <= 60; ++i) {
        db.execute(QStringLiteral("INSERT INTO TChecks (CheckName, Payee, Amount, CheckNumber, MICR, SigReq, "
                                  "Address2, DataSect) VALUES (?, ?, ?, ?, ?, 'Required', 'SKIP', 0)"),
                   {QStringLiteral("Payer %1").arg(i), QStringLiteral("Payee %1").arg(i), i * 10.25,
                    QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("A091000019A 55C")});
    }
    QTemporaryDir dir;
    const QString registerPdf = dir.filePath(QStringLiteral("register.pdf"));
    // This printToPdf overload takes its rows from the database connection rather than from a
    // list.
    const RenderResult listing = printToPdf(templatePath("register.rpt"), db, registerPdf);
    EXPECT_EQ(listing.rows, 60);
    // 60 rows at 42 per page fill page 1 and leave 18 for page 2.
    EXPECT_EQ(listing.pages, 2); // 42 rows fit on a page
    const QString text = pdfText(registerPdf);
    EXPECT_TRUE(text.contains(QLatin1String("Page 2")));
    EXPECT_TRUE(text.contains(QLatin1String("Drafts: 60")));
    // The sum 1 + … + 60 is 1830, and 1830 × 10.25 = 18,757.50.
    EXPECT_TRUE(text.contains(QLatin1String("Total $18,757.50"))); // 10.25 * (1 + … + 60)
    EXPECT_TRUE(text.contains(QLatin1String("Payee 60")));

    // Progress after each row, and a cancel stops before the next row.
    int seen = 0;
    // The same 60 rows are rendered again, this time through check50.rpt, which prints one check
    // per page, with callbacks attached.
    RenderOptions options;
    // The total must be the full row count, 60, and not the number of rows left. seen records the
    // latest done count.
    options.progress = [&](int done, int total) {
        EXPECT_EQ(total, 60);
        seen = done;
    };
    // After the progress call for the fifth row, seen is 5, so the cancel check reports true and
    // the render is expected to stop before the sixth row.
    options.cancelled = [&] { return seen == 5; };
    ReportRenderer cancelling(ReportTemplate::load(templatePath("check50.rpt")), options);
    QPdfWriter writer(dir.filePath(QStringLiteral("checks.pdf")));
    TChecksRows rows(db);
    // Renders through TChecksRows directly with ReportRenderer, so the options above apply.
    // printToPdf takes no options.
    const RenderResult checks = cancelling.render(writer, rows);
    // A cancelled render still reports what it produced: five rows, each on its own page.
    EXPECT_TRUE(checks.cancelled);
    EXPECT_EQ(checks.rows, 5);
    EXPECT_EQ(checks.pages, 5);
}

} // namespace

namespace {

// Images, boxes and lines land where the template puts them, moved by the job's margins (twips).
TEST(ReportRenderer, PlacesImagesBoxesAndLinesAndHonoursTheMargins)
{
    // A 20 × 20 solid red PNG, saved in the folder that the template's "image" path is resolved
    // against.
    QTemporaryDir dir;
    QImage red(20, 20, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(dir.filePath(QStringLiteral("logo.png"))));
    // On the 4 × 3 in page, the box covers x 2 to 3 and y 0.5 to 1.5. The line runs along y = 2
    // and prints only when the row's "Rule" field holds.
    const QByteArray json = R"({"page": {"width": 4, "height": 3}, "detail": {"height": 3, "items": [
        {"image": "logo.png", "x": 0.5, "y": 0.5, "width": 0.5, "height": 0.5},
        {"box": [2, 0.5, 1, 1], "lineWidth": 2},
        {"line": [0.5, 2, 3.5, 2], "lineWidth": 2, "when": "Rule"}]}})";
    const ReportTemplate report = ReportTemplate::parse(json, QStringLiteral("t.rpt"), dir.path());
    // Renders one row with the given margins in twips, rasterises it with pdftoppm at 100 dpi into
    // p.png, and loads that image. At this resolution, pixel = inches × 100.
    const auto render = [&](int marginLeft, int marginTop, bool rule) {
        RenderOptions options;
        options.marginLeft = marginLeft;
        options.marginTop = marginTop;
        ReportRenderer renderer(report, options);
        const QString pdf = dir.filePath(QStringLiteral("p.pdf"));
        {
            QPdfWriter writer(pdf);
            ListRows rows({QVariantMap{{QStringLiteral("Rule"), rule ? -1 : 0}}});
            renderer.render(writer, rows);
        }
        // -singlefile makes pdftoppm name the output p.png, with no page-number suffix, which is
        // the name loaded on the next line.
        QProcess::execute(QStringLiteral("pdftoppm"),
                          {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-singlefile"),
                           QStringLiteral("-png"), pdf, dir.filePath(QStringLiteral("p"))});
        return QImage(dir.filePath(QStringLiteral("p.png")));
    };
    // Takes coordinates in inches at the 100 dpi raster and treats a grey value below 128 as ink.
    const auto dark = [](const QImage& image, double x, double y) {
        return qGray(image.pixel(int(x * 100), int(y * 100))) < 128;
    };
    // With no margins and Rule = -1, every item prints at its template place.
    const QImage plain = render(0, 0, true);
    ASSERT_EQ(plain.size(), QSize(400, 300)); // the template's page size, not the writer's default
    // Pixel (75, 75) is at 0.75 in, the centre of the image, which spans 0.5 to 1.0 in, so it must
    // be pure red.
    EXPECT_GT(plain.pixelColor(75, 75).red(), 240);
    EXPECT_LT(plain.pixelColor(75, 75).green(), 15);
    // At 100 dpi, these points fall on the box's left side at x = 2, its bottom at y = 1.5, and
    // its empty inside.
    EXPECT_TRUE(dark(plain, 2.0, 1.0));  // box's left side
    EXPECT_TRUE(dark(plain, 2.5, 1.5));  // box's bottom
    EXPECT_FALSE(dark(plain, 2.5, 1.0)); // inside the box
    EXPECT_TRUE(dark(plain, 1.5, 2.0));  // the line

    // 720 twips is 0.5 in and 360 twips is 0.25 in, at 1440 twips to the inch. The image centre
    // moves from (75, 75) to (125, 100).
    const QImage moved = render(720, 360, false); // 1/2 in right, 1/4 in down
    EXPECT_GT(moved.pixelColor(125, 100).red(), 240);
    EXPECT_LT(moved.pixelColor(125, 100).green(), 15);
    // Pixel (60, 60) was inside the image before the margins were applied. The moved image starts
    // at (100, 75), so this pixel must now be white.
    EXPECT_GT(moved.pixelColor(60, 60).green(), 240); // white where the image was
    // The box's left side moves from x = 2.0 to x = 2.5 and its sample point from y = 1.0 to y =
    // 1.25, so the old place must be blank.
    EXPECT_TRUE(dark(moved, 2.5, 1.25));
    EXPECT_FALSE(dark(moved, 2.0, 1.25));
    // The line's condition does not hold: neither at its place nor moved.
    EXPECT_FALSE(dark(moved, 1.5, 2.0));
    EXPECT_FALSE(dark(moved, 1.5, 2.25));
    // Point (1.5, 1.0) lies between the image and the box, so it must be blank even on the unmoved
    // page.
    EXPECT_FALSE(dark(plain, 1.5, 1.0));
}

} // namespace

namespace {

// Two separate failures: an output path inside a folder that does not exist, and a template file
// that does not exist.
TEST(ReportRenderer, RefusesAnOutputFileItCannotWrite)
{
    QTemporaryDir dir;
    const QString missingFolder = dir.filePath(QStringLiteral("no/such/folder/out.pdf"));
    // An unwritable output raises std::runtime_error, even with no rows to print.
    EXPECT_THROW(printToPdf(templatePath("register.rpt"), QList<QVariantMap>{}, missingFolder), std::runtime_error);
    // A missing template raises TemplateError instead, the same type that parse failures use.
    EXPECT_THROW(printToPdf(dir.filePath(QStringLiteral("none.rpt")), QList<QVariantMap>{},
                            dir.filePath(QStringLiteral("x.pdf"))),
                 TemplateError);
}

} // namespace
