#include "pagescan.h"
#include "printing/micrfont.h"
#include "printing/reportrenderer.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QProcess>
#include <QRawFont>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

using namespace vellora;

namespace {

// At a pixel size of one em the raw font measures in font units (y grows downwards).
QRawFont rawFont()
{
    return QRawFont(MicrFont::fontData(), MicrFont::kUnitsPerEm);
}

quint32 glyphOf(const QRawFont& font, char32_t character)
{
    const QString text = QString::fromUcs4(&character, 1);
    const QList<quint32> glyphs = font.glyphIndexesForString(text);
    return glyphs.isEmpty() ? 0 : glyphs.first();
}

// The standard's figures for the fourteen characters, in grid units of 0.013 in from the character's left
// edge and the baseline: its width, its bars (left, right, bottom, top; they may overlap) and what is not
// a bar (the zero's rounded ring, the 7's slanted stroke).
struct Figure {
    char32_t character;
    double width;
    QList<QRectF> bars; // x, y = left, bottom
    QPainterPath other; // in thousandths of a unit
};

// Figures are drawn in thousandths of a grid unit: the path operations flatten curves to a fixed
// tolerance, too coarse at the scale of a few units.
constexpr double kFigureScale = 1000;

QRectF bar(double x0, double x1, double y0, double y1)
{
    return QRectF(x0, y0, x1 - x0, y1 - y0);
}

const QList<Figure>& figures()
{
    static const QList<Figure> all = [] {
        const double k = kFigureScale;
        QPainterPath zero;
        zero.addRoundedRect(QRectF(0, 0, 7 * k, 9 * k), 2 * k, 2 * k);
        QPainterPath counter;
        counter.addRoundedRect(QRectF(1 * k, 1 * k, 5 * k, 7 * k), 1 * k, 1 * k);
        zero = zero.subtracted(counter);
        QPainterPath sevenStroke;
        sevenStroke.addPolygon(
            QTransform::fromScale(k, k).map(QPolygonF({QPointF(2, 0), QPointF(3, 0), QPointF(3, 4.18), QPointF(5, 5),
                                                       QPointF(5, 5.67), QPointF(4, 5.67), QPointF(2, 4.83)})));
        sevenStroke.closeSubpath();
        return QList<Figure>{
            {U'0', 7, {}, zero},
            {U'1', 4, {bar(0, 4, 0, 4), bar(1, 2, 4, 7.5), bar(0, 2, 7.5, 9)}, {}},
            {U'2', 4, {bar(0, 4, 0, 1), bar(0, 1, 1, 4), bar(0, 4, 4, 5), bar(3, 4, 5, 8), bar(0, 4, 8, 9)}, {}},
            {U'3',
             5,
             {bar(0, 5, 0, 1), bar(3, 5, 1, 4.5), bar(0, 4, 4.5, 5), bar(0, 3, 4, 4.5), bar(3, 4, 5, 8),
              bar(0, 4, 8, 9)},
             {}},
            {U'4', 6, {bar(0, 2, 3, 9), bar(0, 6, 2, 3), bar(4, 6, 0, 2), bar(4, 6, 3, 4)}, {}},
            {U'5', 5, {bar(0, 5, 0, 1), bar(4, 5, 1, 4), bar(0, 5, 4, 5), bar(0, 1, 5, 8), bar(0, 5, 8, 9)}, {}},
            {U'6',
             6,
             {bar(0, 1, 0, 9), bar(1, 4, 8, 9), bar(3, 4, 6.5, 8), bar(1, 6, 0, 1), bar(1, 6, 3, 4), bar(5, 6, 1, 3)},
             {}},
            {U'7', 5, {bar(0, 5, 8, 9), bar(0, 1, 6, 8), bar(4, 5, 5, 8)}, sevenStroke},
            {U'8',
             7,
             {bar(0, 7, 0, 1), bar(0, 2, 1, 4.5), bar(5, 7, 1, 4.5), bar(2, 5, 4, 4.5), bar(1, 6, 4.5, 5),
              bar(1, 2, 5, 8), bar(5, 6, 5, 8), bar(1, 6, 8, 9)},
             {}},
            {U'9', 6, {bar(0, 6, 8, 9), bar(0, 1, 5, 8), bar(5, 6, 5, 8), bar(0, 6, 4, 5), bar(4, 6, 0, 4)}, {}},
            {U'A', 7, {bar(0, 2, 1.5, 7.5), bar(4, 7, 0, 3), bar(4, 7, 6, 9)}, {}},
            {U'B', 7, {bar(0, 2, 0, 4), bar(3, 4, 2.25, 6.75), bar(5, 7, 5, 9)}, {}},
            {U'C', 7, {bar(0, 1, 1.5, 7.5), bar(2, 3, 1.5, 7.5), bar(4, 7, 4.5, 8.5)}, {}},
            {U'D', 7, {bar(0, 2, 2.5, 6.5), bar(3, 5, 2.5, 6.5), bar(6, 7, 2.5, 6.5)}, {}},
        };
    }();
    return all;
}

QPainterPath figurePath(const Figure& f)
{
    QPainterPath bars;
    bars.setFillRule(Qt::WindingFill);
    for (const QRectF& r : f.bars)
        bars.addRect(QRectF(r.topLeft() * kFigureScale, r.size() * kFigureScale));
    return f.other.isEmpty() ? bars : bars.united(f.other);
}

QString text(char32_t c)
{
    return QString::fromUcs4(&c, 1);
}

TEST(MicrFont, EveryCharacterHasTheE13BPitchWidthAndHeight)
{
    const QRawFont font = rawFont();
    ASSERT_TRUE(font.isValid());
    EXPECT_EQ(font.familyName(), QStringLiteral("MICR E13B"));
    EXPECT_EQ(font.unitsPerEm(), 1000);
    for (const Figure& f : figures()) {
        SCOPED_TRACE(text(f.character).toStdString());
        const quint32 glyph = glyphOf(font, f.character);
        ASSERT_NE(glyph, 0U) << "not mapped";
        // A symbol prints for its letter in either case and for its own code.
        if (f.character >= U'A') {
            EXPECT_EQ(glyphOf(font, f.character - U'A' + U'a'), glyph);
            EXPECT_EQ(glyphOf(font, f.character - U'A' + U'\u2446'), glyph);
        }
        EXPECT_DOUBLE_EQ(font.advancesForGlyphIndexes(QList<quint32>{glyph}).first().x(), 750.0);
        // Placed by the right edge, inside its 0.125 in cell; one grid unit is 78 font units.
        const QRectF box = font.pathForGlyph(glyph).boundingRect();
        const QRectF figure = figurePath(f).boundingRect();
        const QRectF expected(figure.topLeft() / kFigureScale, figure.size() / kFigureScale);
        EXPECT_NEAR(box.right(), 663.0, 1);
        EXPECT_NEAR(box.width(), expected.width() * 78, 1);
        EXPECT_NEAR(-box.top(), expected.bottom() * 78, 1);
        EXPECT_NEAR(-box.bottom(), expected.top() * 78, 1);
    }
    // Letters other than the four symbol letters are not MICR characters.
    EXPECT_EQ(glyphOf(font, U'E'), 0U);
    EXPECT_EQ(glyphOf(font, U'-'), 0U);
}

// The fourteen characters printed through the renderer to a PDF and read back at 600 dpi.
class PrintedMicrCharacters : public ::testing::Test {
protected:
    static constexpr int kDpi = 600;
    static constexpr double kCheckRight = 8.4;
    static constexpr double kCheckBottom = 1.0;

    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        const QString pdf = s_dir->filePath(QStringLiteral("glyphs.pdf"));
        {
            QPdfWriter writer(pdf);
            writer.setPageSize(QPageSize(QSizeF(8.5, 1.5), QPageSize::Inch));
            writer.setPageMargins(QMarginsF());
            writer.setResolution(1200);
            QPainter painter(&writer);
            ReportRenderer::drawMicrLine(painter, line(), kCheckRight, kCheckBottom, 1200, 1200);
        }
        s_page = new QImage(test::rasterise(pdf, kDpi));
    }
    static void TearDownTestSuite()
    {
        delete s_page;
        delete s_dir;
    }

    // One of each, a blank between, so that no character's cell touches another's ink.
    static QString line()
    {
        QString all;
        for (const Figure& f : figures())
            all += text(f.character) + QLatin1Char(' ');
        return all.trimmed();
    }

    // The pixel column of a character's right edge and the pixel row of the baseline.
    static double rightEdgePx(qsizetype index)
    {
        const int position = ReportRenderer::micrPositions(line()).at(index * 2);
        return (kCheckRight - ReportRenderer::kMicrFirstPosition - (position - 1) * ReportRenderer::kMicrPitch) * kDpi;
    }
    static double baselinePx() { return (kCheckBottom - ReportRenderer::kMicrBaseline) * kDpi; }
    static double unitPx() { return 0.013 * kDpi; }

    // Whether the figure of the character at `index` inks the point (x, y), in pixels.
    static bool figureInk(const QPainterPath& path, qsizetype index, double x, double y)
    {
        const Figure& f = figures().at(index);
        return path.contains(QPointF((x - rightEdgePx(index)) / unitPx() + f.width, (baselinePx() - y) / unitPx()) *
                             kFigureScale);
    }

    // The signal a reader's head gives as the character passes under it from its right edge: the change
    // in the amount of ink under the head, column by column, as a head whose gap spans a few thousandths
    // of an inch sees it (a Gaussian of that width). `inkAt` gives the ink of a point from 0 to 1.
    template <typename InkAt> static QList<double> waveform(qsizetype index, InkAt inkAt)
    {
        const int right = static_cast<int>(std::lround(rightEdgePx(index))) + 6;
        const int columns = static_cast<int>(0.125 * kDpi) + 12;
        const int top = static_cast<int>(baselinePx() - 9.5 * unitPx());
        const int bottom = static_cast<int>(baselinePx() + 0.5 * unitPx());
        QList<double> amount;
        for (int k = 0; k < columns; ++k) {
            double sum = 0;
            for (int y = top; y < bottom; ++y)
                sum += inkAt(right - k + 0.5, y + 0.5);
            amount << sum;
        }
        constexpr double kSigma = 2.0; // pixels: 0.0033 in at 600 dpi
        QList<double> signal;
        for (int k = 0; k < columns; ++k) {
            double smoothed = 0;
            for (int j = -6; j <= 6; ++j) {
                const int at = std::clamp(k + j, 0, columns - 1);
                const int next = std::clamp(k + j + 1, 0, columns - 1);
                smoothed += (amount[next] - amount[at]) * std::exp(-j * j / (2 * kSigma * kSigma));
            }
            signal << smoothed;
        }
        return signal;
    }

    static inline QTemporaryDir* s_dir = nullptr;
    static inline QImage* s_page = nullptr;
};

// Every edge of every character lies within 0.0015 in of the standard's figure: widths, bars, heights.
TEST_F(PrintedMicrCharacters, EveryEdgeLiesOnTheStandardsFigure)
{
    ASSERT_FALSE(s_page->isNull()) << "pdftoppm (poppler-utils) is needed to read the PDF back";
    const double tolerance = 0.0015 * kDpi; // pixels
    for (qsizetype i = 0; i < figures().size(); ++i) {
        const QPainterPath path = figurePath(figures().at(i));
        SCOPED_TRACE(text(figures().at(i).character).toStdString());
        const int x0 = static_cast<int>(rightEdgePx(i) - 0.125 * kDpi);
        const int x1 = static_cast<int>(rightEdgePx(i)) + 6;
        const int y0 = static_cast<int>(baselinePx() - 10 * unitPx());
        const int y1 = static_cast<int>(baselinePx() + unitPx());
        int misplaced = 0;
        int inked = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                const bool printed = test::ink(*s_page, x, y);
                inked += printed ? 1 : 0;
                const double cx = x + 0.5;
                const double cy = y + 0.5;
                if (printed == figureInk(path, i, cx, cy))
                    continue;
                // A pixel may differ from the figure only where one of the figure's edges passes within
                // the tolerance of its centre.
                bool nearEdge = false;
                for (double dx : {-tolerance, 0.0, tolerance}) {
                    for (double dy : {-tolerance, 0.0, tolerance})
                        nearEdge = nearEdge || figureInk(path, i, cx + dx, cy + dy) == printed;
                }
                if (!nearEdge && ++misplaced <= 5)
                    ADD_FAILURE() << "pixel " << x - x0 << "," << y - y0 << (printed ? " inked" : " blank")
                                  << " off the figure, at " << (cx - rightEdgePx(i)) / unitPx() + figures().at(i).width
                                  << "," << (baselinePx() - cy) / unitPx() << " units, grey "
                                  << qGray(s_page->pixel(x, y));
            }
        }
        EXPECT_EQ(misplaced, 0);
        EXPECT_GT(inked, 0.5 * path.boundingRect().width() / kFigureScale * unitPx() * unitPx()) << "too little ink";
    }
}

// A simulated magnetic read: the waveform of each printed character is closer to its own figure's than
// to any other character's, by a clear margin.
TEST_F(PrintedMicrCharacters, AMagneticReadTellsEveryCharacterFromEveryOther)
{
    ASSERT_FALSE(s_page->isNull());
    QList<QList<double>> references;
    QList<QList<double>> printed;
    for (qsizetype i = 0; i < figures().size(); ++i) {
        const QPainterPath path = figurePath(figures().at(i));
        // The figure's ink over the pixel, from four points across it; the print's from its grey.
        references << waveform(i, [&](double x, double y) {
            double ink = 0;
            for (double dx : {-0.375, -0.125, 0.125, 0.375})
                ink += figureInk(path, i, x + dx, y) ? 0.25 : 0;
            return ink;
        });
        printed << waveform(i, [](double x, double y) {
            return 1.0 - qGray(s_page->pixel(static_cast<int>(x), static_cast<int>(y))) / 255.0;
        });
    }
    const auto distance = [](const QList<double>& a, const QList<double>& b) {
        double sum = 0;
        for (qsizetype k = 0; k < a.size(); ++k)
            sum += (a[k] - b[k]) * (a[k] - b[k]);
        return std::sqrt(sum);
    };
    for (qsizetype i = 0; i < printed.size(); ++i) {
        SCOPED_TRACE(text(figures().at(i).character).toStdString());
        const double own = distance(printed[i], references[i]);
        double nearestOther = std::numeric_limits<double>::max();
        for (qsizetype j = 0; j < references.size(); ++j) {
            if (j != i)
                nearestOther = std::min(nearestOther, distance(printed[i], references[j]));
        }
        EXPECT_LT(own * 3, nearestOther) << "own " << own << ", nearest other " << nearestOther;
    }
}

// Strict readers (printers, Windows) check the table and file checksums that FreeType ignores.
TEST(MicrFont, FileHasTheRequiredTablesWithValidChecksums)
{
    const QByteArray& data = MicrFont::fontData();
    ASSERT_GE(data.size(), 12);
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    const auto sum = [&](qsizetype from, qsizetype length) {
        quint32 total = 0;
        for (qsizetype i = 0; i < length; i += 4) {
            uchar word[4] = {};
            for (int k = 0; k < 4 && from + i + k < data.size() && i + k < length; ++k)
                word[k] = bytes[from + i + k];
            total += qFromBigEndian<quint32>(word);
        }
        return total;
    };
    EXPECT_EQ(sum(0, data.size()), 0xB1B0AFBAU);
    std::map<QByteArray, bool> found;
    const int tables = qFromBigEndian<quint16>(bytes + 4);
    QByteArray previousTag;
    for (int t = 0; t < tables; ++t) {
        const uchar* record = bytes + 12 + 16 * t;
        const QByteArray tag(reinterpret_cast<const char*>(record), 4);
        EXPECT_LT(previousTag, tag) << "table directory must be sorted";
        previousTag = tag;
        const quint32 offset = qFromBigEndian<quint32>(record + 8);
        const quint32 length = qFromBigEndian<quint32>(record + 12);
        ASSERT_LE(offset + length, static_cast<quint32>(data.size())) << tag.constData();
        EXPECT_EQ(offset % 4, 0U) << tag.constData();
        quint32 expected = sum(offset, length);
        if (tag == "head") // its checksum is taken with checkSumAdjustment at zero
            expected -= qFromBigEndian<quint32>(bytes + offset + 8);
        EXPECT_EQ(qFromBigEndian<quint32>(record + 4), expected) << tag.constData();
        found[tag] = true;
    }
    for (const char* tag : {"head", "hhea", "maxp", "OS/2", "hmtx", "cmap", "loca", "glyf", "name", "post"})
        EXPECT_TRUE(found[tag]) << tag;
}

TEST(MicrFont, RegisteredOnceAndPrintsAtExactlyOneEighthInchPerCharacter)
{
    const QString family = registerMicrFont();
    EXPECT_EQ(family, QStringLiteral("MICR E13B"));
    EXPECT_EQ(registerMicrFont(), family);
    EXPECT_TRUE(QFontDatabase::families().contains(family));

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("micr.pdf"));
    const QString line = QStringLiteral("A0123456789A");
    {
        QPdfWriter writer(pdf);
        writer.setPageSize(QPageSize(QSizeF(8.5, 3.5), QPageSize::Inch)); // a draft, not Qt's A4
        writer.setResolution(1200);
        QPainter painter(&writer);
        QFont font(family);
        font.setPointSize(12);
        painter.setFont(font);
        ASSERT_EQ(QFontInfo(painter.font()).family(), family);
        // Twelve characters at 0.125 in: 1.5 in, 1800 dots at 1200 dpi.
        EXPECT_NEAR(QFontMetricsF(font, &writer).horizontalAdvance(line), 1800.0, 0.5);
        painter.drawText(QPointF(1200, 3000), line);
    }
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    ASSERT_FALSE(pdftotext.isEmpty()) << "pdftotext (poppler-utils) is needed to read the PDF back";
    QProcess extract;
    extract.start(pdftotext, {pdf, QStringLiteral("-")});
    ASSERT_TRUE(extract.waitForFinished(30000));
    const QString text = QString::fromUtf8(extract.readAllStandardOutput());
    // Qt draws text as shapes when it cannot embed a font; then nothing would come back.
    EXPECT_TRUE(text.contains(QStringLiteral("0123456789"))) << text.toStdString();
}

} // namespace
