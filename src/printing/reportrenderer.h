#pragma once

#include "common/money.h"
#include "printing/calibration.h"
#include "printing/reporttemplate.h"

#include <functional>
#include <memory>
#include <QFontMetricsF>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QVariantMap>

class QPagedPaintDevice;
class QPainter;

namespace vellora {

class Connection;
class Statement;

// The rows a report prints, one at a time, so that a long job never holds them all.
class ReportRows {
public:
    virtual ~ReportRows() = default;
    virtual int count() const = 0; // for the progress
    virtual bool next(QVariantMap& row) = 0;
};

// Rows given in memory (tests, the command line's previews).
class ListRows final : public ReportRows {
public:
    explicit ListRows(QList<QVariantMap> rows) : m_rows(std::move(rows)) {}
    int count() const override { return static_cast<int>(m_rows.size()); }
    bool next(QVariantMap& row) override;

private:
    QList<QVariantMap> m_rows;
    qsizetype m_next = 0;
};

// The rows of one print job in its scratch table TChecks (every row when no job is named), in the order
// they were written.
class TChecksRows final : public ReportRows {
public:
    explicit TChecksRows(Connection& db, QString jobId = {});
    ~TChecksRows() override;
    int count() const override { return m_count; }
    bool next(QVariantMap& row) override;

private:
    static constexpr int kPage = 64;
    QString m_jobId;
    std::unique_ptr<Statement> m_statement;
    QList<QVariantMap> m_page;
    qint64 m_lastRow = 0;
    int m_count = 0;
};

struct RenderOptions {
    QStringList sectionFonts; // "DETAIL.0.0;Arial;11;N;Y;N;N" …, replacing the template's fonts of those sections
    int marginLeft = 0;       // twips (1/1440 in): the page's contents move right and down by the margins,
    int marginTop = 0;        // to line a printer up with its check stock
    std::function<void(int done, int total)> progress;
    std::function<bool()> cancelled;               // asked before each row
    std::optional<CalibrationProfile> calibration; // the printer's profile, on top of everything drawn
};

struct RenderResult {
    int rows = 0;
    int pages = 0;
    bool cancelled = false;
};

// Paints report rows with a template on any paged device (PDF writer, printer, preview). It sets the
// device's page size and zero margins itself; a printer should be in full-page mode.
class ReportRenderer {
public:
    // Throws TemplateError for a malformed section font.
    ReportRenderer(ReportTemplate report, RenderOptions options);
    RenderResult render(QPagedPaintDevice& device, ReportRows& rows);
    // Paints one row's detail band, its top left corner at the painter's origin, at a resolution of the
    // caller's (device units per inch): an image of a check shows exactly the items its printed page shows.
    void paintDetail(QPainter& painter, const QVariantMap& row, double dpiX, double dpiY);
    const ReportTemplate& report() const { return m_report; }

    // How a text item shows a text: the font, shrunk when the text needs it, and the drawing flags
    // (word wrap when it breaks onto more lines). `whole` is false when even the smallest size and the
    // lines the item allows leave part of the text outside its area.
    struct FittedText {
        QFont font;
        int flags = 0;
        bool whole = true;
    };
    FittedText fitText(const ReportItem& item, const QString& text) const;
    // The names of the detail's text items that cannot show this row's values whole (on a check, of the
    // items on its face).
    QStringList unfitItems(const QVariantMap& row) const;

    // E-13B geometry, in inches: the right edge of character position 1 from the check's right edge, the
    // pitch, and the baseline above the check's bottom edge (inside the 3/16–7/16 in band).
    static constexpr double kMicrFirstPosition = 5.0 / 16.0;
    static constexpr double kMicrPitch = 0.125;
    static constexpr double kMicrBaseline = 0.25;
    // The position of each character of a MICR line (1 is the rightmost): the first transit symbol goes
    // to position 43, a line without one ends at position 14.
    static QList<int> micrPositions(const QString& line);
    // The right edge of a character position's cell, in inches, for a check whose right edge is given.
    static constexpr double micrCellRight(double checkRight, int position)
    {
        return checkRight - kMicrFirstPosition - (position - 1) * kMicrPitch;
    }
    // Draws a MICR line in its cells for a check whose right and bottom edges are given in inches, on a
    // painter in device units of the given resolution.
    static void drawMicrLine(QPainter& painter, const QString& line, double checkRight, double checkBottom, double dpiX,
                             double dpiY);

private:
    struct Page;
    void paintBand(QPainter& painter, const ReportBand& band, double top, const QVariantMap& row, const Page& page);
    void paintMicr(QPainter& painter, const ReportItem& item, double top, const QVariantMap& row);
    QString expand(const QString& text, const QVariantMap& row, const Page& page) const;
    const QFontMetricsF& metricsOf(const QFont& font) const;
    double px(double inches) const { return inches * m_dpiX; }
    double py(double inches) const { return inches * m_dpiY; }

    ReportTemplate m_report;
    RenderOptions m_options;
    QStringList m_sumColumns;
    QMap<QString, Money> m_sums;
    int m_count = 0;
    double m_dpiX = 72;
    double m_dpiY = 72;
    mutable QHash<QString, QFontMetricsF> m_metrics;
};

// Renders a template to a PDF file, for the command line and tests. Throws TemplateError for a bad
// template and std::runtime_error when the file cannot be written.
RenderResult printToPdf(const QString& templatePath, ReportRows& rows, const QString& outPath,
                        const QStringList& sectionFonts = {}, int marginLeft = 0, int marginTop = 0);
RenderResult printToPdf(const QString& templatePath, const QList<QVariantMap>& rows, const QString& outPath,
                        const QStringList& sectionFonts = {}, int marginLeft = 0, int marginTop = 0);
RenderResult printToPdf(const QString& templatePath, Connection& db, const QString& outPath,
                        const QStringList& sectionFonts = {}, int marginLeft = 0, int marginTop = 0);

} // namespace vellora
