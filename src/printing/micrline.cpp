#include "printing/micrline.h"

#include "printing/reportrenderer.h"

#include <algorithm>
#include <limits>

namespace vellora {

namespace {

constexpr int kLastOnUsPosition = 14; // positions 1 to 12 hold the amount, 13 is the blank before it
constexpr int kLastPosition = 65;

bool isTransit(QChar c)
{
    return c == u'A' || c == QChar(0x2446);
}

} // namespace

QString normalizedMicrLine(const QString& line)
{
    QString out = line;
    for (QChar& c : out) {
        if (c >= u'a' && c <= u'd')
            c = c.toUpper();
        else if (c == u'-')
            c = u'D';
    }
    return out;
}

bool isMicrCharacter(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'D') || (c >= QChar(0x2446) && c <= QChar(0x2449)) ||
           c == u' ';
}

qsizetype firstTransitSymbol(const QString& line)
{
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (isTransit(line.at(i)))
            return i;
    }
    return -1;
}

QString micrRoutingNumber(const QString& line)
{
    const qsizetype open = firstTransitSymbol(line);
    if (open < 0)
        return {};
    for (qsizetype i = open + 1; i < line.size(); ++i) {
        if (isTransit(line.at(i)))
            return line.mid(open + 1, i - open - 1);
    }
    return {};
}

QString micrLineFault(const QString& line)
{
    for (const QChar c : line) {
        if (!isMicrCharacter(c))
            return QStringLiteral("The MICR line holds \"%1\", which is not an E-13B character").arg(c);
    }
    const QString routing = micrRoutingNumber(line);
    bool digits = routing.size() == 9;
    for (const QChar c : routing)
        digits = digits && c >= u'0' && c <= u'9';
    if (!digits)
        return QStringLiteral("The MICR line needs a transit field of nine digits between two transit symbols");
    const QList<int> positions = ReportRenderer::micrPositions(line);
    int rightmost = std::numeric_limits<int>::max();
    int leftmost = std::numeric_limits<int>::min();
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line.at(i).isSpace())
            continue;
        rightmost = std::min(rightmost, positions.at(i));
        leftmost = std::max(leftmost, positions.at(i));
    }
    if (rightmost < kLastOnUsPosition)
        return QStringLiteral("The MICR line reaches position %1; the on-us field must end at position 14 or "
                              "left of it, leaving positions 1 to 12 for the amount")
            .arg(rightmost);
    if (leftmost > kLastPosition)
        return QStringLiteral("The MICR line reaches position %1, past the last position, 65").arg(leftmost);
    return {};
}

} // namespace vellora
