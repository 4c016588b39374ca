#include "printing/micrtestpage.h"

#include "printing/stocklayout.h"

#include <QFont>
#include <QPagedPaintDevice>
#include <QPainter>
#include <stdexcept>

namespace vellora {

namespace {

QFont textFont(double points, bool bold = false)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

QString inchText(double inches)
{
    return QString::number(inches, 'f', 3);
}

QString profileLine(const std::optional<CalibrationProfile>& profile)
{
    if (!profile)
        return QStringLiteral("Printed without a calibration profile: this page shows what the printer itself does.");
    return QStringLiteral("Printed with the calibration profile \"%1\": offsets %2 in across, %3 in down; "
                          "scales %4 % across, %5 % down.")
        .arg(profile->name, inchText(profile->offsetX), inchText(profile->offsetY))
        .arg(profile->scaleX, 0, 'f', 2)
        .arg(profile->scaleY, 0, 'f', 2);
}

} // namespace

QString MicrTestPage::pitchString()
{
    return QStringLiteral("100022233344455566677788899900001");
}

QString MicrTestPage::sampleLine()
{
    return QStringLiteral("A123456780A 1234567C");
}

double MicrTestPage::positionRight(int position)
{
    return ReportRenderer::kMicrFirstPosition + (position - 1) * ReportRenderer::kMicrPitch;
}

MicrTestPage::MicrTestPage(std::optional<CalibrationProfile> calibration, QRectF check)
    : m_calibration(std::move(calibration)), m_check(check)
{
}

QRectF MicrTestPage::checkAreaFor(const PrintSettings& settings)
{
    QRectF area(0, 0, 8.5, 3.5);
    try {
        const QList<QRectF> areas = checkAreasOnPage(loadTemplateFor(FaceKind::Draft, settings));
        if (!areas.isEmpty())
            area = areas.first();
    } catch (const TemplateError&) {
        // The gauge needs no template: it falls back to the usual stock.
    }
    // The drafts move by the machine's margins (twips), so the gauge does too.
    return area.translated(settings.marginLeft / 1440.0, settings.marginTop / 1440.0);
}

RenderResult MicrTestPage::render(QPagedPaintDevice& device) const
{
    device.setPageSize(QPageSize(QPageSize::Letter));
    device.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Inch);
    const double dpiX = device.logicalDpiX();
    const double dpiY = device.logicalDpiY();
    QPainter painter;
    if (!painter.begin(&device))
        throw std::runtime_error("The printer or file could not be opened for printing.");
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_calibration)
        painter.setTransform(calibrationTransform(*m_calibration, dpiX, dpiY));

    const auto pt = [&](double x, double y) { return QPointF(x * dpiX, y * dpiY); };
    const auto rect = [&](double x, double y, double w, double h) { return QRectF(pt(x, y), pt(x + w, y + h)); };
    const double right = m_check.right();
    const double bottom = m_check.bottom();
    const double left = m_check.left();
    QPen thin(Qt::black);
    thin.setWidthF(0.5 * dpiX / 72.0);
    const auto hline = [&](double y, double x1, double x2) {
        painter.setPen(thin);
        painter.drawLine(pt(x1, y), pt(x2, y));
    };
    const auto vline = [&](double x, double y1, double y2) {
        painter.setPen(thin);
        painter.drawLine(pt(x, y1), pt(x, y2));
    };

    // The instructions, from the check's top down to the pitch string.
    painter.setPen(Qt::black);
    double y = m_check.top() + 0.25;
    const double textLeft = left + 0.4;
    const double textWidth = m_check.width() - 0.8;
    painter.setFont(textFont(13, true));
    painter.drawText(rect(textLeft, y, textWidth, 0.25), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("MICR Test Page"));
    y += 0.3;
    const QString tolerance = QStringLiteral("within %1 in either way").arg(kTolerance, 0, 'f', 2);
    const QStringList lines{
        profileLine(m_calibration),
        QStringLiteral("Read it with a ruler marked in hundredths of an inch, laid along the lines it measures."),
        QStringLiteral("1. Pitch: from the right edge of the first \"1\" of the test string to the right edge of its "
                       "last \"1\" must be 4.00 in, %1.")
            .arg(tolerance),
        QStringLiteral("2. Position: from the check's right edge to the left boundary of position 43 (the long "
                       "mark) must be %1 in (5 11/16 in), %2.")
            .arg(positionLeft(43), 0, 'f', 4)
            .arg(tolerance),
        QStringLiteral("3. Position 1 begins 5/16 in (0.3125 in) from the right edge; each position is 1/8 in "
                       "(0.125 in) wide, numbered from the right."),
        QStringLiteral("4. Height: the MICR characters stand on a line 1/4 in above the check's bottom edge, inside "
                       "the MICR band 3/16 to 7/16 in above it."),
        QStringLiteral("Nothing but the MICR line may print in the clear band, the bottom 5/8 in of the check. "
                       "A figure outside its tolerance: use Print > Calibrate Printer."),
    };
    painter.setFont(textFont(8));
    for (const QString& line : lines) {
        QRectF used;
        painter.drawText(rect(textLeft, y, textWidth, 0.5), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, line,
                         &used);
        y += used.height() / dpiY + 0.04;
    }

    // The pitch test string, with marks under the right edges of its first and last "1".
    const QString pitch = pitchString();
    const double pitchBottom = bottom - kPitchLineBottom;
    ReportRenderer::drawMicrLine(painter, pitch, right, pitchBottom, dpiX, dpiY);
    const QList<int> pitchPositions = ReportRenderer::micrPositions(pitch);
    const double firstOne = right - positionRight(pitchPositions.first());
    const double lastOne = right - positionRight(pitchPositions.last());
    const double markTop = pitchBottom - ReportRenderer::kMicrBaseline + 0.03;
    vline(firstOne, markTop, markTop + 0.08);
    vline(lastOne, markTop, markTop + 0.08);
    hline(markTop + 0.04, firstOne, lastOne);
    painter.setPen(Qt::black);
    painter.setFont(textFont(7));
    painter.drawText(rect(left + 0.15, markTop - 0.2, firstOne - left - 0.3, 0.22), Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("Pitch test: 4.00 in between the marks"));

    // The clear band and the MICR band, across the check.
    hline(bottom - kClearBand, left, right);
    hline(bottom - kBandTop, left, right);
    hline(bottom - kBandBottom, left, right);
    hline(bottom, left, right);

    // Each position's boundaries above the MICR band, the numbers above the clear band; position 1's right
    // boundary and position 43's left boundary, the two to measure, run down to the bottom edge.
    painter.setFont(textFont(5));
    for (int k = 0; k <= kPositions; ++k) {
        const double x = right - positionRight(1) - k * ReportRenderer::kMicrPitch;
        vline(x, bottom - kClearBand, (k == 0 || k == 43) ? bottom : bottom - kBandTop);
    }
    painter.setPen(Qt::black);
    for (int p = 1; p <= kPositions; ++p) {
        const double cellLeft = right - positionLeft(p);
        painter.drawText(rect(cellLeft, bottom - kClearBand - 0.12, ReportRenderer::kMicrPitch, 0.11),
                         Qt::AlignHCenter | Qt::AlignBottom, QString::number(p));
    }
    painter.setFont(textFont(6));
    const double labelWidth = right - positionLeft(43) - left - 0.3;
    painter.drawText(rect(left + 0.15, bottom - kBandTop, labelWidth, kBandTop - kBandBottom),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("MICR band: 3/16 to 7/16 in above the bottom edge"));
    painter.drawText(rect(left + 0.15, bottom - kBandBottom, labelWidth, kBandBottom), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Clear band: the bottom 5/8 in, for the MICR line only"));

    // A standard line in its cells, placed by the renderer's own rule.
    ReportRenderer::drawMicrLine(painter, sampleLine(), right, bottom, dpiX, dpiY);
    painter.end();
    return RenderResult{1, 1, false};
}

} // namespace vellora
