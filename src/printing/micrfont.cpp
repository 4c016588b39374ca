#include "printing/micrfont.h"

#include "printing/truetypewriter.h"

#include <algorithm>
#include <cmath>
#include <QFontDatabase>
#include <QPainterPath>
#include <QPolygon>

namespace vellora {

namespace {

QPolygonF bar(double x0, double x1, double y0, double y1)
{
    return QPolygonF(QRectF(x0, y0, x1 - x0, y1 - y0));
}

// A rectangle with its corners rounded to `radius`, the arcs in short straight steps (TrueType outlines
// here are straight-edged; a step strays less than 0.0002 in from the arc).
QPolygonF roundedBar(double x0, double x1, double y0, double y1, double radius)
{
    constexpr int kSteps = 8;
    const QPointF centres[4] = {
        {x1 - radius, y0 + radius}, {x1 - radius, y1 - radius}, {x0 + radius, y1 - radius}, {x0 + radius, y0 + radius}};
    QPolygonF polygon;
    for (int corner = 0; corner < 4; ++corner) {
        for (int i = 0; i <= kSteps; ++i) {
            const double angle = (corner - 1 + double(i) / kSteps) * M_PI / 2;
            polygon << centres[corner] + radius * QPointF(std::cos(angle), std::sin(angle));
        }
    }
    return polygon;
}

// The fourteen characters from the standard's character drawings, in grid units of 0.013 in: the digits
// 1 and 2 are 4 units wide, 3, 5 and 7 five, 4, 6 and 9 six, 0 and 8 seven, and so are the symbols.
// Strokes are one unit thick; the wider zones (the feet of 1, 3, 4 and 9, the lower sides of 8, the
// symbols' blocks) are what give each character its own signal under a reader's head.
QList<MicrFont::Design> makeDesigns()
{
    using D = MicrFont::Design;
    QList<D> designs;
    // What a character the font lacks shows: a hollow box.
    designs.append(
        {QStringLiteral(".notdef"), {}, 5, {bar(0, 5, 0, 1), bar(0, 5, 8, 9), bar(0, 1, 0, 9), bar(4, 5, 0, 9)}});
    designs.append({QStringLiteral("space"), {U' '}, 0, {}});
    // The zero alone has rounded corners large enough to count: two units outside, one inside.
    designs.append({QStringLiteral("zero"), {U'0'}, 7, {roundedBar(0, 7, 0, 9, 2)}, {roundedBar(1, 6, 1, 8, 1)}});
    designs.append({QStringLiteral("one"), {U'1'}, 4, {bar(0, 4, 0, 4), bar(1, 2, 4, 9), bar(0, 2, 7.5, 9)}});
    designs.append({QStringLiteral("two"),
                    {U'2'},
                    4,
                    {bar(0, 4, 0, 1), bar(0, 1, 0, 5), bar(0, 4, 4, 5), bar(3, 4, 4, 9), bar(0, 4, 8, 9)}});
    designs.append({QStringLiteral("three"),
                    {U'3'},
                    5,
                    {bar(0, 5, 0, 1), bar(3, 5, 0, 4.5), bar(0, 4, 4, 5), bar(3, 4, 4, 9), bar(0, 4, 8, 9)}});
    designs.append({QStringLiteral("four"), {U'4'}, 6, {bar(0, 2, 2, 9), bar(0, 6, 2, 3), bar(4, 6, 0, 4)}});
    designs.append({QStringLiteral("five"),
                    {U'5'},
                    5,
                    {bar(0, 5, 0, 1), bar(4, 5, 0, 5), bar(0, 5, 4, 5), bar(0, 1, 4, 9), bar(0, 5, 8, 9)}});
    designs.append(
        {QStringLiteral("six"),
         {U'6'},
         6,
         {bar(0, 1, 0, 9), bar(0, 4, 8, 9), bar(3, 4, 6.5, 9), bar(0, 6, 0, 1), bar(0, 6, 3, 4), bar(5, 6, 0, 4)}});
    // The 7's stem climbs to the right on a slant into its upper right side.
    designs.append({QStringLiteral("seven"),
                    {U'7'},
                    5,
                    {bar(0, 5, 8, 9), bar(0, 1, 6, 9), bar(4, 5, 5, 9),
                     QPolygonF({QPointF(2, 0), QPointF(3, 0), QPointF(3, 4.18), QPointF(5, 5), QPointF(5, 5.67),
                                QPointF(4, 5.67), QPointF(2, 4.83)})}});
    designs.append({QStringLiteral("eight"),
                    {U'8'},
                    7,
                    {bar(0, 7, 0, 1), bar(0, 2, 0, 4.5), bar(5, 7, 0, 4.5), bar(1, 6, 4, 5), bar(1, 2, 4, 9),
                     bar(5, 6, 4, 9), bar(1, 6, 8, 9)}});
    designs.append({QStringLiteral("nine"),
                    {U'9'},
                    6,
                    {bar(0, 6, 8, 9), bar(0, 1, 4, 9), bar(5, 6, 0, 9), bar(0, 6, 4, 5), bar(4, 6, 0, 4)}});
    // Transit: a bar shorter than the character, and two squares at the top and the bottom.
    designs.append({QStringLiteral("uni2446"),
                    {U'A', U'a', U'\u2446'},
                    7,
                    {bar(0, 2, 1.5, 7.5), bar(4, 7, 0, 3), bar(4, 7, 6, 9)}});
    // Amount: a low bar, a thin one across the middle and a high bar.
    designs.append({QStringLiteral("uni2447"),
                    {U'B', U'b', U'\u2447'},
                    7,
                    {bar(0, 2, 0, 4), bar(3, 4, 2.25, 6.75), bar(5, 7, 5, 9)}});
    // On-us: two thin bars and a block at the upper right, seven units tall, 1.5 units above the baseline.
    designs.append({QStringLiteral("uni2448"),
                    {U'C', U'c', U'\u2448'},
                    7,
                    {bar(0, 1, 1.5, 7.5), bar(2, 3, 1.5, 7.5), bar(4, 7, 4.5, 8.5)}});
    // Dash: two bars and a thin one, four units tall, 2.5 units above the baseline.
    designs.append({QStringLiteral("uni2449"),
                    {U'D', U'd', U'\u2449'},
                    7,
                    {bar(0, 2, 2.5, 6.5), bar(3, 5, 2.5, 6.5), bar(6, 7, 2.5, 6.5)}});
    return designs;
}

// Twice the signed area: positive when the contour runs counter-clockwise (y up).
qint64 signedArea2(const QPolygon& contour)
{
    qint64 area = 0;
    for (qsizetype i = 0; i < contour.size(); ++i) {
        const QPoint a = contour[i];
        const QPoint b = contour[(i + 1) % contour.size()];
        area += qint64(a.x()) * b.y() - qint64(b.x()) * a.y();
    }
    return area;
}

// The outline of a design in font units: the union of its shapes less its holes, as closed contours with
// outer contours clockwise and holes counter-clockwise, as TrueType fills them.
QList<QPolygon> outline(const MicrFont::Design& design)
{
    const auto toFont = [&design](const QPolygonF& shape) {
        QPolygonF placed;
        for (const QPointF& p : shape)
            placed << QPointF(std::lround(design.left() + p.x() * MicrFont::kGridUnit),
                              std::lround(p.y() * MicrFont::kGridUnit));
        QPainterPath path;
        path.addPolygon(placed);
        path.closeSubpath();
        return path;
    };
    QPainterPath ink;
    for (const QPolygonF& shape : design.shapes)
        ink = ink.united(toFont(shape));
    for (const QPolygonF& hole : design.holes)
        ink = ink.subtracted(toFont(hole));
    ink = ink.simplified();

    QList<QPolygon> contours;
    for (const QPolygonF& sub : ink.toSubpathPolygons()) {
        QPolygon contour;
        for (const QPointF& p : sub) {
            const QPoint q(std::lround(p.x()), std::lround(p.y()));
            if (contour.isEmpty() || contour.last() != q)
                contour << q;
        }
        while (contour.size() > 1 && contour.first() == contour.last())
            contour.removeLast();
        if (contour.size() >= 3)
            contours << contour;
    }
    // A contour inside an odd number of others is a hole.
    for (qsizetype i = 0; i < contours.size(); ++i) {
        int depth = 0;
        for (qsizetype j = 0; j < contours.size(); ++j) {
            if (i != j && QPolygonF(contours[j]).containsPoint(contours[i].first(), Qt::OddEvenFill) &&
                !contours[j].contains(contours[i].first()))
                ++depth;
        }
        const bool hole = depth % 2 == 1;
        const bool counterClockwise = signedArea2(contours[i]) > 0;
        if (hole != counterClockwise)
            std::reverse(contours[i].begin(), contours[i].end());
    }
    return contours;
}

QByteArray buildFont()
{
    TrueTypeWriter::Metrics metrics;
    metrics.unitsPerEm = MicrFont::kUnitsPerEm;
    metrics.ascender = 800;
    metrics.descender = -200;
    metrics.lineGap = 0;
    metrics.capHeight = MicrFont::kFullHeight;
    metrics.xHeight = MicrFont::kFullHeight;
    metrics.fixedPitch = true;
    TrueTypeWriter writer(MicrFont::familyName(), QStringLiteral("MICRE13B"), metrics);
    for (const MicrFont::Design& design : MicrFont::designs()) {
        const int glyph = writer.addGlyph({design.glyphName, MicrFont::kAdvance, outline(design)});
        for (char32_t c : design.characters)
            writer.mapCharacter(c, glyph);
    }
    return writer.build();
}

} // namespace

QString MicrFont::familyName()
{
    return QStringLiteral("MICR E13B");
}

const QList<MicrFont::Design>& MicrFont::designs()
{
    static const QList<Design> all = makeDesigns();
    return all;
}

const MicrFont::Design* MicrFont::designFor(QChar character)
{
    for (const Design& design : designs()) {
        if (design.characters.contains(char32_t(character.unicode())))
            return &design;
    }
    return nullptr;
}

const QByteArray& MicrFont::fontData()
{
    static const QByteArray data = buildFont();
    return data;
}

QString registerMicrFont()
{
    static const int id = QFontDatabase::addApplicationFontFromData(MicrFont::fontData());
    return id < 0 ? QString() : QFontDatabase::applicationFontFamilies(id).value(0);
}

} // namespace vellora
