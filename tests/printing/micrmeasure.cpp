/*
 * Measures where a check's MICR characters put their ink on a rasterised page, so tests can
 * compare it with the standard cell grid or with another rendering. rasterisePdf runs pdftoppm to
 * get a greyscale image. micrInk scans the check's bottom 5/8 in and records, for each MICR
 * position, the bounding box of dark pixels. expectMicrInCells and expectMicrAsExported both call
 * micrInk and assert with GoogleTest. Check rectangles are in inches and are scaled to pixels by
 * dpi.
 */
#include "micrmeasure.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>

namespace vellora::test {

QImage rasterisePdf(const QString& pdf, int dpi, double heightInches)
{
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("page"));
    QStringList args{QStringLiteral("-r"), QString::number(dpi),          QStringLiteral("-gray"), QStringLiteral("-f"),
                     QStringLiteral("1"),  QStringLiteral("-singlefile"), QStringLiteral("-png")};
    // -H takes pixels and crops from the top, so 4 in at 600 dpi keeps the first 2400 rows.
    if (heightInches > 0)
        args << QStringLiteral("-H") << QString::number(static_cast<int>(heightInches * dpi));
    args << pdf << png;
    // With -singlefile, pdftoppm appends ".png" to the given root, which the read below relies on.
    // The exit status is not examined.
    QProcess::execute(QStringLiteral("pdftoppm"), args);
    // A whole letter page at 600 dpi is more than Qt reads by default.
    QImageReader::setAllocationLimit(1024);
    return QImage(png + QStringLiteral(".png")).convertToFormat(QImage::Format_Grayscale8);
}

MicrInk micrInk(const QImage& page, const QRectF& check, int dpi)
{
    MicrInk ink;
    const double right = check.right() * dpi;
    const int top = static_cast<int>((check.bottom() - 5.0 / 8.0) * dpi);
    const int bottom = std::min(static_cast<int>(check.bottom() * dpi), page.height());
    const int left = std::max(0, static_cast<int>(check.left() * dpi));
    const int width = std::min(static_cast<int>(std::ceil(right)), page.width());
    for (int y = top; y < bottom; ++y) {
        const uchar* line = page.constScanLine(y);
        for (int x = left; x < width; ++x) {
            // Any pixel darker than mid-grey counts as ink.
            if (line[x] >= 128)
                continue;
            // The pixel centre's distance from the check's right edge, less the 5/16 in before
            // position 1, is bucketed into 1/8 in cells. At 0.4 in from the edge, (0.4 - 0.3125) /
            // 0.125 = 0.7 floors to 0, which is position 1. Ink within 5/16 in of the edge falls
            // in position 0 or below.
            const double fromRight = (right - x - 0.5) / dpi - 5.0 / 16.0;
            const int position = static_cast<int>(std::floor(fromRight / 0.125)) + 1;
            auto col = ink.columns.find(position);
            // The first inked pixel seeds both ranges, so columns and rows always hold the same
            // keys.
            if (col == ink.columns.end()) {
                ink.columns.insert(position, {x, x});
                ink.rows.insert(position, {y, y});
                continue;
            }
            auto& row = ink.rows[position];
            *col = {std::min(col->first, x), std::max(col->second, x)};
            row = {std::min(row.first, y), std::max(row.second, y)};
        }
    }
    return ink;
}

void expectMicrInCells(const QImage& page, const QRectF& check, int dpi, const QString& line,
                       const QList<int>& positions)
{
    // positions gives one cell per character, spaces included.
    ASSERT_EQ(line.size(), positions.size());
    const MicrInk ink = micrInk(page, check, dpi);
    QList<int> expected;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (!line.at(i).isSpace())
            expected.append(positions.at(i));
    }
    // QMap keys come back ascending, so the expected list is sorted to match.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ink.columns.keys(), expected) << "ink outside the characters' cells";

    const double tolerance = 0.01 * dpi;
    const double checkRight = check.right() * dpi;
    const double checkBottom = check.bottom() * dpi;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line.at(i).isSpace() || !ink.columns.contains(positions.at(i)))
            continue;
        const int p = positions.at(i);
        SCOPED_TRACE(QStringLiteral("'%1' at position %2").arg(line.at(i)).arg(p).toStdString());
        // At 600 dpi on an 8.5 in check, position 1's right boundary is 5100 - 187.5 = 4912.5 px.
        const double cellRight = checkRight - (5.0 / 16.0 + (p - 1) * 0.125) * dpi;
        // The +1 turns the last inked pixel's index into its right edge.
        EXPECT_NEAR(ink.columns[p].second + 1, cellRight, tolerance);
        EXPECT_GE(ink.columns[p].first, cellRight - 0.125 * dpi - tolerance);
        const int top = ink.rows[p].first;
        const int bottom = ink.rows[p].second + 1;
        // The characters must stand between 3/16 and 7/16 in above the check's bottom edge.
        EXPECT_LE(checkBottom - bottom, 7.0 / 16.0 * dpi);
        EXPECT_GE(checkBottom - bottom, 3.0 / 16.0 * dpi - tolerance);
        EXPECT_LE(checkBottom - top, 7.0 / 16.0 * dpi + tolerance);
        // The on-us and dash symbols are shorter; every other character is 0.117 in tall.
        if (line.at(i) != QLatin1Char('C') && line.at(i) != QLatin1Char('D')) {
            EXPECT_NEAR(bottom - top, 0.117 * dpi, tolerance);
        }
    }
}

void expectMicrAsExported(const QImage& printed, const QImage& exported, const QRectF& check, int dpi)
{
    const MicrInk got = micrInk(printed, check, dpi);
    const MicrInk want = micrInk(exported, check, dpi);
    // Without this guard, two empty bands would compare equal and pass.
    ASSERT_FALSE(want.columns.isEmpty()) << "the export has no MICR line to compare with";
    ASSERT_EQ(got.columns.keys(), want.columns.keys());
    // At 600 dpi the tolerance is 1.2 px.
    const double tolerance = 0.002 * dpi;
    for (auto it = want.columns.cbegin(); it != want.columns.cend(); ++it) {
        SCOPED_TRACE("position " + std::to_string(it.key()));
        EXPECT_NEAR(got.columns[it.key()].first, it->first, tolerance);
        EXPECT_NEAR(got.columns[it.key()].second, it->second, tolerance);
        EXPECT_NEAR(got.rows[it.key()].first, want.rows[it.key()].first, tolerance);
        EXPECT_NEAR(got.rows[it.key()].second, want.rows[it.key()].second, tolerance);
    }
}

} // namespace vellora::test
