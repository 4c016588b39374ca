#pragma once

#include <QImage>
#include <QList>
#include <QMap>
#include <QRectF>
#include <QString>
#include <utility>

namespace vellora::test {

// Rasterises the first page of a PDF in grey at `dpi`; `heightInches` > 0 keeps only the top of the page.
QImage rasterisePdf(const QString& pdf, int dpi, double heightInches = 0);

// The ink of a check's clear band (its bottom 5/8 in), by the MICR cell each ink column falls in: cell p
// spans the 1/8 in left of 5/16 + (p - 1)/8 in from the check's right edge. `check` is in inches.
struct MicrInk {
    QMap<int, std::pair<int, int>> columns; // position -> leftmost, rightmost ink column (pixels)
    QMap<int, std::pair<int, int>> rows;    // position -> top, bottom ink row (pixels)
};
MicrInk micrInk(const QImage& page, const QRectF& check, int dpi);

// Checks with GoogleTest that every character of `line` sits in its cell at the standard height of the
// check, and that nothing else is in the clear band.
void expectMicrInCells(const QImage& page, const QRectF& check, int dpi, const QString& line,
                       const QList<int>& positions);

// Checks with GoogleTest that the ink of a check's MICR band on a printed page is where the PDF export has
// it: every character cell's ink within 0.002 in of the export's, across and down, and no cell more or less.
void expectMicrAsExported(const QImage& printed, const QImage& exported, const QRectF& check, int dpi = 600);

} // namespace vellora::test
