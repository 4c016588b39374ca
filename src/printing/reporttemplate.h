#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QMap>
#include <QPageSize>
#include <QRectF>
#include <QString>
#include <stdexcept>

namespace vellora {

// A template that cannot be used: the message names the file and the item at fault.
class TemplateError : public std::runtime_error {
public:
    explicit TemplateError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// One thing a band paints. Positions and sizes are in inches from the band's top left corner.
struct ReportItem {
    enum class Kind { Text, Line, Box, Image, Micr };
    enum class Align { Left, Center, Right };

    Kind kind = Kind::Text;
    QString name; // for error messages: "band item N (kind)" or the item's own "name"
    QRectF rect;  // text, box, image: the area; line: from top left to bottom right (x2, y2)
    QString text; // text with {Column}, {Column:format}, {page}, {count}, {sum:Column}; Micr: the column
    Align align = Align::Left;
    QString section;      // the named font section the text uses
    double lineWidth = 1; // points, for lines and boxes
    bool wrap = false;    // text breaks into lines inside its area
    // What a text does when it does not fit its area: it shrinks down to minSize (points), then breaks
    // onto up to `lines` lines, at the largest size that lets it. A text that still does not fit is not
    // whole; see ReportRenderer::unfitItems.
    static constexpr double kDefaultMinSize = 7;
    double minSize = kDefaultMinSize;
    int lines = 1;
    QString colorColumn; // a column holding a colour number (0x00BBGGRR) for the text
    QString when;        // "Column", "!Column", "Column=Value" or "Column!=Value"; empty: always
    QImage image;
};

struct ReportBand {
    double height = 0; // inches
    QList<ReportItem> items;
};

// The check on the detail band, for the MICR line: its right and bottom edges fix the character cells.
struct CheckArea {
    bool present = false;
    QRectF rect; // inches, in the detail band
};

// A parsed report template (.rpt, JSON; see docs/templates.md).
class ReportTemplate {
public:
    // Throws TemplateError naming the file (and the item) when it cannot be read or is not valid.
    static ReportTemplate load(const QString& path);
    static ReportTemplate parse(const QByteArray& json, const QString& fileName, const QString& folder);

    QString fileName;
    QPageSize pageSize{QPageSize::Letter};
    QMap<QString, QFont> sections; // named font sections; "default" always exists
    QMap<QString, QColor> colors;  // text colour per section (black when absent)
    ReportBand pageHeader;
    ReportBand pageFooter;
    ReportBand detail;   // repeated once per row
    ReportBand summary;  // after the last row: totals
    int rowsPerPage = 1; // how many detail bands fit (or the template's own number)
    CheckArea check;

    // The section fonts of a print job: "DETAIL.0.0;Arial;11;N;Y;N;N" (section, font, size, italic, bold,
    // underline, strikeout). A section the template does not name is ignored; a malformed text throws.
    void applySectionFont(const QString& fontText);
};

} // namespace vellora
