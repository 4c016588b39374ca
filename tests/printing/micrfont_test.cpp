#include "printing/micrfont.h"

#include <gtest/gtest.h>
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

TEST(MicrFont, EveryCharacterHasTheE13BPitchAndHeight)
{
    const QRawFont font = rawFont();
    ASSERT_TRUE(font.isValid());
    EXPECT_EQ(font.familyName(), QStringLiteral("MICR E13B"));
    EXPECT_EQ(font.unitsPerEm(), 1000);
    for (const MicrFont::Design& design : MicrFont::designs()) {
        for (char32_t c : design.characters) {
            SCOPED_TRACE(design.glyphName.toStdString() + " for U+" + QString::number(c, 16).toStdString());
            const quint32 glyph = glyphOf(font, c);
            ASSERT_NE(glyph, 0U) << "not mapped";
            EXPECT_DOUBLE_EQ(font.advancesForGlyphIndexes(QList<quint32>{glyph}).first().x(), 750.0);
            if (design.rows.isEmpty())
                continue;
            const QRectF box = font.pathForGlyph(glyph).boundingRect();
            ASSERT_FALSE(box.isEmpty());
            // Placed by the right edge, inside its 0.125 in cell.
            EXPECT_DOUBLE_EQ(box.right(), 663.0);
            EXPECT_GE(box.left(), 0.0);
            // Between the baseline and nine grid units (0.117 in at 12 pt) above it; all but the on-us and
            // dash symbols take the full height.
            EXPECT_LE(box.bottom(), 0.0);
            EXPECT_GE(box.top(), -702.0);
            const bool shortSymbol =
                design.glyphName == QLatin1String("uni2448") || design.glyphName == QLatin1String("uni2449");
            if (!shortSymbol) {
                EXPECT_DOUBLE_EQ(box.top(), -702.0);
                EXPECT_DOUBLE_EQ(box.bottom(), 0.0);
            }
        }
    }
    // Letters other than the four symbol letters are not MICR characters.
    EXPECT_EQ(glyphOf(font, U'E'), 0U);
}

// The outline the platform reads back must be the design, cell for cell: this catches a wrong point
// encoding, a wrong turn in the tracing and holes that fill up.
TEST(MicrFont, GlyphOutlinesMatchTheirDesignsCellByCell)
{
    const QRawFont font = rawFont();
    ASSERT_TRUE(font.isValid());
    for (const MicrFont::Design& design : MicrFont::designs()) {
        if (design.characters.isEmpty() || design.rows.isEmpty())
            continue;
        QPainterPath path = font.pathForGlyph(glyphOf(font, design.characters.first()));
        path.setFillRule(Qt::WindingFill); // as rasterisers fill TrueType outlines
        ASSERT_EQ(design.rows.size(), MicrFont::kRows);
        for (int r = 0; r < MicrFont::kRows; ++r) {
            for (int c = 0; c < design.width(); ++c) {
                const QPointF centre(design.left() + (c + 0.5) * MicrFont::kCellUnits,
                                     -(MicrFont::kRows - r - 0.5) * MicrFont::kCellUnits);
                EXPECT_EQ(path.contains(centre), design.rows[r][c] == u'#')
                    << design.glyphName.toStdString() << " row " << r << " column " << c;
            }
        }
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
