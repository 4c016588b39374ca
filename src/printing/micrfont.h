#pragma once

#include <QByteArray>
#include <QList>
#include <QPolygonF>
#include <QString>

namespace vellora {

// The E-13B MICR characters as our own TrueType font, built in memory from the standard's dimensions on
// its grid of 0.013 in. The font is made for 12 pt, where one em is 1/6 in: then every character's cell
// is exactly 0.125 in wide and the full-height characters 0.117 in tall, as MICR readers expect.
class MicrFont {
public:
    static constexpr int kUnitsPerEm = 1000;          // 12 pt = 1/6 in
    static constexpr int kGridUnit = 78;              // 0.013 in at 12 pt
    static constexpr int kFullHeight = 9 * kGridUnit; // 702: 0.117 in
    static constexpr int kAdvance = 750;              // 0.125 in, the same for every character
    // Characters are placed by their right edges, as E-13B positions are measured.
    static constexpr int kRightEdge = 663;

    // One character: its ink as shapes in grid units (0.013 in) from its left edge and the baseline, y up,
    // and the characters mapped to it. Most shapes are bars (rectangles); the 7's slanted stroke is not.
    struct Design {
        QString glyphName;
        QList<char32_t> characters;
        double width = 0;            // grid units; 0 for a character without ink (space)
        QList<QPolygonF> shapes;     // may overlap: the ink is their union
        QList<QPolygonF> holes = {}; // taken out of the union (the zero's counter)
        // Font units from the start of the advance to the character's left edge.
        int left() const { return kRightEdge - static_cast<int>(width * kGridUnit); }
    };

    static QString familyName(); // "MICR E13B"
    // .notdef first, then space, the digits and the four symbols: transit, amount, on-us, dash.
    static const QList<Design>& designs();
    // The design a character prints with (A-D and a-d are the symbols), or nullptr when it is not one of
    // the E-13B characters.
    static const Design* designFor(QChar character);
    // The TrueType file, built on first use.
    static const QByteArray& fontData();
};

// Makes the MICR font known to the application (once; the application object must exist) and returns
// its family name, or an empty text when the platform refused it.
QString registerMicrFont();

} // namespace vellora
