#pragma once

#include "common/money.h"

#include <QString>

namespace vellora {

class Prompter;

// The written amount line of a draft. Every word these routines produce ends in one blank; the line is
// plain concatenation and is never trimmed, because the templates print it as it comes.

// 1234.56, "Dollars ", "Cents" -> "One Thousand Two Hundred Thirty Four Dollars and 56 Cents".
// Never throws: an error is shown through the given prompter and the text so far (usually empty) comes back.
QString udf_strNum2Words(Prompter& prompter, Money amount, const QString& wholeLabel, const QString& fractionLabel);
// The same for a double, taken at its nearest four-decimal amount; one beyond the range of Money is
// reported as "Overflow" and gives empty text.
QString udf_strNum2Words(Prompter& prompter, double amount, const QString& wholeLabel, const QString& fractionLabel);

// The same from the amount already formatted as "#,##0.00" text. Never throws, as above.
QString udf_strProcessWords(Prompter& prompter, const QString& formatted, const QString& wholeLabel,
                            const QString& fractionLabel);

// The words of a group of one to three digits, of a number below one hundred, and of one digit.
// They throw std::runtime_error when the text is not a whole number.
QString udf_strHundredsWords(const QString& digits);
QString udf_strTensWords(const QString& digits);
QString udf_strUnitsWords(const QString& digit);

// The amount as the words step reads it: rounded half away from zero to cents, "," between groups of
// three, "." before exactly two decimals, whatever the locale (1234.5 -> "1,234.50"). Same rounding as
// the money the program shows.
QString amountText(Money amount);
// The same for a double; throws std::overflow_error beyond the range of Money.
QString amountText(double amount);

} // namespace vellora
