#include "printing/micrfont.h"

#include "printing/truetypewriter.h"

#include <map>
#include <QFontDatabase>
#include <QPolygon>
#include <utility>
#include <vector>

namespace vellora {

namespace {

// The E-13B shapes on the 0.013 in grid, each cell half a grid unit square, nine grid units tall.
// They keep the style readers and people know: square strokes one unit thick, the heavy lower halves
// of the digits, and symbols built from bars and squares.
QList<MicrFont::Design> makeDesigns()
{
    using D = MicrFont::Design;
    const auto rows = [](std::initializer_list<const char*> lines) {
        QStringList list;
        for (const char* line : lines)
            list.append(QString::fromLatin1(line));
        return list;
    };
    QList<D> designs;
    // What a character the font lacks shows: a hollow box.
    designs.append({QStringLiteral(".notdef"),
                    {},
                    rows({"##########", "##########", "##......##", "##......##", "##......##", "##......##",
                          "##......##", "##......##", "##......##", "##......##", "##......##", "##......##",
                          "##......##", "##......##", "##......##", "##......##", "##########", "##########"})});
    designs.append({QStringLiteral("space"), {U' '}, {}});
    designs.append(
        {QStringLiteral("zero"),
         {U'0'},
         rows({"############", "############", "##........##", "##........##", "##........##", "##........##",
               "##........##", "##........##", "###......###", "###......###", "###......###", "###......###",
               "###......###", "###......###", "###......###", "###......###", "############", "############"})});
    designs.append({QStringLiteral("one"),
                    {U'1'},
                    rows({"######..", "######..", "....##..", "....##..", "....##..", "....##..", "....##..",
                          "....##..", "....##..", "..######", "..######", "..######", "..######", "..######",
                          "..######", "..######", "..######", "..######"})});
    designs.append({QStringLiteral("two"),
                    {U'2'},
                    rows({"##########", "##########", "........##", "........##", "........##", "........##",
                          "........##", "##########", "##########", "####......", "####......", "####......",
                          "####......", "####......", "####......", "##########", "##########", "##########"})});
    designs.append(
        {QStringLiteral("three"),
         {U'3'},
         rows({"##########..", "##########..", "........##..", "........##..", "........##..", "........##..",
               "........##..", "....########", "....########", "........####", "........####", "........####",
               "........####", "........####", "........####", "........####", "############", "############"})});
    designs.append(
        {QStringLiteral("four"),
         {U'4'},
         rows({"##..........", "##..........", "##..........", "##..........", "##......##..", "##......##..",
               "##......##..", "##......##..", "##......##..", "##......##..", "############", "############",
               "......######", "......######", "......######", "......######", "......######", "......######"})});
    designs.append(
        {QStringLiteral("five"),
         {U'5'},
         rows({"##########..", "##########..", "##..........", "##..........", "##..........", "##..........",
               "##..........", "############", "############", "........####", "........####", "........####",
               "........####", "........####", "........####", "........####", "############", "############"})});
    designs.append(
        {QStringLiteral("six"),
         {U'6'},
         rows({"##########..", "##########..", "##..........", "##..........", "##..........", "##..........",
               "##..........", "############", "############", "####....####", "####....####", "####....####",
               "####....####", "####....####", "####....####", "####....####", "############", "############"})});
    designs.append(
        {QStringLiteral("seven"),
         {U'7'},
         rows({"############", "############", "##......##..", "##......##..", "........##..", "........##..",
               "........##..", "........##..", "....######..", "....######..", "....######..", "....######..",
               "....######..", "....######..", "....######..", "....######..", "....######..", "....######.."})});
    designs.append(
        {QStringLiteral("eight"),
         {U'8'},
         rows({"..########..", "..########..", "..##....##..", "..##....##..", "..##....##..", "..##....##..",
               "..##....##..", "############", "############", "####....####", "####....####", "####....####",
               "####....####", "####....####", "####....####", "####....####", "############", "############"})});
    designs.append(
        {QStringLiteral("nine"),
         {U'9'},
         rows({"############", "############", "##......####", "##......####", "##......####", "##......####",
               "##......####", "############", "############", "........####", "........####", "........####",
               "........####", "........####", "........####", "........####", "........####", "........####"})});
    // Transit: a full bar and two squares.
    designs.append({QStringLiteral("uni2446"),
                    {U'A', U'\u2446'},
                    rows({"####....######", "####....######", "####....######", "####....######", "####....######",
                          "####....######", "####..........", "####..........", "####..........", "####..........",
                          "####..........", "####..........", "####....######", "####....######", "####....######",
                          "####....######", "####....######", "####....######"})});
    // Amount: a low bar, a square between, a high bar.
    designs.append({QStringLiteral("uni2447"),
                    {U'B', U'\u2447'},
                    rows({"..........####", "..........####", "..........####", "..........####", "####......####",
                          "####......####", "####......####", "####..##..####", "####..##..####", "####..##..####",
                          "####..##..####", "####......####", "####......####", "####......####", "####..........",
                          "####..........", "####..........", "####.........."})});
    // On-us: two short bars over a long one, seven grid units tall.
    designs.append({QStringLiteral("uni2448"),
                    {U'C', U'\u2448'},
                    rows({"..............", "..............", "..............", "..............", "####......####",
                          "####......####", "####......####", "####......####", "####......####", "####......####",
                          "####......####", "####......####", "..............", "..............", "##############",
                          "##############", "##############", "##############"})});
    // Dash: two short bars at half height.
    designs.append(
        {QStringLiteral("uni2449"),
         {U'D', U'\u2449'},
         rows({"............", "............", "............", "............", "............", "............",
               "####....####", "####....####", "####....####", "####....####", "####....####", "####....####",
               "............", "............", "............", "............", "............", "............"})});
    return designs;
}

// The outline of the inked cells: every cell side between ink and paper becomes an edge, directed so the
// ink lies on its right, and the edges are joined into closed contours. Outer contours then run
// clockwise and holes counter-clockwise, as TrueType fills them.
QList<QPolygon> traceCells(const MicrFont::Design& design)
{
    const QStringList& rows = design.rows;
    const int height = static_cast<int>(rows.size());
    const int width = design.width();
    const auto ink = [&](int c, int r) { return r >= 0 && r < height && c >= 0 && c < width && rows[r][c] == u'#'; };

    struct Edge {
        QPoint from;
        QPoint to;
        bool used = false;
    };
    std::vector<Edge> edges;
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            if (!ink(c, r))
                continue;
            const int top = height - r; // y grows upwards in the font
            const int bottom = top - 1;
            if (!ink(c - 1, r))
                edges.push_back({QPoint(c, bottom), QPoint(c, top)});
            if (!ink(c, r - 1))
                edges.push_back({QPoint(c, top), QPoint(c + 1, top)});
            if (!ink(c + 1, r))
                edges.push_back({QPoint(c + 1, top), QPoint(c + 1, bottom)});
            if (!ink(c, r + 1))
                edges.push_back({QPoint(c + 1, bottom), QPoint(c, bottom)});
        }
    }
    std::map<std::pair<int, int>, std::vector<size_t>> starting;
    for (size_t i = 0; i < edges.size(); ++i)
        starting[{edges[i].from.x(), edges[i].from.y()}].push_back(i);

    QList<QPolygon> contours;
    for (size_t first = 0; first < edges.size(); ++first) {
        if (edges[first].used)
            continue;
        QPolygon corners;
        size_t current = first;
        edges[current].used = true;
        corners.append(edges[current].from);
        while (edges[current].to != edges[first].from) {
            const QPoint at = edges[current].to;
            const QPoint dir = at - edges[current].from;
            // Where two cells touch only at a corner, turning right keeps them apart.
            const QPoint preferred[3] = {QPoint(dir.y(), -dir.x()), dir, QPoint(-dir.y(), dir.x())};
            size_t next = edges.size();
            for (const QPoint& want : preferred) {
                for (size_t candidate : starting[{at.x(), at.y()}]) {
                    if (!edges[candidate].used && edges[candidate].to - at == want) {
                        next = candidate;
                        break;
                    }
                }
                if (next != edges.size())
                    break;
            }
            if (next == edges.size())
                break; // cannot happen for cell outlines; never loop forever
            edges[next].used = true;
            corners.append(at);
            current = next;
        }
        // Keep only the corners where the direction changes.
        QPolygon contour;
        const qsizetype n = corners.size();
        for (qsizetype i = 0; i < n; ++i) {
            const QPoint in = corners[i] - corners[(i + n - 1) % n];
            const QPoint out = corners[(i + 1) % n] - corners[i];
            if (in.x() * out.y() - in.y() * out.x() != 0)
                contour.append(QPoint(design.left() + corners[i].x() * MicrFont::kCellUnits,
                                      corners[i].y() * MicrFont::kCellUnits));
        }
        contours.append(contour);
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
        const int glyph = writer.addGlyph({design.glyphName, MicrFont::kAdvance, traceCells(design)});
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
