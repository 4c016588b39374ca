#include "data/columnkind.h"

#include "common/money.h"
#include "common/usformat.h"
#include "data/dberror.h"

#include <cmath>
#include <limits>
#include <QDateTime>

namespace vellora {

ColumnKindInfo columnKindFromDeclaredType(const QString& declaredType)
{
    const QString t = declaredType.trimmed().toUpper();
    ColumnKindInfo info;
    if (t.startsWith(QLatin1String("YESNO")) || t.startsWith(QLatin1String("BOOL")))
        info.kind = ColumnKind::YesNo;
    else if (t.startsWith(QLatin1String("MONEY")) || t.startsWith(QLatin1String("CURRENCY")))
        info.kind = ColumnKind::Money;
    else if (t.startsWith(QLatin1String("DATETIME")) || t.startsWith(QLatin1String("DATE")))
        info.kind = ColumnKind::DateTime;
    else if (t.contains(QLatin1String("INT")) || t == QLatin1String("COUNTER"))
        info.kind = ColumnKind::Integer;
    else if (t.startsWith(QLatin1String("REAL")) || t.startsWith(QLatin1String("DOUBLE")) ||
             t.startsWith(QLatin1String("FLOAT")))
        info.kind = ColumnKind::Double;
    else if (t.contains(QLatin1String("TEXT")) || t.contains(QLatin1String("CHAR")) ||
             t.contains(QLatin1String("MEMO"))) {
        info.kind = ColumnKind::Text;
        const qsizetype open = t.indexOf(u'(');
        const qsizetype close = t.indexOf(u')');
        if (t.startsWith(QLatin1String("TEXT")) && open > 0 && close > open)
            info.maxLength = t.mid(open + 1, close - open - 1).toInt();
    }
    return info;
}

namespace {

int digits(const char* p, int n)
{
    int v = 0;
    for (int i = 0; i < n; ++i) {
        const unsigned d = static_cast<unsigned char>(p[i]) - '0';
        if (d > 9)
            return -1;
        v = v * 10 + static_cast<int>(d);
    }
    return v;
}

} // namespace

std::optional<QDateTime> dateTimeFromStorage(const char* s, qsizetype length)
{
    if (s == nullptr || length <= 0)
        return std::nullopt;
    if (length == 19 && s[4] == '-' && s[7] == '-' && s[10] == ' ' && s[13] == ':' && s[16] == ':') {
        const int year = digits(s, 4), month = digits(s + 5, 2), day = digits(s + 8, 2);
        const int hour = digits(s + 11, 2), minute = digits(s + 14, 2), second = digits(s + 17, 2);
        if (year >= 0 && month >= 0 && day >= 0 && hour >= 0 && minute >= 0 && second >= 0) {
            const QDate date(year, month, day);
            const QTime time(hour, minute, second);
            if (date.isValid() && time.isValid())
                return QDateTime(date, time);
        }
    }
    return us::fromStorage(QString::fromUtf8(s, length));
}

namespace {

[[noreturn]] void mismatch(const QVariant& value, const QString& column)
{
    throw DbError(
        dberr::TypeMismatch,
        QStringLiteral("Data type mismatch: '%1' cannot be stored in the field %2.").arg(value.toString(), column));
}

std::optional<double> asNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? -1.0 : 0.0;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
        return value.toDouble();
    default:
        return us::parseNumber(value.toString());
    }
}

} // namespace

QVariant toStorageValue(const QVariant& value, const ColumnKindInfo& info, const QString& column)
{
    if (value.isNull() || !value.isValid())
        return {};
    // An emptied field of a number or date column holds Null, as bound fields write it.
    const bool emptyText = value.typeId() == QMetaType::QString && value.toString().trimmed().isEmpty();
    switch (info.kind) {
    case ColumnKind::Text: {
        const QString text =
            value.typeId() == QMetaType::QDateTime ? us::generalDate(value.toDateTime()) : value.toString();
        if (info.maxLength > 0 && text.size() > info.maxLength)
            throw DbError(dberr::FieldTooSmall,
                          QStringLiteral("The field %1 is too small to accept the amount of data you attempted to "
                                         "add (%2 characters; it holds %3).")
                              .arg(column)
                              .arg(text.size())
                              .arg(info.maxLength));
        return text;
    }
    case ColumnKind::Integer: {
        if (emptyText)
            return {};
        const auto n = asNumber(value);
        if (!n)
            mismatch(value, column);
        const double rounded = std::nearbyint(*n); // halves to even
        if (std::fabs(rounded) > static_cast<double>(std::numeric_limits<qint64>::max() / 2))
            mismatch(value, column);
        return static_cast<qint64>(rounded);
    }
    case ColumnKind::Money: {
        if (emptyText)
            return {};
        // A Money, which the engine binds in its stored form, so that no amount passes through a double on
        // its way in.
        std::optional<Money> amount;
        try {
            amount = Money::fromVariant(value);
        } catch (const MoneyRangeError&) {
            mismatch(value, column);
        }
        if (!amount)
            mismatch(value, column);
        return QVariant::fromValue(*amount);
    }
    case ColumnKind::Double: {
        if (emptyText)
            return {};
        const auto n = asNumber(value);
        if (!n)
            mismatch(value, column);
        return *n;
    }
    case ColumnKind::YesNo: {
        if (emptyText)
            return 0;
        const QString upper = value.toString().trimmed().toUpper();
        if (upper == QLatin1String("TRUE") || upper == QLatin1String("YES") || upper == QLatin1String("ON"))
            return -1;
        if (upper == QLatin1String("FALSE") || upper == QLatin1String("NO") || upper == QLatin1String("OFF"))
            return 0;
        const auto n = asNumber(value);
        if (!n)
            mismatch(value, column);
        return *n != 0.0 ? -1 : 0;
    }
    case ColumnKind::DateTime: {
        if (emptyText)
            return {};
        if (value.typeId() == QMetaType::QDateTime)
            return us::toStorage(value.toDateTime());
        if (value.typeId() == QMetaType::QDate)
            return us::toStorage(QDateTime(value.toDate(), QTime(0, 0)));
        const auto parsed = us::parseDateTime(value.toString());
        if (!parsed)
            mismatch(value, column);
        return us::toStorage(*parsed);
    }
    case ColumnKind::Other:
        break;
    }
    return value;
}

} // namespace vellora
