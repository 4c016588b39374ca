#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPolygon>
#include <QString>

namespace vellora {

// Writes a small TrueType font (straight-edged outlines only) into memory: the tables a rasteriser, a PDF
// writer and text extraction need, and nothing else.
class TrueTypeWriter {
public:
    struct Glyph {
        QString name;             // PostScript glyph name ("zero", "uni2446"), kept in 'post' for text extraction
        int advance = 0;          // font units
        QList<QPolygon> contours; // closed, on-curve points in font units, y up; filled area on the right
                                  // (outer contours clockwise, holes counter-clockwise)
    };

    struct Metrics {
        int unitsPerEm = 1000;
        int ascender = 800; // above the baseline
        int descender = -200;
        int lineGap = 0;
        int capHeight = 700;
        int xHeight = 500;
        int underlinePosition = -100;
        int underlineThickness = 50;
        bool fixedPitch = false;
    };

    TrueTypeWriter(const QString& familyName, const QString& postscriptName, const Metrics& metrics);

    // The first glyph added is glyph 0, the one shown for characters the font lacks (".notdef").
    int addGlyph(const Glyph& glyph);
    void mapCharacter(char32_t code, int glyphIndex); // codes up to U+FFFF
    int glyphCount() const { return static_cast<int>(m_glyphs.size()); }

    QByteArray build() const;

private:
    QByteArray headTable() const;
    QByteArray hheaTable() const;
    QByteArray maxpTable() const;
    QByteArray os2Table() const;
    QByteArray hmtxTable() const;
    QByteArray cmapTable() const;
    QByteArray nameTable() const;
    QByteArray postTable() const;
    void glyfAndLocaTables(QByteArray& glyf, QByteArray& loca) const;
    struct Box {
        int xMin = 0;
        int yMin = 0;
        int xMax = 0;
        int yMax = 0;
        bool empty = true;
        void add(const Box& other);
    };
    Box glyphBounds(int index) const;
    Box fontBounds() const;

    QString m_family;
    QString m_postscriptName;
    Metrics m_metrics;
    QList<Glyph> m_glyphs;
    QMap<char32_t, int> m_cmap;
};

} // namespace vellora
