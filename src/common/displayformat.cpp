#include "common/displayformat.h"

#include "common/money.h"
#include "common/usformat.h"

#include <QDateTime>

namespace vellora {

namespace {

QString datePattern(DisplayFormat format)
{
    switch (format) {
    case DisplayFormat::DateMDDYY:
        return QStringLiteral("M/dd/yy");
    case DisplayFormat::DateMDYY:
        return QStringLiteral("M/d/yy");
    case DisplayFormat::DateMDYYYY:
        return QStringLiteral("M/d/yyyy");
    default:
        return {};
    }
}

} // namespace

QString displayText(const QVariant& value, DisplayFormat format)
{
    if (!value.isValid() || value.isNull())
        return {};
    const int type = value.typeId();
    switch (format) {
    case DisplayFormat::Money:
        try {
            if (const auto amount = Money::fromVariant(value))
                return amount->currency();
        } catch (const MoneyRangeError&) {
        }
        return value.toString();
    case DisplayFormat::YesNo:
        return value.toInt() != 0 ? QStringLiteral("True") : QStringLiteral("False");
    case DisplayFormat::DateMDDYY:
    case DisplayFormat::DateMDYY:
    case DisplayFormat::DateMDYYYY:
        if (type == QMetaType::QDateTime)
            return us::formatDate(value.toDateTime(), datePattern(format));
        if (type == QMetaType::QDate)
            return us::formatDate(QDateTime(value.toDate(), QTime(0, 0)), datePattern(format));
        if (type == QMetaType::QString) {
            if (const auto d = us::parseDateTime(value.toString()))
                return us::formatDate(*d, datePattern(format));
        }
        return value.toString();
    case DisplayFormat::General:
        break;
    }
    if (type == QMetaType::QDateTime)
        return us::generalDate(value.toDateTime());
    if (type == QMetaType::Double || type == QMetaType::Float)
        return us::plain(value.toDouble());
    return value.toString();
}

DisplayFormat displayFormatByName(const QString& name)
{
    if (name == QLatin1String("money"))
        return DisplayFormat::Money;
    if (name == QLatin1String("M/dd/yy"))
        return DisplayFormat::DateMDDYY;
    if (name == QLatin1String("M/d/yy"))
        return DisplayFormat::DateMDYY;
    if (name == QLatin1String("M/d/yyyy"))
        return DisplayFormat::DateMDYYYY;
    return DisplayFormat::General;
}

} // namespace vellora
