#pragma once

#include <compare>
#include <limits>
#include <optional>
#include <QMetaType>
#include <QString>
#include <QtGlobal>
#include <stdexcept>

class QVariant;

namespace vellora {

// An amount outside what Money holds; the text says so in one line.
class MoneyRangeError : public std::overflow_error {
public:
    using std::overflow_error::overflow_error;
};

// An amount of money held exactly: a whole number of ten-thousandths in 64 bits, the range and
// precision of the currency type the drafts were always kept in (±922,337,203,685,477.5807). A binary
// double cannot carry the cents of large amounts (99999999999999.75 would print as .76).
class Money {
public:
    static constexpr qint64 kScale = 10000;

    constexpr Money() = default;
    static constexpr Money fromTenThousandths(qint64 units) { return Money(units); }
    static constexpr Money max() { return Money(std::numeric_limits<qint64>::max()); }
    static constexpr Money min() { return Money(-std::numeric_limits<qint64>::max()); }

    // Text as an operator types an amount: blanks around, "$", a sign, parentheses or a trailing minus,
    // "," groups, "." decimals and an exponent ("1e3"). Digits beyond the fourth decimal round half away
    // from zero. Nothing for text that is not a number; MoneyRangeError for a number beyond the range.
    static std::optional<Money> parse(const QString& text);
    // A stored or bound value: a Money as it is, whole numbers and text exactly, a double as fromDouble
    // reads it. Nothing for Null, an empty text or a text that is not a number; MoneyRangeError as above.
    static std::optional<Money> fromVariant(const QVariant& value);
    // A double from outside the program (a number in a file, a literal in a statement): read as the
    // shortest decimal that gives it back, then rounded as typed text is, so 0.00015 is 0.0002.
    // MoneyRangeError beyond the range (and for NaN).
    static Money fromDouble(double value);

    constexpr qint64 tenThousandths() const { return m_units; }
    // The nearest double, for arithmetic that needs no exact cents (a chart, a ratio).
    double toDouble() const;
    // Plain decimal with as few decimals as it needs: "1234.5", "1000", "-0.0001".
    QString toString() const;
    // "#,##0.00": rounded half away from zero to cents, "," groups, "-" before a negative amount
    // (but not before one that rounds to 0.00).
    QString standard() const;
    // "$#,##0.00", "-$" before a negative amount.
    QString currency() const;

    // Beyond the range they throw MoneyRangeError.
    Money operator+(Money other) const;
    Money operator-(Money other) const;
    constexpr Money operator-() const { return Money(-m_units); }
    Money& operator+=(Money other) { return *this = *this + other; }
    Money& operator-=(Money other) { return *this = *this - other; }

    constexpr auto operator<=>(const Money&) const = default;

private:
    constexpr explicit Money(qint64 units) : m_units(units) {}

    qint64 m_units = 0;
};

} // namespace vellora

// A QVariant can carry an amount whole; it converts to QString (toString) and double where asked.
Q_DECLARE_METATYPE(vellora::Money)
