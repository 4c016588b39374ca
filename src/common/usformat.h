#pragma once

#include "common/money.h"

#include <optional>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>

namespace vellora {

// The program shows and reads numbers and dates in US forms whatever the machine's locale:
// dates M/d/yy, money "$#,##0.00", "," groups and "." decimals.
namespace us {

// Numbers as an operator may type them: blanks around, a leading "$", a sign (or parentheses), ","
// group separators, "." decimals and an exponent. Empty text is not a number.
std::optional<double> parseNumber(const QString& text);
// The same reading of UTF-8 text; plain digits with an optional decimal part, which is what files
// mostly hold, are read without making a string.
std::optional<double> parseNumber(QByteArrayView utf8);
inline bool isNumeric(const QString& text)
{
    return parseNumber(text).has_value();
}
// The number a text begins with (blanks skipped, a sign, digits, one decimal point, an exponent); 0 when
// it begins with none: "12x" is 12, "abc" is 0, " 31.6" is 31.6.
double leadingNumber(const QString& text);

// Dates as typed: M/d/yy, M/d/yyyy (also with "-"), ISO yyyy-MM-dd, "Jan 31, 2026" and "31-Jan-2026"
// (English month names, full or from three letters), each with an optional time
// h:mm[:ss] [AM|PM]; a time alone is a time on 12/30/1899. Two-digit years 00-29 are 2000-2029.
std::optional<QDateTime> parseDateTime(const QString& text);
inline bool isDate(const QString& text)
{
    return parseDateTime(text).has_value();
}

// The date-time as the program displays it when no format is given: M/d/yyyy h:mm:ss AM,
// with the time left out at midnight.
QString generalDate(const QDateTime& value);
// A date in an explicit pattern such as "M/dd/yy" or "M/d/yy".
QString formatDate(const QDateTime& value, const QString& pattern);
// "$#,##0.00"
inline QString money(Money value)
{
    return value.currency();
}
// "#,##0.00" with "," groups and "." decimals (no currency sign).
inline QString standard(Money value)
{
    return value.standard();
}
// The same for a double: its nearest four-decimal amount, so a value shows the cents it is stored with.
QString money(double value);
QString standard(double value);
// An amount as typed, exactly (see Money::parse); throws MoneyRangeError beyond the range.
inline std::optional<Money> parseMoney(const QString& text)
{
    return Money::parse(text);
}
// A number in plain decimal, as few digits as it needs: 12.5, 1000, 0.07.
QString plain(double value);

// ISO text as the database stores date-times: yyyy-MM-dd HH:mm:ss.
QString toStorage(const QDateTime& value);
std::optional<QDateTime> fromStorage(const QString& text);

// A count with its noun: "1 item", "3 items".
QString counted(qint64 n, const char* one, const char* many);

} // namespace us
} // namespace vellora
