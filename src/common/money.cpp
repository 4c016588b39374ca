#include "common/money.h"

#include "common/signedamount.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <QLocale>
#include <QVariant>

namespace vellora {

namespace {

// A variant holding an amount reads as its exact text and as its nearest double.
const bool g_converters = [] {
    QMetaType::registerConverter<Money, QString>(&Money::toString);
    QMetaType::registerConverter<Money, double>(&Money::toDouble);
    return true;
}();

constexpr quint64 kLargest = static_cast<quint64>(std::numeric_limits<qint64>::max());

[[noreturn]] void outOfRange(const QString& what)
{
    throw MoneyRangeError(
        (what + QLatin1String(" is beyond the largest amount, 922,337,203,685,477.5807 either way")).toStdString());
}

// The sign and the bare number of an amount as typed (the same forms as the number check takes).
struct Cleaned {
    bool negative = false;
    QString digits;  // every digit, decimal point left out
    qsizetype point; // how many of the digits come before the point
    qint64 exponent; // power of ten written after the digits
};

std::optional<Cleaned> clean(const QString& input)
{
    const auto split = splitSignedAmount(input);
    if (!split)
        return std::nullopt;
    const bool negative = split->negative;
    const QString& s = split->body;
    Cleaned c{negative, {}, -1, 0};
    bool seenDigit = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar ch = s[i];
        if (ch.isDigit() && ch.unicode() < 128) {
            seenDigit = true;
            c.digits += ch;
        } else if (ch == u',' && c.point < 0 && seenDigit) {
            continue;
        } else if (ch == u'.' && c.point < 0) {
            c.point = c.digits.size();
        } else if ((ch == u'e' || ch == u'E' || ch == u'd' || ch == u'D') && seenDigit) {
            qsizetype k = i + 1;
            bool expNegative = false;
            if (k < s.size() && (s[k] == u'+' || s[k] == u'-'))
                expNegative = s[k++] == u'-';
            if (k == s.size())
                return std::nullopt;
            qint64 e = 0;
            for (; k < s.size(); ++k) {
                if (!s[k].isDigit() || s[k].unicode() >= 128)
                    return std::nullopt;
                e = std::min<qint64>(e * 10 + s[k].digitValue(), 100000); // far beyond any amount either way
            }
            c.exponent = expNegative ? -e : e;
            break;
        } else {
            return std::nullopt;
        }
    }
    if (!seenDigit)
        return std::nullopt;
    if (c.point < 0)
        c.point = c.digits.size();
    return c;
}

} // namespace

std::optional<Money> Money::parse(const QString& text)
{
    const auto c = clean(text);
    if (!c)
        return std::nullopt;
    // The digits stand for digits × 10^(exponent - decimals); in ten-thousandths that is one power of ten
    // per digit kept, with the first dropped digit deciding the rounding.
    const qint64 keep = c->point + c->exponent + 4; // digits that land at or before the fourth decimal
    if (keep < 0)
        return Money(); // even the first digit is below half a ten-thousandth
    quint64 units = 0;
    bool roundUp = false;
    for (qsizetype i = 0; i < c->digits.size() || i < keep; ++i) {
        const int digit = i < c->digits.size() ? c->digits[i].digitValue() : 0;
        if (i >= keep) {
            roundUp = digit >= 5;
            break;
        }
        if (units > (kLargest - static_cast<quint64>(digit)) / 10)
            outOfRange(text.trimmed());
        units = units * 10 + static_cast<quint64>(digit);
    }
    if (roundUp) {
        if (units == kLargest)
            outOfRange(text.trimmed());
        ++units;
    }
    const auto value = static_cast<qint64>(units);
    return Money(c->negative ? -value : value);
}

Money Money::fromDouble(double value)
{
    // The range ends below 1e15; beyond it (and for NaN and infinities) there is nothing to round.
    if (!(std::fabs(value) < 1e15))
        outOfRange(QString::number(value, 'g', 17));
    // The shortest text that reads back as the same double is the number that was meant; rounding it as
    // typed text keeps one rule for every amount ("0.00015" and the double 0.00015 are both 0.0002).
    const auto parsed = parse(QString::number(value, 'g', QLocale::FloatingPointShortest));
    return parsed.value_or(Money());
}

std::optional<Money> Money::fromVariant(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return std::nullopt;
    if (value.metaType() == QMetaType::fromType<Money>())
        return value.value<Money>();
    switch (value.typeId()) {
    case QMetaType::Bool:
        return Money(value.toBool() ? -kScale : 0); // yes is -1, as the engine stores it
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::LongLong: {
        const qint64 whole = value.toLongLong();
        constexpr qint64 largestWhole = std::numeric_limits<qint64>::max() / kScale;
        if (whole > largestWhole || whole < -largestWhole)
            outOfRange(QString::number(whole));
        return Money(whole * kScale);
    }
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULongLong: {
        const quint64 whole = value.toULongLong();
        if (whole > kLargest / kScale)
            outOfRange(QString::number(whole));
        return Money(static_cast<qint64>(whole) * kScale);
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return fromDouble(value.toDouble());
    default:
        return parse(value.toString());
    }
}

double Money::toDouble() const
{
    return static_cast<double>(m_units / kScale) + static_cast<double>(m_units % kScale) / kScale;
}

QString Money::toString() const
{
    const quint64 magnitude = m_units < 0 ? static_cast<quint64>(-m_units) : static_cast<quint64>(m_units);
    QString text = QString::number(magnitude / kScale);
    const quint64 fraction = magnitude % kScale;
    if (fraction != 0) {
        QString decimals = QString::number(fraction).rightJustified(4, u'0');
        while (decimals.endsWith(u'0'))
            decimals.chop(1);
        text += u'.' + decimals;
    }
    return m_units < 0 ? u'-' + text : text;
}

QString Money::standard() const
{
    const quint64 magnitude = m_units < 0 ? static_cast<quint64>(-m_units) : static_cast<quint64>(m_units);
    // Half away from zero at the cents; done on the magnitude so the largest amount cannot overflow.
    const quint64 cents = magnitude / 100 + (magnitude % 100 >= 50 ? 1 : 0);
    QString digits = QString::number(cents / 100);
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, u',');
    const QString text = digits + u'.' + QString::number(cents % 100).rightJustified(2, u'0');
    return (m_units < 0 && cents > 0) ? u'-' + text : text;
}

QString Money::currency() const
{
    const QString s = standard();
    return s.startsWith(u'-') ? QLatin1String("-$") + s.mid(1) : u'$' + s;
}

Money Money::operator+(Money other) const
{
    qint64 sum = 0;
    if (__builtin_add_overflow(m_units, other.m_units, &sum) || sum == std::numeric_limits<qint64>::min())
        outOfRange(toString() + QLatin1String(" + ") + other.toString());
    return Money(sum);
}

Money Money::operator-(Money other) const
{
    return *this + -other;
}

} // namespace vellora
