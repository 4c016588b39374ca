#pragma once

#include "printing/calibration.h"
#include "printing/printjob.h"
#include "printing/reportrenderer.h"

#include <optional>
#include <QRectF>
#include <QString>

class QPagedPaintDevice;

namespace vellora {

// A gauge drawn to scale on the stock's check area, to prove the MICR line's placement with a ruler: the
// 65 character positions numbered from the check's right edge, the MICR band and the clear band outlined,
// a sample MICR line in its cells, the pitch test string, and in words what to measure.
class MicrTestPage {
public:
    // Figures of the gauge, in inches.
    static constexpr double kClearBand = 5.0 / 8.0;   // above the check's bottom edge
    static constexpr double kBandBottom = 3.0 / 16.0; // the MICR band, above the bottom edge
    static constexpr double kBandTop = 7.0 / 16.0;
    static constexpr int kPositions = 65;
    static constexpr double kPitchLength = 4.0;      // the first "1" to the last of the pitch string
    static constexpr double kPitchLineBottom = 0.75; // the pitch string's "check bottom", above the real one
    static constexpr double kTolerance = 0.01;       // what the printed instructions allow
    static QString pitchString();                    // 100022233344455566677788899900001
    static QString sampleLine();                     // a standard line: A routing A account C
    // The right boundary of a position (1 to 65) and its left boundary, from the check's right edge.
    static double positionRight(int position);
    static double positionLeft(int position) { return positionRight(position) + ReportRenderer::kMicrPitch; }

    // The check on a letter page: the top 3.5 in, full width.
    explicit MicrTestPage(std::optional<CalibrationProfile> calibration = std::nullopt,
                          QRectF check = QRectF(0, 0, 8.5, 3.5));

    const QRectF& check() const { return m_check; }
    // Where the drafts' first check sits on the stock the settings name, moved by their margins, so the gauge
    // is printed where the MICR line will be; the top 3.5 in of a letter page when the draft template cannot
    // be read.
    static QRectF checkAreaFor(const PrintSettings& settings);
    // Paints the one page on any paged device (it sets the page size and zero margins itself).
    RenderResult render(QPagedPaintDevice& device) const;

private:
    std::optional<CalibrationProfile> m_calibration;
    QRectF m_check;
};

} // namespace vellora
