#include "printing/reportrenderer.h"

#include "common/displayformat.h"
#include "data/connection.h"
#include "data/statement.h"
#include "printing/micrfont.h"
#include "printing/micrline.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>

namespace vellora {

bool ListRows::next(QVariantMap& row)
{
    if (m_next >= m_rows.size())
        return false;
    row = m_rows.at(m_next++);
    return true;
}

TChecksRows::TChecksRows(Connection& db, QString jobId) : m_jobId(std::move(jobId))
{
    const QString where = m_jobId.isEmpty() ? QStringLiteral("1") : QStringLiteral("JobID = ?");
    const QVariantList job = m_jobId.isEmpty() ? QVariantList() : QVariantList{m_jobId};
    m_count = db.scalar(QStringLiteral("SELECT COUNT(*) FROM TChecks WHERE ") + where, job).toInt();
    m_statement = db.prepare(QStringLiteral("SELECT rowid AS [_row], * FROM TChecks WHERE ") + where +
                             QStringLiteral(" AND rowid > ? ORDER BY rowid LIMIT %1").arg(kPage));
}

TChecksRows::~TChecksRows() = default;

bool TChecksRows::next(QVariantMap& row)
{
    if (m_page.isEmpty()) {
        // A page at a time, each read ended before the rows are painted: a long job holds no lock that
        // would keep another account from writing meanwhile.
        QVariantList args;
        if (!m_jobId.isEmpty())
            args << m_jobId;
        args << m_lastRow;
        m_statement->reset();
        m_statement->bindAll(args);
        while (m_statement->step()) {
            QVariantMap r;
            for (int i = 1; i < m_statement->columnCount(); ++i)
                r.insert(m_statement->columnName(i), m_statement->value(i));
            m_lastRow = m_statement->value(0).toLongLong();
            m_page.append(std::move(r));
        }
        m_statement->reset();
        if (m_page.isEmpty())
            return false;
    }
    row = m_page.takeFirst();
    return true;
}

namespace {

const QRegularExpression& fieldPattern()
{
    static const QRegularExpression re(QStringLiteral("\\{([^{}:]+)(?::([^{}]+))?\\}"));
    return re;
}

QVariant lookup(const QVariantMap& row, const QString& column)
{
    const auto it = row.constFind(column);
    if (it != row.constEnd())
        return *it;
    for (auto i = row.constBegin(); i != row.constEnd(); ++i) {
        if (i.key().compare(column, Qt::CaseInsensitive) == 0)
            return *i;
    }
    return {};
}

// Yes/no columns come back as -1/0; texts count when they are not empty.
bool truthy(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return false;
    const QString s = v.toString().trimmed();
    return !s.isEmpty() && s != QLatin1String("0") && s.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
}

bool holds(const QString& when, const QVariantMap& row);

// "A & B": every condition holds.
bool holdsAll(const QString& when, const QVariantMap& row)
{
    const QStringList parts = when.split(QLatin1Char('&'));
    return std::all_of(parts.begin(), parts.end(), [&](const QString& part) { return holds(part.trimmed(), row); });
}

bool holds(const QString& when, const QVariantMap& row)
{
    if (when.isEmpty())
        return true;
    const qsizetype ne = when.indexOf(QLatin1String("!="));
    if (ne > 0)
        return lookup(row, when.left(ne).trimmed())
                   .toString()
                   .compare(when.mid(ne + 2).trimmed(), Qt::CaseInsensitive) != 0;
    const qsizetype eq = when.indexOf(QLatin1Char('='));
    if (eq > 0)
        return lookup(row, when.left(eq).trimmed())
                   .toString()
                   .compare(when.mid(eq + 1).trimmed(), Qt::CaseInsensitive) == 0;
    if (when.startsWith(QLatin1Char('!')))
        return !truthy(lookup(row, when.mid(1).trimmed()));
    return truthy(lookup(row, when.trimmed()));
}

// Colour numbers are stored as 0x00BBGGRR.
QColor colorNumber(const QVariant& v)
{
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    if (v.isNull() || !ok)
        return {};
    return QColor(static_cast<int>(n & 0xFF), static_cast<int>((n >> 8) & 0xFF), static_cast<int>((n >> 16) & 0xFF));
}

} // namespace

struct ReportRenderer::Page {
    int number = 1;
};

namespace {

// Texts are measured as the PDF writer lays them out; a printer's own resolution changes a width by
// far less than the margin left here.
constexpr double kMeasureDpi = 600;
constexpr double kWidthMargin = 0.99;

const QPaintDevice& measureDevice()
{
    static const QImage device = [] {
        QImage image(8, 8, QImage::Format_Grayscale8);
        const int dotsPerMeter = static_cast<int>(std::lround(kMeasureDpi / 0.0254));
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        return image;
    }();
    return device;
}

} // namespace

const QFontMetricsF& ReportRenderer::metricsOf(const QFont& font) const
{
    // A job measures the same few fonts on every row.
    const QString key = font.key();
    auto it = m_metrics.find(key);
    if (it == m_metrics.end())
        it = m_metrics.emplace(key, QFontMetricsF(font, &measureDevice()));
    return *it;
}

ReportRenderer::FittedText ReportRenderer::fitText(const ReportItem& item, const QString& text) const
{
    const int align = item.align == ReportItem::Align::Left     ? Qt::AlignLeft
                      : item.align == ReportItem::Align::Center ? Qt::AlignHCenter
                                                                : Qt::AlignRight;
    FittedText fitted{m_report.sections.value(item.section),
                      align | (item.wrap ? (Qt::AlignTop | Qt::TextWordWrap) : Qt::AlignVCenter), true};
    if (text.isEmpty())
        return fitted;
    const double width = item.rect.width() * kMeasureDpi * kWidthMargin;
    const double height = item.rect.height() * kMeasureDpi;
    const auto measured = [&](double points, int flags) {
        QFont font = fitted.font;
        font.setPointSizeF(points);
        const QFontMetricsF& metrics = metricsOf(font);
        const QRectF box = metrics.boundingRect(QRectF(0, 0, flags & Qt::TextWordWrap ? width : 1e9, 1e9), flags, text);
        const int lines = static_cast<int>(std::lround(box.height() / metrics.lineSpacing()));
        return std::pair{box, lines};
    };
    const auto fitsOneLine = [&](double points) { return measured(points, 0).first.width() <= width; };
    const auto fitsWrapped = [&](double points, int maxLines) {
        const auto [box, lines] = measured(points, Qt::TextWordWrap);
        return box.width() <= width && lines <= maxLines && box.height() <= height * 1.05;
    };
    const double largest = fitted.font.pointSizeF();
    const double smallest = std::min(item.minSize, largest);
    const auto firstSize = [&](const auto& fits) -> std::optional<double> {
        for (double points = largest; points > smallest; points -= 0.5) {
            if (fits(points))
                return points;
        }
        return fits(smallest) ? std::optional<double>(smallest) : std::nullopt;
    };
    std::optional<double> size;
    if (item.wrap) {
        size = firstSize([&](double p) { return fitsWrapped(p, std::numeric_limits<int>::max()); });
    } else {
        size = firstSize(fitsOneLine);
        if (!size && item.lines > 1) {
            size = firstSize([&](double p) { return fitsWrapped(p, item.lines); });
            if (size)
                fitted.flags = align | Qt::AlignVCenter | Qt::TextWordWrap;
        }
    }
    fitted.whole = size.has_value();
    fitted.font.setPointSizeF(size.value_or(smallest));
    return fitted;
}

QStringList ReportRenderer::unfitItems(const QVariantMap& row) const
{
    QStringList names;
    const Page page;
    for (const ReportItem& item : m_report.detail.items) {
        // On a check, what counts is its face; the detail stub below it is the payer's record.
        if (m_report.check.present && !m_report.check.rect.contains(item.rect.normalized().center()))
            continue;
        if (item.kind == ReportItem::Kind::Text && holdsAll(item.when, row) &&
            !fitText(item, expand(item.text, row, page)).whole)
            names << item.name;
    }
    return names;
}

ReportRenderer::ReportRenderer(ReportTemplate report, RenderOptions options)
    : m_report(std::move(report)), m_options(std::move(options))
{
    for (const QString& fontText : m_options.sectionFonts)
        m_report.applySectionFont(fontText);
    for (const ReportBand* band : {&m_report.pageHeader, &m_report.detail, &m_report.pageFooter, &m_report.summary}) {
        for (const ReportItem& item : band->items) {
            auto it = fieldPattern().globalMatch(item.text);
            while (it.hasNext()) {
                const QRegularExpressionMatch m = it.next();
                if (m.captured(1) == QLatin1String("sum") && !m_sumColumns.contains(m.captured(2)))
                    m_sumColumns.append(m.captured(2));
            }
        }
    }
}

QList<int> ReportRenderer::micrPositions(const QString& line)
{
    QList<int> positions;
    const qsizetype n = line.size();
    const qsizetype transit = firstTransitSymbol(line);
    for (qsizetype i = 0; i < n; ++i)
        positions.append(static_cast<int>(transit >= 0 ? 43 - (i - transit) : 14 + (n - 1 - i)));
    return positions;
}

QString ReportRenderer::expand(const QString& text, const QVariantMap& row, const Page& page) const
{
    QString out;
    qsizetype last = 0;
    auto it = fieldPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        last = m.capturedEnd();
        const QString name = m.captured(1).trimmed();
        const QString format = m.captured(2).trimmed();
        if (name == QLatin1String("page"))
            out += QString::number(page.number);
        else if (name == QLatin1String("count"))
            out += QString::number(m_count);
        else if (name == QLatin1String("sum"))
            out += displayText(QVariant::fromValue(m_sums.value(format)), DisplayFormat::Money);
        else
            out +=
                displayText(lookup(row, name), format.isEmpty() ? DisplayFormat::General : displayFormatByName(format));
    }
    out += QStringView(text).mid(last);
    return out;
}

void ReportRenderer::paintMicr(QPainter& painter, const ReportItem& item, double top, const QVariantMap& row)
{
    drawMicrLine(painter, lookup(row, item.text).toString(), item.rect.right(), top + item.rect.bottom(), m_dpiX,
                 m_dpiY);
}

void ReportRenderer::drawMicrLine(QPainter& painter, const QString& text, double checkRight, double checkBottom,
                                  double dpiX, double dpiY)
{
    // Only E-13B goes into the band: a job refuses a line with anything else before it gets here, and
    // should one come another way, what no reader reads is left out rather than drawn in another font.
    const QString line = normalizedMicrLine(text);
    if (line.isEmpty())
        return;
    // The reader measures each character from the check's right edge, so every character gets its own
    // cell whatever the font's advance says.
    QFont font(registerMicrFont());
    font.setPointSizeF(12);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(false);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const double baseline = checkBottom - kMicrBaseline;
    // The glyph's ink ends this far right of its origin (at 12 pt one em is 1/6 in).
    const double inkRight = double(MicrFont::kRightEdge) / MicrFont::kUnitsPerEm / 6.0;
    const QList<int> positions = micrPositions(line);
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line.at(i).isSpace() || !isMicrCharacter(line.at(i)))
            continue;
        const double cellRight = micrCellRight(checkRight, positions.at(i));
        painter.drawText(QPointF((cellRight - inkRight) * dpiX, baseline * dpiY), QString(line.at(i)));
    }
}

void ReportRenderer::paintBand(QPainter& painter, const ReportBand& band, double top, const QVariantMap& row,
                               const Page& page)
{
    for (const ReportItem& item : band.items) {
        if (!holdsAll(item.when, row))
            continue;
        const QRectF r(px(item.rect.x()), py(top + item.rect.y()), px(item.rect.width()), py(item.rect.height()));
        QPen pen(Qt::black);
        pen.setWidthF(item.lineWidth * m_dpiX / 72.0);
        switch (item.kind) {
        case ReportItem::Kind::Text: {
            QColor color = m_report.colors.value(item.section, QColor(Qt::black));
            if (!item.colorColumn.isEmpty()) {
                const QColor c = colorNumber(lookup(row, item.colorColumn));
                if (c.isValid())
                    color = c;
            }
            painter.setPen(color);
            QString text = expand(item.text, row, page);
            const FittedText fitted = fitText(item, text);
            painter.setFont(fitted.font);
            // What cannot be shown whole (a listing, where nothing is refused) shows that it was cut.
            if (!fitted.whole && !(fitted.flags & Qt::TextWordWrap))
                text = QFontMetricsF(fitted.font, painter.device()).elidedText(text, Qt::ElideRight, r.width());
            painter.drawText(r, fitted.flags, text);
            break;
        }
        case ReportItem::Kind::Line:
            painter.setPen(pen);
            painter.drawLine(r.topLeft(), r.bottomRight());
            break;
        case ReportItem::Kind::Box:
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(r);
            break;
        case ReportItem::Kind::Image:
            painter.drawImage(r, item.image);
            break;
        case ReportItem::Kind::Micr:
            paintMicr(painter, item, top, row);
            break;
        }
    }
}

void ReportRenderer::paintDetail(QPainter& painter, const QVariantMap& row, double dpiX, double dpiY)
{
    m_dpiX = dpiX;
    m_dpiY = dpiY;
    paintBand(painter, m_report.detail, 0, row, Page());
}

RenderResult ReportRenderer::render(QPagedPaintDevice& device, ReportRows& rows)
{
    RenderResult result;
    device.setPageSize(m_report.pageSize);
    device.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Inch);
    m_dpiX = device.logicalDpiX();
    m_dpiY = device.logicalDpiY();
    m_count = 0;
    m_sums.clear();

    QPainter painter;
    if (!painter.begin(&device))
        throw std::runtime_error("The printer or file could not be opened for printing.");
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_options.calibration)
        painter.setTransform(calibrationTransform(*m_options.calibration, m_dpiX, m_dpiY));
    painter.translate(m_options.marginLeft / 1440.0 * m_dpiX, m_options.marginTop / 1440.0 * m_dpiY);

    const double pageHeight = m_report.pageSize.size(QPageSize::Inch).height();
    const double footerTop = pageHeight - m_report.pageFooter.height;
    const QVariantMap none;
    Page page;
    result.pages = 1;
    paintBand(painter, m_report.pageHeader, 0, none, page);
    int onPage = 0;
    const auto nextPage = [&] {
        paintBand(painter, m_report.pageFooter, footerTop, none, page);
        device.newPage();
        ++page.number;
        ++result.pages;
        paintBand(painter, m_report.pageHeader, 0, none, page);
        onPage = 0;
    };

    const int total = rows.count();
    QVariantMap row;
    while (true) {
        if (m_options.cancelled && m_options.cancelled()) {
            result.cancelled = true;
            break;
        }
        if (!rows.next(row))
            break;
        if (onPage == m_report.rowsPerPage)
            nextPage();
        ++m_count;
        for (const QString& column : m_sumColumns) {
            // Amounts add up exactly; a value that is no amount adds nothing.
            try {
                m_sums[column] += Money::fromVariant(lookup(row, column)).value_or(Money());
            } catch (const MoneyRangeError&) {
            }
        }
        paintBand(painter, m_report.detail, m_report.pageHeader.height + onPage * m_report.detail.height, row, page);
        ++onPage;
        ++result.rows;
        if (m_options.progress)
            m_options.progress(result.rows, total);
    }
    if (!result.cancelled && !m_report.summary.items.isEmpty()) {
        double y = m_report.pageHeader.height + onPage * m_report.detail.height;
        if (y + m_report.summary.height > footerTop + 1e-9) {
            nextPage();
            y = m_report.pageHeader.height;
        }
        paintBand(painter, m_report.summary, y, none, page);
    }
    paintBand(painter, m_report.pageFooter, footerTop, none, page);
    painter.end();
    return result;
}

RenderResult printToPdf(const QString& templatePath, ReportRows& rows, const QString& outPath,
                        const QStringList& sectionFonts, int marginLeft, int marginTop)
{
    ReportRenderer renderer(ReportTemplate::load(templatePath),
                            RenderOptions{sectionFonts, marginLeft, marginTop, {}, {}, {}});
    QPdfWriter writer(outPath);
    writer.setCreator(QStringLiteral("Vellora"));
    writer.setResolution(600);
    return renderer.render(writer, rows);
}

RenderResult printToPdf(const QString& templatePath, const QList<QVariantMap>& rows, const QString& outPath,
                        const QStringList& sectionFonts, int marginLeft, int marginTop)
{
    ListRows list(rows);
    return printToPdf(templatePath, list, outPath, sectionFonts, marginLeft, marginTop);
}

RenderResult printToPdf(const QString& templatePath, Connection& db, const QString& outPath,
                        const QStringList& sectionFonts, int marginLeft, int marginTop)
{
    TChecksRows rows(db);
    return printToPdf(templatePath, rows, outPath, sectionFonts, marginLeft, marginTop);
}

} // namespace vellora
