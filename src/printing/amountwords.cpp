#include "printing/amountwords.h"

#include "common/prompter.h"

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>

namespace vellora {

namespace {

// The descriptions an operator sees when a routine meets text it cannot read.
const char* const kTypeMismatch = "Type mismatch";
const char* const kOverflow = "Overflow";

// The integer value of a text of digits (blanks around and a sign allowed, "000" is 0).
qint64 integerValue(QStringView text)
{
    const QStringView t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) {
        negative = t[i] == u'-';
        ++i;
    }
    if (i == t.size())
        throw std::runtime_error(kTypeMismatch);
    qint64 value = 0;
    for (; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        if (c < u'0' || c > u'9')
            throw std::runtime_error(kTypeMismatch);
        if (value > (std::numeric_limits<qint64>::max() - 9) / 10)
            throw std::overflow_error(kOverflow);
        value = value * 10 + (c - u'0');
    }
    return negative ? -value : value;
}

// The routines append to the line being built and look at the digits through views: the print job
// writes one line per draft, and this keeps it free of a string copy per group.
void unitsWords(QStringView digit, QString& out)
{
    static const std::array<const char*, 10> units = {"",      "One ", "Two ",   "Three ", "Four ",
                                                      "Five ", "Six ", "Seven ", "Eight ", "Nine "};
    const qint64 n = integerValue(digit);
    if (n >= 0 && n <= 9)
        out += QLatin1String(units[static_cast<size_t>(n)]);
}

void tensWords(QStringView digits, QString& out)
{
    static const std::array<const char*, 10> teens = {"Ten ",     "Eleven ",  "Twelve ",    "Thirteen ", "Fourteen ",
                                                      "Fifteen ", "Sixteen ", "Seventeen ", "Eighteen ", "Nineteen "};
    static const std::array<const char*, 10> tens = {"",       "",       "Twenty ",  "Thirty ", "Forty ",
                                                     "Fifty ", "Sixty ", "Seventy ", "Eighty ", "Ninety "};
    const qint64 n = integerValue(digits);
    if (n < 10) {
        unitsWords(digits, out);
    } else if (n < 20) {
        out += QLatin1String(teens[static_cast<size_t>(n - 10)]);
    } else {
        const qint64 tensDigit = integerValue(digits.left(1));
        if (tensDigit >= 2 && tensDigit <= 9)
            out += QLatin1String(tens[static_cast<size_t>(tensDigit)]);
        unitsWords(digits.right(1), out);
    }
}

void hundredsWords(QStringView digits, QString& out)
{
    const qint64 n = integerValue(digits);
    if (n >= 100) {
        unitsWords(digits.left(1), out);
        out += QLatin1String("Hundred ");
        tensWords(digits.right(2), out);
        return;
    }
    // Below one hundred the group is read as its number: "045" as "45".
    std::array<char16_t, 24> buffer{};
    qsizetype length = 0;
    qint64 rest = n < 0 ? -n : n;
    do {
        buffer[static_cast<size_t>(length++)] = static_cast<char16_t>(u'0' + rest % 10);
        rest /= 10;
    } while (rest > 0);
    if (n < 0)
        buffer[static_cast<size_t>(length++)] = u'-';
    std::reverse(buffer.begin(), buffer.begin() + length);
    tensWords(QStringView(buffer.data(), length), out);
}

// Appends the group's words and then the scale word, but neither when the group has no words ("000").
void scaledGroup(QStringView digits, const char* scale, QString& out)
{
    const qsizetype before = out.size();
    hundredsWords(digits, out);
    if (out.size() > before)
        out += QLatin1String(scale);
}

void report(Prompter& prompter, const std::exception& e, const char* routine)
{
    prompter.message(QString::fromUtf8(e.what()), QString::fromLatin1(routine), Icon::Information, Buttons::Ok);
}

} // namespace

QString amountText(Money amount)
{
    return amount.standard();
}

QString amountText(double amount)
{
    try {
        return amountText(Money::fromDouble(amount));
    } catch (const MoneyRangeError&) {
        throw std::overflow_error(kOverflow);
    }
}

QString udf_strNum2Words(Prompter& prompter, Money amount, const QString& wholeLabel, const QString& fractionLabel)
{
    return udf_strProcessWords(prompter, amountText(amount), wholeLabel, fractionLabel);
}

QString udf_strNum2Words(Prompter& prompter, double amount, const QString& wholeLabel, const QString& fractionLabel)
{
    QString result;
    try {
        result = udf_strNum2Words(prompter, Money::fromDouble(amount), wholeLabel, fractionLabel);
    } catch (const MoneyRangeError&) {
        report(prompter, std::overflow_error(kOverflow), "udf_strNum2Words");
    }
    return result;
}

QString udf_strProcessWords(Prompter& prompter, const QString& formatted, const QString& wholeLabel,
                            const QString& fractionLabel)
{
    try {
        QStringView work = formatted;
        QStringView cents;
        const qsizetype point = work.indexOf(u'.');
        if (point >= 0) {
            cents = work.sliced(point + 1);
            work = work.first(point);
        }

        QString line;
        line.reserve(160);
        const qsizetype firstComma = work.indexOf(u',');
        const qsizetype secondComma = firstComma < 0 ? -1 : work.indexOf(u',', firstComma + 1);
        const QStringView lead = work.left(firstComma);
        const QStringView last3 = work.right(3);
        switch (work.count(u',')) {
        case 0:
            hundredsWords(work, line);
            break;
        case 1:
            hundredsWords(lead, line);
            line += QLatin1String("Thousand ");
            hundredsWords(last3, line);
            break;
        case 2:
            hundredsWords(lead, line);
            line += QLatin1String("Million ");
            scaledGroup(work.mid(firstComma + 1, 3), "Thousand ", line);
            hundredsWords(last3, line);
            break;
        case 3:
            hundredsWords(lead, line);
            line += QLatin1String("Billion ");
            scaledGroup(work.mid(firstComma + 1, 3), "Million ", line);
            scaledGroup(work.mid(secondComma + 1, 3), "Thousand ", line);
            hundredsWords(last3, line);
            break;
        default:
            // A trillion or more has no words; the line still carries its labels and cents.
            break;
        }
        line += wholeLabel;
        if (point >= 0) {
            // The cents stay digits: "and 56 Cents".
            line += QLatin1String("and ");
            line += cents;
            line += u' ';
            line += fractionLabel;
        }
        return line;
    } catch (const std::exception& e) {
        report(prompter, e, "udf_strProcessWords");
    }
    return {};
}

QString udf_strHundredsWords(const QString& digits)
{
    QString words;
    hundredsWords(digits, words);
    return words;
}

QString udf_strTensWords(const QString& digits)
{
    QString words;
    tensWords(digits, words);
    return words;
}

QString udf_strUnitsWords(const QString& digit)
{
    QString words;
    unitsWords(digit, words);
    return words;
}

} // namespace vellora
