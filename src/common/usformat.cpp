#include "common/usformat.h"

#include "common/signedamount.h"

#include <charconv>
#include <cmath>
#include <QLocale>

namespace vellora::us {

namespace {

const QDate kZeroDate(1899, 12, 30);

int expandYear(int year, qsizetype digits)
{
    if (digits <= 2)
        return year < 30 ? 2000 + year : 1900 + year;
    return year;
}

// Reads a run of digits; returns -1 when there is none.
int readInt(const QString& s, qsizetype& pos, qsizetype* digits = nullptr)
{
    const qsizetype start = pos;
    int value = 0;
    while (pos < s.size() && s[pos].isDigit() && pos - start < 9) {
        value = value * 10 + s[pos].digitValue();
        ++pos;
    }
    if (digits != nullptr)
        *digits = pos - start;
    return pos == start ? -1 : value;
}

void skipBlanks(const QString& s, qsizetype& pos)
{
    while (pos < s.size() && s[pos].isSpace())
        ++pos;
}

std::optional<QTime> parseTime(const QString& s, qsizetype& pos)
{
    int h = readInt(s, pos);
    if (h < 0 || pos >= s.size() || s[pos] != u':')
        return std::nullopt;
    ++pos;
    const int m = readInt(s, pos);
    if (m < 0)
        return std::nullopt;
    int sec = 0;
    if (pos < s.size() && s[pos] == u':') {
        ++pos;
        sec = readInt(s, pos);
        if (sec < 0)
            return std::nullopt;
    }
    skipBlanks(s, pos);
    const QString rest = s.mid(pos).toUpper();
    if (rest.startsWith(QLatin1String("AM")) || rest.startsWith(QLatin1String("PM"))) {
        if (h < 1 || h > 12)
            return std::nullopt;
        const bool pm = rest.startsWith(u'P');
        h = (h % 12) + (pm ? 12 : 0);
        pos += 2;
    } else if (rest.startsWith(u'A') || rest.startsWith(u'P')) {
        if (h < 1 || h > 12)
            return std::nullopt;
        h = (h % 12) + (rest.startsWith(u'P') ? 12 : 0);
        pos += 1;
    }
    const QTime t(h, m, sec);
    if (!t.isValid())
        return std::nullopt;
    return t;
}

// A month by its English name, full or cut to three letters or more ("Jan", "Sept", "january").
int readMonthName(const QString& s, qsizetype& pos)
{
    static const char* const names[] = {"january", "february", "march",     "april",   "may",      "june",
                                        "july",    "august",   "september", "october", "november", "december"};
    const qsizetype start = pos;
    while (pos < s.size() && s[pos].isLetter())
        ++pos;
    const QString word = s.mid(start, pos - start).toLower();
    if (word.size() >= 3) {
        for (int m = 0; m < 12; ++m)
            if (QLatin1String(names[m]).startsWith(word))
                return m + 1;
    }
    pos = start;
    return -1;
}

// Years of four digits at most, from 100 on: the display form writes no other, so a date outside them
// could be stored but never read back as it is shown.
std::optional<QDate> validDate(int year, int month, int day)
{
    if (year < 100 || year > 9999)
        return std::nullopt;
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

// "Jan 31, 2026", "January 31 2026"
std::optional<QDate> parseMonthFirst(const QString& s, qsizetype& pos)
{
    const int month = readMonthName(s, pos);
    if (month < 0)
        return std::nullopt;
    if (pos < s.size() && s[pos] == u'.')
        ++pos;
    skipBlanks(s, pos);
    const int day = readInt(s, pos);
    if (day < 0)
        return std::nullopt;
    if (pos < s.size() && s[pos] == u',')
        ++pos;
    else if (pos >= s.size() || !s[pos].isSpace())
        return std::nullopt;
    skipBlanks(s, pos);
    qsizetype digits = 0;
    const int year = readInt(s, pos, &digits);
    if (year < 0 || (digits != 2 && digits != 4))
        return std::nullopt;
    return validDate(expandYear(year, digits), month, day);
}

std::optional<QDate> parseDate(const QString& s, qsizetype& pos)
{
    if (pos < s.size() && s[pos].isLetter())
        return parseMonthFirst(s, pos);
    qsizetype d1 = 0;
    const int a = readInt(s, pos, &d1);
    if (a < 0 || pos >= s.size() || (s[pos] != u'/' && s[pos] != u'-'))
        return std::nullopt;
    const QChar sep = s[pos++];
    if (sep == u'-' && pos < s.size() && s[pos].isLetter()) { // 31-Jan-2026
        const int month = readMonthName(s, pos);
        if (month < 0 || pos >= s.size() || s[pos] != u'-')
            return std::nullopt;
        ++pos;
        qsizetype digits = 0;
        const int year = readInt(s, pos, &digits);
        if (year < 0 || (digits != 2 && digits != 4))
            return std::nullopt;
        return validDate(expandYear(year, digits), month, a);
    }
    const int b = readInt(s, pos);
    if (b < 0)
        return std::nullopt;
    int year = 0;
    int month = 0;
    int day = 0;
    if (pos < s.size() && s[pos] == sep) {
        ++pos;
        qsizetype d3 = 0;
        const int c = readInt(s, pos, &d3);
        if (c < 0)
            return std::nullopt;
        if (d1 == 4) { // yyyy-MM-dd
            year = a;
            month = b;
            day = c;
        } else {
            month = a;
            day = b;
            year = expandYear(c, d3);
        }
    } else {
        // M/d: the present year
        month = a;
        day = b;
        year = QDate::currentDate().year();
    }
    return validDate(year, month, day);
}

} // namespace

std::optional<double> parseNumber(const QString& input)
{
    const auto split = splitSignedAmount(input);
    if (!split)
        return std::nullopt;
    const bool negative = split->negative;
    const QString& s = split->body;
    if (s.isEmpty())
        return std::nullopt;
    // Group commas may stand anywhere in the whole part; the number parser takes them out.
    QString cleaned;
    cleaned.reserve(s.size());
    bool seenPoint = false;
    bool seenExp = false;
    bool seenDigit = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c.isDigit()) {
            seenDigit = true;
            cleaned += c;
        } else if (c == u',' && !seenPoint && !seenExp && seenDigit) {
            continue;
        } else if (c == u'.' && !seenPoint && !seenExp) {
            seenPoint = true;
            cleaned += c;
        } else if ((c == u'e' || c == u'E' || c == u'd' || c == u'D') && !seenExp && seenDigit) {
            seenExp = true;
            cleaned += u'e';
            if (i + 1 < s.size() && (s[i + 1] == u'+' || s[i + 1] == u'-'))
                cleaned += s[++i];
        } else {
            return std::nullopt;
        }
    }
    if (!seenDigit)
        return std::nullopt;
    bool ok = false;
    const double v = QLocale::c().toDouble(cleaned, &ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return negative ? -v : v;
}

std::optional<double> parseNumber(QByteArrayView utf8)
{
    // Digits, then a point and digits: exactly what the full reading would hand the number parser,
    // which rounds as correctly as from_chars does.
    const char* const begin = utf8.data();
    const char* const end = begin + utf8.size();
    const char* p = begin;
    while (p != end && *p >= '0' && *p <= '9')
        ++p;
    bool plain = p != begin;
    if (plain && p != end) {
        plain = *p == '.' && p + 1 != end;
        for (++p; plain && p != end; ++p)
            plain = *p >= '0' && *p <= '9';
    }
    if (plain) {
        double value = 0;
        const auto [stop, error] = std::from_chars(begin, end, value);
        if (error == std::errc() && stop == end && std::isfinite(value))
            return value;
    }
    return parseNumber(QString::fromUtf8(utf8));
}

double leadingNumber(const QString& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i].isSpace())
        ++i;
    const qsizetype start = i;
    if (i < n && (text[i] == u'-' || text[i] == u'+'))
        ++i;
    bool digits = false;
    while (i < n && text[i].isDigit()) {
        ++i;
        digits = true;
    }
    if (i < n && text[i] == u'.') {
        ++i;
        while (i < n && text[i].isDigit()) {
            ++i;
            digits = true;
        }
    }
    if (!digits)
        return 0;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        qsizetype k = i + 1;
        if (k < n && (text[k] == u'-' || text[k] == u'+'))
            ++k;
        if (k < n && text[k].isDigit()) {
            while (k < n && text[k].isDigit())
                ++k;
            i = k;
        }
    }
    return QLocale::c().toDouble(text.mid(start, i - start));
}

std::optional<QDateTime> parseDateTime(const QString& input)
{
    const QString s = input.trimmed();
    if (s.isEmpty())
        return std::nullopt;
    qsizetype pos = 0;
    // A time alone?
    {
        qsizetype tpos = 0;
        if (auto t = parseTime(s, tpos)) {
            skipBlanks(s, tpos);
            if (tpos == s.size())
                return QDateTime(kZeroDate, *t);
        }
    }
    const auto date = parseDate(s, pos);
    if (!date)
        return std::nullopt;
    QTime time(0, 0, 0);
    if (pos < s.size() && (s[pos] == u'T' || s[pos].isSpace())) {
        ++pos;
        skipBlanks(s, pos);
        if (pos < s.size()) {
            const auto t = parseTime(s, pos);
            if (!t)
                return std::nullopt;
            time = *t;
            // ISO text may carry fractions of a second.
            if (pos < s.size() && s[pos] == u'.') {
                ++pos;
                if (readInt(s, pos) < 0)
                    return std::nullopt;
            }
        }
    }
    skipBlanks(s, pos);
    if (pos != s.size())
        return std::nullopt;
    return QDateTime(*date, time);
}

QString generalDate(const QDateTime& value)
{
    if (!value.isValid())
        return {};
    const QLocale c = QLocale::c();
    const bool hasTime = value.time() != QTime(0, 0, 0);
    if (value.date() == kZeroDate && hasTime)
        return c.toString(value.time(), QStringLiteral("h:mm:ss AP"));
    const QString date = c.toString(value.date(), QStringLiteral("M/d/yyyy"));
    if (!hasTime)
        return date;
    return date + u' ' + c.toString(value.time(), QStringLiteral("h:mm:ss AP"));
}

QString formatDate(const QDateTime& value, const QString& pattern)
{
    if (!value.isValid())
        return {};
    return QLocale::c().toString(value, pattern);
}

QString standard(double value)
{
    if (std::fabs(value) < 9e14)
        return Money::fromDouble(value).standard();
    // Beyond what an amount holds the double is shown as it is, still half away from zero at the cents.
    const double cents = std::round(std::fabs(value) * 100.0);
    const double whole = std::floor(cents / 100.0);
    const int frac = static_cast<int>(cents - whole * 100.0);
    QString digits = QString::number(whole, 'f', 0);
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, u',');
    const QString text = digits + u'.' + QString::number(frac).rightJustified(2, u'0');
    return (value < 0 && cents > 0) ? u'-' + text : text;
}

QString money(double value)
{
    const QString s = standard(value);
    return s.startsWith(u'-') ? QLatin1String("-$") + s.mid(1) : u'$' + s;
}

QString plain(double value)
{
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(static_cast<qint64>(value));
    QString s = QString::number(value, 'f', 10);
    while (s.endsWith(u'0'))
        s.chop(1);
    if (s.endsWith(u'.'))
        s.chop(1);
    return s;
}

QString toStorage(const QDateTime& value)
{
    if (!value.isValid())
        return {};
    return QLocale::c().toString(value, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

std::optional<QDateTime> fromStorage(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    QDateTime t = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!t.isValid())
        t = QDateTime::fromString(text, Qt::ISODate);
    if (!t.isValid())
        return parseDateTime(text);
    return t;
}

QString counted(qint64 n, const char* one, const char* many)
{
    return QString::number(n) + u' ' + QLatin1String(n == 1 ? one : many);
}

} // namespace vellora::us
