#pragma once

#include "printing/reportrenderer.h"

#include <QByteArray>
#include <QDate>
#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>

namespace vellora {

// What the back of a deposited draft says: a restrictive endorsement of the business.
struct Endorsement {
    QString businessName;
    QString account;
    QDate date;
};

// The limits banks publish for the images of a cash letter, which every image the program makes keeps:
// the check's length and height, and each compressed image's size (too small reads as a blank or too
// light a scan, too large as a dark or noisy one).
struct ImageLimits {
    static constexpr double kMinWidth = 5.5; // inches
    static constexpr double kMaxWidth = 9.0;
    static constexpr double kMinHeight = 2.5;
    static constexpr double kMaxHeight = 4.25;
    static constexpr int kMinFrontBytes = 1000;
    static constexpr int kMinBackBytes = 300;
    static constexpr int kMaxBytes = 100000;
};

// Why an image of the given side breaks the limits, in words; empty when it keeps them. The first reads
// the TIFF; the second takes what its maker knows of it.
QString imageLimitFault(const QByteArray& tiff, bool front);
QString imageLimitFault(qsizetype bytes, QSize pixels, double dpi, bool front);

// Makes the two images of each draft at 200 dpi, bilevel, as Group 4 TIFF: the front by the renderer
// that prints the draft, cropped to the template's check (not the page), the MICR line where the print
// puts it; the back blank but for the payee's restrictive endorsement, which stands within 1 1/2 in of
// the trailing edge with its lines along that edge, leaving the banks' areas clear (the leading edge, the
// right of the face, is on the left of the back, so the trailing edge is on its right).
class CheckImager {
public:
    static constexpr int kDpi = 200;

    // Throws TemplateError when the template has no check area or one outside the limits.
    CheckImager(ReportTemplate report, RenderOptions options);

    QImage front(const QVariantMap& row);
    QImage back(const Endorsement& endorsement) const;
    // The check's size in inches.
    QSizeF checkSize() const { return m_check.size(); }

private:
    ReportRenderer m_renderer;
    QRectF m_check;
    QImage m_page; // painted anew for each front: one buffer for a whole file
};

} // namespace vellora
