#include "deposit/checkimages.h"

#include "deposit/tiffimage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <QFont>
#include <QPainter>

namespace vellora {

namespace {

constexpr double kTrailingZone = 1.5; // inches kept for the payee at the trailing edge
constexpr double kEdgeMargin = 0.12;  // inches between the stamp and the check's edges
constexpr double kEndMargin = 0.25;   // inches between the stamp and the top and bottom edges

QImage blankPage(QSizeF inches)
{
    QImage image(static_cast<int>(std::lround(inches.width() * CheckImager::kDpi)),
                 static_cast<int>(std::lround(inches.height() * CheckImager::kDpi)), QImage::Format_RGB32);
    const int dotsPerMeter = static_cast<int>(std::lround(CheckImager::kDpi / 0.0254));
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(Qt::white);
    return image;
}

// Bilevel a little past the midpoint, so that a stroke keeps the weight the print gives it: the
// antialiased edge pixels that are more ink than paper go black.
constexpr int kInkThreshold = 170;

QImage bilevel(const QImage& page)
{
    // The page is painted in 32-bit colour, the raster engine's fastest form; a coloured text (the
    // check colour setting) counts by its grey.
    QImage mono(page.size(), QImage::Format_Mono);
    mono.setColor(0, qRgb(255, 255, 255));
    mono.setColor(1, qRgb(0, 0, 0));
    mono.setDotsPerMeterX(page.dotsPerMeterX());
    mono.setDotsPerMeterY(page.dotsPerMeterY());
    const int width = page.width();
    const int height = page.height();
    const qsizetype outBytes = mono.bytesPerLine();
    for (int y = 0; y < height; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(page.constScanLine(y));
        uchar* out = mono.scanLine(y);
        std::fill(out, out + outBytes, 0);
        for (int x = 0; x < width; x += 8) {
            const int n = std::min(8, width - x);
            // Paper is most of a check: eight white pixels cost one test.
            if (n == 8) {
                quint64 words[4];
                std::memcpy(words, in + x, sizeof(words));
                if ((words[0] & words[1] & words[2] & words[3]) == ~quint64(0))
                    continue;
            }
            uchar bits = 0;
            for (int k = 0; k < n; ++k)
                bits |= static_cast<uchar>(qGray(in[x + k]) < kInkThreshold ? 0x80 >> k : 0);
            out[x >> 3] = bits;
        }
    }
    return mono;
}

} // namespace

QString imageLimitFault(const QByteArray& tiff, bool front)
{
    const DecodedTiff image = decodeTiff(tiff);
    if (!image.ok())
        return QStringLiteral("the image does not decode: ") + image.error;
    if (image.dpiX <= 0 || image.dpiY <= 0 || image.dpiX != image.dpiY)
        return QStringLiteral("the image has no single resolution");
    return imageLimitFault(tiff.size(), QSize(image.width, image.height), image.dpiX, front);
}

QString imageLimitFault(qsizetype bytes, QSize pixels, double dpi, bool front)
{
    const double width = pixels.width() / dpi;
    const double height = pixels.height() / dpi;
    if (width < ImageLimits::kMinWidth || width > ImageLimits::kMaxWidth)
        return QStringLiteral("the image is %1 in long, outside %2 to %3 in")
            .arg(width, 0, 'f', 2)
            .arg(ImageLimits::kMinWidth)
            .arg(ImageLimits::kMaxWidth);
    if (height < ImageLimits::kMinHeight || height > ImageLimits::kMaxHeight)
        return QStringLiteral("the image is %1 in high, outside %2 to %3 in")
            .arg(height, 0, 'f', 2)
            .arg(ImageLimits::kMinHeight)
            .arg(ImageLimits::kMaxHeight);
    const int least = front ? ImageLimits::kMinFrontBytes : ImageLimits::kMinBackBytes;
    if (bytes < least || bytes > ImageLimits::kMaxBytes)
        return QStringLiteral("the image takes %1 bytes, outside %2 to %3")
            .arg(bytes)
            .arg(least)
            .arg(ImageLimits::kMaxBytes);
    return {};
}

CheckImager::CheckImager(ReportTemplate report, RenderOptions options)
    : m_renderer(std::move(report), std::move(options)), m_check(m_renderer.report().check.rect)
{
    if (!m_renderer.report().check.present)
        throw TemplateError(m_renderer.report().fileName +
                            QStringLiteral(": the template has no check area, so no check image can be made."));
    if (m_check.width() < ImageLimits::kMinWidth || m_check.width() > ImageLimits::kMaxWidth ||
        m_check.height() < ImageLimits::kMinHeight || m_check.height() > ImageLimits::kMaxHeight)
        throw TemplateError(
            QStringLiteral("%1: its check of %2 x %3 in is outside the %4-%5 x %6-%7 in a bank takes as an image.")
                .arg(m_renderer.report().fileName)
                .arg(m_check.width())
                .arg(m_check.height())
                .arg(ImageLimits::kMinWidth)
                .arg(ImageLimits::kMaxWidth)
                .arg(ImageLimits::kMinHeight)
                .arg(ImageLimits::kMaxHeight));
}

QImage CheckImager::front(const QVariantMap& row)
{
    if (m_page.isNull())
        m_page = blankPage(m_check.size());
    else
        m_page.fill(Qt::white);
    {
        QPainter painter(&m_page);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        // The check's own corner at the image's: what lies outside the check (a stub) falls off it.
        painter.translate(-m_check.left() * kDpi, -m_check.top() * kDpi);
        m_renderer.paintDetail(painter, row, kDpi, kDpi);
    }
    return bilevel(m_page);
}

QImage CheckImager::back(const Endorsement& e) const
{
    QImage image = blankPage(m_check.size());
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setPen(Qt::black);
        // The lines run along the trailing edge (the right of the back), the tops of their letters towards
        // it, the first line nearest it: turned a quarter clockwise, the painter's x runs down the check
        // and its y runs from the edge into the check.
        painter.translate((m_check.width() - kEdgeMargin) * kDpi, kEndMargin * kDpi);
        painter.rotate(90);
        const double length = (m_check.height() - 2 * kEndMargin) * kDpi;
        const double depth = (kTrailingZone - 2 * kEdgeMargin) * kDpi;
        constexpr double kInset = 10; // the text inside the frame, in dots
        QFont bold(QStringLiteral("DejaVu Sans"));
        bold.setPointSizeF(10);
        bold.setBold(true);
        QFont plain(QStringLiteral("DejaVu Sans"));
        plain.setPointSizeF(9);
        const QStringList lines = {QStringLiteral("For deposit only"), e.businessName,
                                   QStringLiteral("Account ") + e.account,
                                   e.date.toString(QStringLiteral("MM/dd/yyyy"))};
        const double width = length - 2 * kInset;
        double y = kInset;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            painter.setFont(i == 0 ? bold : plain);
            const QFontMetricsF metrics(painter.font(), &image);
            // A line that would run past the zone's depth is not drawn: the stamp never reaches the area
            // the banks keep.
            if (y + metrics.height() > depth - kInset)
                break;
            const QString text = metrics.elidedText(lines.at(i), Qt::ElideRight, width);
            painter.drawText(QRectF(kInset, y, width, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
            y += metrics.lineSpacing() * 1.1;
        }
        // The endorsement's frame, as a stamp leaves it.
        QPen pen(Qt::black);
        pen.setWidthF(2);
        painter.setPen(pen);
        painter.drawRect(QRectF(1, 1, length - 2, std::min(y + kInset / 2, depth) - 2));
    }
    return bilevel(image);
}

} // namespace vellora
