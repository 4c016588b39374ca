#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace vellora {

// The E-13B MICR characters as our own TrueType font, built in memory from designs on the E-13B grid of
// 0.013 in squares. The font is made for 12 pt, where one em is 1/6 in: then every character is exactly
// 0.125 in wide and the full-height characters 0.117 in tall, as MICR readers expect.
class MicrFont {
public:
    static constexpr int kUnitsPerEm = 1000;               // 12 pt = 1/6 in
    static constexpr int kGridUnit = 78;                   // 0.013 in at 12 pt
    static constexpr int kCellUnits = kGridUnit / 2;       // the designs are drawn in half grid steps
    static constexpr int kRows = 18;                       // nine grid units
    static constexpr int kFullHeight = kRows * kCellUnits; // 702: 0.117 in
    static constexpr int kAdvance = 750;                   // 0.125 in, the same for every character
    // Characters are placed by their right edges, as E-13B positions are measured.
    static constexpr int kRightEdge = 17 * kCellUnits; // 663

    // One character: its cells row by row from the top ('#' is ink), and the characters mapped to it.
    struct Design {
        QString glyphName;
        QList<char32_t> characters;
        QStringList rows; // kRows rows of equal length; empty for a character without ink (space)
        int width() const { return rows.isEmpty() ? 0 : static_cast<int>(rows.first().size()); }
        // Font units from the start of the advance to the first column.
        int left() const { return kRightEdge - width() * kCellUnits; }
    };

    static QString familyName(); // "MICR E13B"
    // .notdef first, then space, the digits and the four symbols: transit, amount, on-us, dash.
    static const QList<Design>& designs();
    // The TrueType file, built on first use.
    static const QByteArray& fontData();
};

// Makes the MICR font known to the application (once; the application object must exist) and returns
// its family name, or an empty text when the platform refused it.
QString registerMicrFont();

} // namespace vellora
