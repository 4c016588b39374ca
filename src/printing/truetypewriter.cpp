#include "printing/truetypewriter.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace vellora {

namespace {

// The fixed creation date keeps the bytes of a built font the same from run to run (2026-01-01, counted
// in seconds from 1904-01-01 as the format wants).
constexpr qint64 kCreated = 3850070400LL;

// Appends big-endian values, the byte order of every TrueType table.
class Out {
public:
    explicit Out(QByteArray& data) : m_data(data) {}
    void u8(int v) { m_data.append(static_cast<char>(v & 0xFF)); }
    void u16(int v)
    {
        u8(v >> 8);
        u8(v);
    }
    void i16(int v) { u16(v & 0xFFFF); }
    void u32(quint32 v)
    {
        u16(static_cast<int>(v >> 16));
        u16(static_cast<int>(v & 0xFFFF));
    }
    void i64(qint64 v)
    {
        u32(static_cast<quint32>(static_cast<quint64>(v) >> 32));
        u32(static_cast<quint32>(v & 0xFFFFFFFF));
    }
    void tag(const char* t) { m_data.append(t, 4); }
    void bytes(const QByteArray& b) { m_data.append(b); }
    void padTo4()
    {
        while (m_data.size() % 4 != 0)
            u8(0);
    }

private:
    QByteArray& m_data;
};

quint32 checksum(const QByteArray& data)
{
    quint32 sum = 0;
    for (qsizetype i = 0; i < data.size(); i += 4) {
        quint32 word = 0;
        for (int k = 0; k < 4; ++k) {
            const qsizetype at = i + k;
            word = (word << 8) | (at < data.size() ? static_cast<quint8>(data[at]) : 0U);
        }
        sum += word;
    }
    return sum;
}

// searchRange, entrySelector and rangeShift of a binary-searchable table of `count` entries of `size` bytes.
struct Search {
    int range;
    int selector;
    int shift;
};
Search searchFields(int count, int size)
{
    int power = 1;
    int selector = 0;
    while (power * 2 <= count) {
        power *= 2;
        ++selector;
    }
    return {power * size, selector, count * size - power * size};
}

// The standard Macintosh glyph names 'post' refers to by number; other names are written out.
int macGlyphIndex(const QString& name)
{
    static const QMap<QString, int> known = {
        {QStringLiteral(".notdef"), 0}, {QStringLiteral("space"), 3},  {QStringLiteral("zero"), 19},
        {QStringLiteral("one"), 20},    {QStringLiteral("two"), 21},   {QStringLiteral("three"), 22},
        {QStringLiteral("four"), 23},   {QStringLiteral("five"), 24},  {QStringLiteral("six"), 25},
        {QStringLiteral("seven"), 26},  {QStringLiteral("eight"), 27}, {QStringLiteral("nine"), 28},
    };
    return known.value(name, -1);
}

} // namespace

TrueTypeWriter::TrueTypeWriter(const QString& familyName, const QString& postscriptName, const Metrics& metrics)
    : m_family(familyName), m_postscriptName(postscriptName), m_metrics(metrics)
{
}

int TrueTypeWriter::addGlyph(const Glyph& glyph)
{
    m_glyphs.append(glyph);
    return static_cast<int>(m_glyphs.size() - 1);
}

void TrueTypeWriter::mapCharacter(char32_t code, int glyphIndex)
{
    if (code >= 0xFFFF || glyphIndex < 0 || glyphIndex >= m_glyphs.size())
        throw std::invalid_argument("character code or glyph out of range");
    m_cmap.insert(code, glyphIndex);
}

void TrueTypeWriter::Box::add(const Box& other)
{
    if (other.empty)
        return;
    if (empty) {
        *this = other;
        return;
    }
    xMin = std::min(xMin, other.xMin);
    yMin = std::min(yMin, other.yMin);
    xMax = std::max(xMax, other.xMax);
    yMax = std::max(yMax, other.yMax);
}

TrueTypeWriter::Box TrueTypeWriter::glyphBounds(int index) const
{
    Box bounds;
    for (const QPolygon& contour : m_glyphs[index].contours)
        for (const QPoint& p : contour)
            bounds.add({p.x(), p.y(), p.x(), p.y(), false});
    return bounds;
}

TrueTypeWriter::Box TrueTypeWriter::fontBounds() const
{
    Box all;
    for (int i = 0; i < m_glyphs.size(); ++i)
        all.add(glyphBounds(i));
    return all;
}

QByteArray TrueTypeWriter::headTable() const
{
    const Box b = fontBounds();
    QByteArray d;
    Out o(d);
    o.u32(0x00010000); // version
    o.u32(0x00010000); // fontRevision 1.0
    o.u32(0);          // checkSumAdjustment, set once the whole font is known
    o.u32(0x5F0F3CF5); // magic
    o.u16(0x0009);     // baseline at y=0, integer scaling
    o.u16(m_metrics.unitsPerEm);
    o.i64(kCreated);
    o.i64(kCreated);
    o.i16(b.xMin);
    o.i16(b.yMin);
    o.i16(b.xMax);
    o.i16(b.yMax);
    o.u16(0); // macStyle
    o.u16(8); // lowestRecPPEM
    o.i16(2); // fontDirectionHint
    o.i16(1); // long 'loca' offsets
    o.i16(0);
    return d;
}

QByteArray TrueTypeWriter::hheaTable() const
{
    int maxAdvance = 0;
    int minLsb = std::numeric_limits<int>::max();
    int minRsb = std::numeric_limits<int>::max();
    int maxExtent = 0;
    for (int i = 0; i < m_glyphs.size(); ++i) {
        maxAdvance = std::max(maxAdvance, m_glyphs[i].advance);
        const Box b = glyphBounds(i);
        if (b.empty)
            continue;
        minLsb = std::min(minLsb, b.xMin);
        minRsb = std::min(minRsb, m_glyphs[i].advance - b.xMax);
        maxExtent = std::max(maxExtent, b.xMax);
    }
    if (minLsb == std::numeric_limits<int>::max())
        minLsb = minRsb = 0;
    QByteArray d;
    Out o(d);
    o.u32(0x00010000);
    o.i16(m_metrics.ascender);
    o.i16(m_metrics.descender);
    o.i16(m_metrics.lineGap);
    o.u16(maxAdvance);
    o.i16(minLsb);
    o.i16(minRsb);
    o.i16(maxExtent);
    o.i16(1); // caret upright
    o.i16(0);
    o.i16(0);
    for (int i = 0; i < 4; ++i)
        o.i16(0);
    o.i16(0); // metricDataFormat
    o.u16(static_cast<int>(m_glyphs.size()));
    return d;
}

QByteArray TrueTypeWriter::maxpTable() const
{
    int maxPoints = 0;
    int maxContours = 0;
    for (const Glyph& g : m_glyphs) {
        int points = 0;
        for (const QPolygon& c : g.contours)
            points += static_cast<int>(c.size());
        maxPoints = std::max(maxPoints, points);
        maxContours = std::max(maxContours, static_cast<int>(g.contours.size()));
    }
    QByteArray d;
    Out o(d);
    o.u32(0x00010000);
    o.u16(static_cast<int>(m_glyphs.size()));
    o.u16(maxPoints);
    o.u16(maxContours);
    o.u16(0);                   // maxComponentPoints
    o.u16(0);                   // maxComponentContours
    o.u16(2);                   // maxZones
    for (int i = 0; i < 9; ++i) // twilight points, storage, functions, instructions, stack, ... : no hinting
        o.u16(0);
    return d;
}

QByteArray TrueTypeWriter::os2Table() const
{
    qint64 advanceSum = 0;
    int counted = 0;
    for (const Glyph& g : m_glyphs) {
        if (g.advance > 0) {
            advanceSum += g.advance;
            ++counted;
        }
    }
    const char32_t first = m_cmap.isEmpty() ? 0 : m_cmap.firstKey();
    const char32_t last = m_cmap.isEmpty() ? 0 : m_cmap.lastKey();
    quint32 range1 = 0;
    quint32 range2 = 0;
    for (auto it = m_cmap.cbegin(); it != m_cmap.cend(); ++it) {
        if (it.key() >= 0x20 && it.key() <= 0x7E)
            range1 |= 1U; // Basic Latin
        if (it.key() >= 0x2440 && it.key() <= 0x245F)
            range2 |= 1U << (40 - 32); // Optical Character Recognition
    }
    QByteArray d;
    Out o(d);
    o.u16(4); // version
    o.i16(counted > 0 ? static_cast<int>(advanceSum / counted) : 0);
    o.u16(400); // weight: regular
    o.u16(5);   // width: medium
    o.u16(0);   // fsType: installable, so a PDF may embed it
    const int em = m_metrics.unitsPerEm;
    o.i16(em * 65 / 100); // subscript x size
    o.i16(em * 60 / 100);
    o.i16(0);
    o.i16(em * 75 / 1000);
    o.i16(em * 65 / 100); // superscript
    o.i16(em * 60 / 100);
    o.i16(0);
    o.i16(em * 35 / 100);
    o.i16(em * 5 / 100); // strikeout size and position
    o.i16(m_metrics.capHeight / 2);
    o.i16(0); // family class
    // PANOSE: Latin text, everything else "any" but the proportion.
    const int panose[10] = {2, 0, 0, m_metrics.fixedPitch ? 9 : 0, 0, 0, 0, 0, 0, 0};
    for (int p : panose)
        o.u8(p);
    o.u32(range1);
    o.u32(range2);
    o.u32(0);
    o.u32(0);
    o.tag("VLRA");
    o.u16(0x0040); // regular
    o.u16(static_cast<int>(first));
    o.u16(static_cast<int>(last));
    o.i16(m_metrics.ascender);
    o.i16(m_metrics.descender);
    o.i16(m_metrics.lineGap);
    // Windows clips at these: they must hold every glyph.
    const Box all = fontBounds();
    o.u16(std::max(m_metrics.ascender, all.yMax));
    o.u16(std::max(-m_metrics.descender, -all.yMin));
    o.u32(1); // code page Latin 1
    o.u32(0);
    o.i16(m_metrics.xHeight);
    o.i16(m_metrics.capHeight);
    o.u16(0);    // default character: glyph 0
    o.u16(0x20); // break character
    o.u16(1);    // no contextual lookups
    return d;
}

QByteArray TrueTypeWriter::hmtxTable() const
{
    QByteArray d;
    Out o(d);
    for (int i = 0; i < m_glyphs.size(); ++i) {
        o.u16(m_glyphs[i].advance);
        o.i16(glyphBounds(i).xMin);
    }
    return d;
}

QByteArray TrueTypeWriter::cmapTable() const
{
    // Format 4: runs of consecutive codes whose glyphs are consecutive as well share one delta.
    struct Segment {
        int start;
        int end;
        int delta;
    };
    QList<Segment> segments;
    for (auto it = m_cmap.cbegin(); it != m_cmap.cend(); ++it) {
        const int code = static_cast<int>(it.key());
        const int delta = (it.value() - code) & 0xFFFF;
        if (!segments.isEmpty() && segments.last().end == code - 1 && segments.last().delta == delta)
            segments.last().end = code;
        else
            segments.append({code, code, delta});
    }
    segments.append({0xFFFF, 0xFFFF, 1}); // the closing segment the format requires

    const int segCount = static_cast<int>(segments.size());
    QByteArray sub;
    Out s(sub);
    s.u16(4);
    s.u16(16 + 8 * segCount); // length
    s.u16(0);                 // language
    const Search search = searchFields(segCount, 2);
    s.u16(segCount * 2);
    s.u16(search.range);
    s.u16(search.selector);
    s.u16(search.shift);
    for (const Segment& g : segments)
        s.u16(g.end);
    s.u16(0);
    for (const Segment& g : segments)
        s.u16(g.start);
    for (const Segment& g : segments)
        s.u16(g.delta);
    for (int i = 0; i < segCount; ++i)
        s.u16(0); // idRangeOffset: deltas only

    QByteArray d;
    Out o(d);
    o.u16(0);
    o.u16(2);
    const int offset = 4 + 2 * 8;
    o.u16(0); // Unicode, BMP
    o.u16(3);
    o.u32(offset);
    o.u16(3); // Windows, Unicode BMP
    o.u16(1);
    o.u32(offset);
    o.bytes(sub);
    return d;
}

QByteArray TrueTypeWriter::nameTable() const
{
    const QList<QPair<int, QString>> names = {
        {1, m_family}, {2, QStringLiteral("Regular")},       {3, QStringLiteral("Vellora: ") + m_family},
        {4, m_family}, {5, QStringLiteral("Version 1.000")}, {6, m_postscriptName},
    };
    struct Record {
        int platform;
        int encoding;
        int language;
        int nameId;
        QByteArray text;
    };
    QList<Record> records;
    for (const auto& [id, text] : names)
        records.append({1, 0, 0, id, text.toLatin1()}); // Macintosh Roman: our names are ASCII
    for (const auto& [id, text] : names) {
        QByteArray utf16;
        Out u(utf16);
        for (QChar c : text)
            u.u16(c.unicode());
        records.append({3, 1, 0x409, id, utf16});
    }
    QByteArray strings;
    QByteArray d;
    Out o(d);
    o.u16(0);
    o.u16(static_cast<int>(records.size()));
    o.u16(6 + 12 * static_cast<int>(records.size()));
    for (const Record& r : records) {
        o.u16(r.platform);
        o.u16(r.encoding);
        o.u16(r.language);
        o.u16(r.nameId);
        o.u16(static_cast<int>(r.text.size()));
        o.u16(static_cast<int>(strings.size()));
        strings.append(r.text);
    }
    o.bytes(strings);
    return d;
}

QByteArray TrueTypeWriter::postTable() const
{
    QByteArray d;
    Out o(d);
    o.u32(0x00020000); // version 2: with glyph names
    o.u32(0);          // italic angle
    o.i16(m_metrics.underlinePosition);
    o.i16(m_metrics.underlineThickness);
    o.u32(m_metrics.fixedPitch ? 1 : 0);
    for (int i = 0; i < 4; ++i)
        o.u32(0); // memory hints
    o.u16(static_cast<int>(m_glyphs.size()));
    QByteArray extra;
    int nextIndex = 258;
    for (const Glyph& g : m_glyphs) {
        const int mac = macGlyphIndex(g.name);
        if (mac >= 0) {
            o.u16(mac);
            continue;
        }
        const QByteArray name = g.name.toLatin1().left(63);
        extra.append(static_cast<char>(name.size()));
        extra.append(name);
        o.u16(nextIndex++);
    }
    o.bytes(extra);
    return d;
}

void TrueTypeWriter::glyfAndLocaTables(QByteArray& glyf, QByteArray& loca) const
{
    Out l(loca);
    Out g(glyf);
    for (int index = 0; index < m_glyphs.size(); ++index) {
        l.u32(static_cast<quint32>(glyf.size()));
        const Glyph& glyph = m_glyphs[index];
        if (glyph.contours.isEmpty())
            continue; // an empty glyph has no data at all
        const Box b = glyphBounds(index);
        g.i16(static_cast<int>(glyph.contours.size()));
        g.i16(b.xMin);
        g.i16(b.yMin);
        g.i16(b.xMax);
        g.i16(b.yMax);
        int end = -1;
        for (const QPolygon& c : glyph.contours) {
            end += static_cast<int>(c.size());
            g.u16(end);
        }
        g.u16(0); // no instructions

        // Points are stored as deltas: one byte where they fit, none where the coordinate repeats.
        QByteArray flags;
        QByteArray xs;
        QByteArray ys;
        Out fx(xs);
        Out fy(ys);
        QPoint previous(0, 0);
        for (const QPolygon& c : glyph.contours) {
            for (const QPoint& p : c) {
                int flag = 0x01; // on the curve
                const int dx = p.x() - previous.x();
                const int dy = p.y() - previous.y();
                if (dx == 0) {
                    flag |= 0x10;
                } else if (dx > -256 && dx < 256) {
                    flag |= 0x02 | (dx > 0 ? 0x10 : 0);
                    fx.u8(std::abs(dx));
                } else {
                    fx.i16(dx);
                }
                if (dy == 0) {
                    flag |= 0x20;
                } else if (dy > -256 && dy < 256) {
                    flag |= 0x04 | (dy > 0 ? 0x20 : 0);
                    fy.u8(std::abs(dy));
                } else {
                    fy.i16(dy);
                }
                flags.append(static_cast<char>(flag));
                previous = p;
            }
        }
        g.bytes(flags);
        g.bytes(xs);
        g.bytes(ys);
        g.padTo4();
    }
    l.u32(static_cast<quint32>(glyf.size()));
}

QByteArray TrueTypeWriter::build() const
{
    if (m_glyphs.isEmpty())
        throw std::logic_error("a font needs at least the .notdef glyph");
    QByteArray glyf;
    QByteArray loca;
    glyfAndLocaTables(glyf, loca);
    // Sorted by tag, as the table directory must be.
    const QList<QPair<const char*, QByteArray>> tables = {
        {"OS/2", os2Table()},  {"cmap", cmapTable()}, {"glyf", glyf}, {"head", headTable()},
        {"hhea", hheaTable()}, {"hmtx", hmtxTable()}, {"loca", loca}, {"maxp", maxpTable()},
        {"name", nameTable()}, {"post", postTable()},
    };

    QByteArray font;
    Out o(font);
    const int count = static_cast<int>(tables.size());
    const Search search = searchFields(count, 16);
    o.u32(0x00010000); // TrueType outlines
    o.u16(count);
    o.u16(search.range);
    o.u16(search.selector);
    o.u16(search.shift);
    quint32 offset = static_cast<quint32>(12 + 16 * count);
    qsizetype headOffset = 0;
    for (const auto& [tag, data] : tables) {
        o.tag(tag);
        o.u32(checksum(data));
        o.u32(offset);
        o.u32(static_cast<quint32>(data.size()));
        if (qstrcmp(tag, "head") == 0)
            headOffset = offset;
        offset += static_cast<quint32>((data.size() + 3) / 4 * 4);
    }
    for (const auto& [tag, data] : tables) {
        o.bytes(data);
        o.padTo4();
    }
    const quint32 adjustment = 0xB1B0AFBA - checksum(font);
    for (int k = 0; k < 4; ++k)
        font[headOffset + 8 + k] = static_cast<char>((adjustment >> (24 - 8 * k)) & 0xFF);
    return font;
}

} // namespace vellora
