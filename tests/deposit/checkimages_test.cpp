#include "deposit/checkimages.h"
#include "deposit/tiffimage.h"
#include "printing/micrfont.h"

#include <gtest/gtest.h>
#include <QProcess>
#include <QTemporaryDir>

using namespace vellora;

namespace {

const QString kCheckTemplate = QStringLiteral(VELLORA_TEMPLATES "/check50.rpt");

QVariantMap draftRow()
{
    return {{QStringLiteral("CheckName"), QStringLiteral("Hartwell Supply Co")},
            {QStringLiteral("Address"), QStringLiteral("12 Mill Road")},
            {QStringLiteral("Address2"), QStringLiteral("SKIP")},
            {QStringLiteral("City"), QStringLiteral("Dayton")},
            {QStringLiteral("State"), QStringLiteral("OH")},
            {QStringLiteral("PostalCode"), QStringLiteral("45402")},
            {QStringLiteral("BankName"), QStringLiteral("First Test Bank")},
            {QStringLiteral("Payee"), QStringLiteral("Ostrander Farms")},
            {QStringLiteral("CheckNumber"), QStringLiteral("1001")},
            {QStringLiteral("Amount"), QVariant::fromValue(*Money::parse(QStringLiteral("250.75")))},
            {QStringLiteral("numamnt"), QStringLiteral("Two Hundred Fifty Dollars and 75/100 Cents *****")},
            {QStringLiteral("MICR"), QStringLiteral("A091000019A 1234567C")},
            {QStringLiteral("DataSect"), true}};
}

int inkIn(const QImage& image, const QRect& area)
{
    int n = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
    return n;
}

TEST(CheckImages, TheFrontIsThePrintedCheckCroppedAtTwoHundredDotsWithItsMicrLineInPlace)
{
    registerMicrFont();
    CheckImager imager(ReportTemplate::load(kCheckTemplate), {});
    const QImage front = imager.front(draftRow());
    ASSERT_EQ(front.size(), QSize(1700, 700)) << "8.5 x 3.5 in at 200 dpi: the check, not the page";

    // The same row printed to PDF and rasterised at 200 dpi agrees with the image in every tenth of an
    // inch: where one has ink (more than a speck) the other has it too. (Glyph advances round differently
    // at 200 dpi, so a long line of text may drift a few pixels; nothing moves further.)
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("page.pdf"));
    printToPdf(kCheckTemplate, QList<QVariantMap>{draftRow()}, pdf);
    QProcess::execute(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("200"), QStringLiteral("-gray"),
                                                   QStringLiteral("-singlefile"), QStringLiteral("-png"), pdf,
                                                   dir.filePath(QStringLiteral("page"))});
    const QImage page = QImage(dir.filePath(QStringLiteral("page.png"))).convertToFormat(QImage::Format_Grayscale8);
    ASSERT_FALSE(page.isNull());
    int inkCells = 0, differing = 0;
    for (int y = 0; y < 700; y += 20) {
        for (int x = 0; x < 1700; x += 20) {
            const int a = inkIn(front, QRect(x, y, 20, 20));
            const int b = inkIn(page, QRect(x, y, 20, 20));
            inkCells += b > 8 ? 1 : 0;
            if ((a > 8 && inkIn(page, QRect(x - 6, y - 6, 32, 32)) == 0) ||
                (b > 8 && inkIn(front, QRect(x - 6, y - 6, 32, 32)) == 0))
                ++differing;
        }
    }
    ASSERT_GT(inkCells, 200);
    EXPECT_EQ(differing, 0) << "of " << inkCells << " cells with ink";

    // The transit symbol in position 43: its cell ends 5/16 + 42/8 in from the right edge, in the band
    // 3/16 to 7/16 in above the bottom edge; position 13 (the amount's, left free) holds nothing.
    const int transitRight = static_cast<int>((8.5 - 5.0 / 16 - 42 * 0.125) * 200);
    EXPECT_GT(inkIn(front, QRect(transitRight - 20, 700 - 87, 20, 50)), 50);
    const int position13Right = static_cast<int>((8.5 - 5.0 / 16 - 12 * 0.125) * 200);
    EXPECT_EQ(inkIn(front, QRect(position13Right - 25, 700 - 87, 25, 50)), 0);

    const QByteArray tiff = encodeGroup4Tiff(front, 200);
    EXPECT_EQ(imageLimitFault(tiff, true), QString());
}

TEST(CheckImages, TheBackCarriesThePayeesEndorsementAlongTheTrailingEdgeAndNothingElse)
{
    CheckImager imager(ReportTemplate::load(kCheckTemplate), {});
    const QImage drawn =
        imager.back({QStringLiteral("Hartwell Supply Co"), QStringLiteral("55500123"), QDate(2026, 12, 14)});
    ASSERT_EQ(drawn.size(), QSize(1700, 700));
    // Measured on the image as a receiver decodes it. The trailing edge is the right of the back: the
    // payee's 1 1/2 in (300 dots) hold all the ink, the depositary bank's area (3.0 to 7.0 in off the
    // leading edge, the left) and everything else none.
    const DecodedTiff decoded = decodeTiff(encodeGroup4Tiff(drawn, 200));
    ASSERT_TRUE(decoded.ok()) << decoded.error.toStdString();
    const QImage& back = decoded.image;
    const int payee = inkIn(back, QRect(1700 - 300, 0, 300, 700));
    EXPECT_GT(payee, 1500);
    EXPECT_EQ(inkIn(back, QRect(0, 0, 1700 - 300, 700)), 0) << "the banks' areas stay clear";
    // The lines run along the edge: the ink's extent down the check is far more than across it.
    QRect inked;
    for (int y = 0; y < 700; ++y)
        for (int x = 1400; x < 1700; ++x)
            if (qGray(back.pixel(x, y)) < 128)
                inked |= QRect(x, y, 1, 1);
    EXPECT_GT(inked.height(), 2 * inked.width()) << inked.width() << " x " << inked.height();
    const QByteArray tiff = encodeGroup4Tiff(back, 200);
    EXPECT_EQ(imageLimitFault(tiff, false), QString());
    QImage blank(1700, 700, QImage::Format_Grayscale8);
    blank.fill(Qt::white);
    EXPECT_TRUE(imageLimitFault(encodeGroup4Tiff(blank, 200), true).contains(QStringLiteral("bytes, outside 1000")));
    QImage tall(1700, 1000, QImage::Format_Grayscale8);
    tall.fill(Qt::white);
    EXPECT_TRUE(imageLimitFault(encodeGroup4Tiff(tall, 200), false).contains(QStringLiteral("5.00 in high")));
}

TEST(CheckImages, ATemplateWithoutACheckOrWithAnOddOneMakesNoImages)
{
    EXPECT_THROW(CheckImager(ReportTemplate::load(QStringLiteral(VELLORA_TEMPLATES "/register.rpt")), {}),
                 TemplateError);
    ReportTemplate wide = ReportTemplate::load(kCheckTemplate);
    wide.check.rect.setWidth(11);
    EXPECT_THROW(CheckImager(wide, {}), TemplateError);
}

} // namespace
