#include "transfer/delimitedreader.h"

namespace vellora {

namespace {

// Windows-1252 at 0x80..0x9F; the five unassigned bytes keep their C1 code points, as Windows reads them.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char16_t cp1252(unsigned char byte)
{
    return byte >= 0x80 && byte < 0xA0 ? kCp1252High[byte - 0x80] : char16_t(byte);
}

// The length of the valid UTF-8 sequence at p (at most n bytes available) and its code point; 0 when the
// bytes there are no valid sequence (overlong forms and surrogates included).
int utf8Sequence(const unsigned char* p, qsizetype n, char32_t& code)
{
    const unsigned char b = p[0];
    int length = 0;
    char32_t min = 0;
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
        code = b & 0x1F;
        min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        code = b & 0x0F;
        min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        code = b & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (n < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (p[i] & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

QString DelimitedReader::decode(const QByteArray& bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n && p[i] < 0x80)
        ++i;
    if (i == n)
        return QString::fromLatin1(bytes);
    QString text;
    text.reserve(n);
    text.append(QLatin1String(bytes.constData(), i));
    while (i < n) {
        if (p[i] < 0x80) {
            text.append(QChar(char16_t(p[i])));
            ++i;
            continue;
        }
        char32_t code = 0;
        const int length = utf8Sequence(p + i, n - i, code);
        if (length == 0) {
            text.append(QChar(cp1252(p[i])));
            ++i;
        } else {
            const char32_t one[1] = {code};
            text.append(QString::fromUcs4(one, 1));
            i += length;
        }
    }
    return text;
}

DelimitedReader::DelimitedReader(const QString& path, QChar delimiter, QChar qualifier)
    : m_file(path), m_delimiter(delimiter), m_qualifier(qualifier)
{
}

bool DelimitedReader::open()
{
    m_bytesRead = 0;
    m_first = true;
    return m_file.open(QIODevice::ReadOnly);
}

bool DelimitedReader::readLine(QString& line, QString& lineEnd)
{
    if (!m_file.isOpen() || m_file.atEnd())
        return false;
    QByteArray raw = m_file.readLine();
    if (raw.isEmpty())
        return false;
    m_bytesRead += raw.size();
    if (m_first) {
        m_first = false;
        if (raw.startsWith("\xEF\xBB\xBF"))
            raw.remove(0, 3);
    }
    lineEnd.clear();
    if (raw.endsWith('\n')) {
        raw.chop(1);
        lineEnd = QStringLiteral("\n");
        if (raw.endsWith('\r')) {
            raw.chop(1);
            lineEnd = QStringLiteral("\r\n");
        }
    }
    line = decode(raw);
    return true;
}

bool DelimitedReader::next(QStringList& fields)
{
    fields.clear();
    QString field;
    QString line;
    QString lineEnd;
    bool inQuotes = false;
    bool atFieldStart = true;
    while (readLine(line, lineEnd)) {
        if (!inQuotes && line.isEmpty())
            continue;
        const qsizetype n = line.size();
        const QChar* c = line.constData();
        // Runs of plain characters are copied whole.
        qsizetype i = 0;
        while (i < n) {
            if (inQuotes) {
                qsizetype j = i;
                while (j < n && c[j] != m_qualifier)
                    ++j;
                field.append(c + i, j - i);
                if (j == n) {
                    i = n;
                } else if (j + 1 < n && c[j + 1] == m_qualifier) {
                    field.append(m_qualifier);
                    i = j + 2;
                } else {
                    // Text after the closing qualifier is kept, as spreadsheet programs do.
                    inQuotes = false;
                    i = j + 1;
                }
            } else if (c[i] == m_delimiter) {
                fields.append(std::move(field));
                field = QString();
                atFieldStart = true;
                ++i;
            } else if (atFieldStart && !m_qualifier.isNull() && c[i] == m_qualifier) {
                inQuotes = true;
                atFieldStart = false;
                ++i;
            } else {
                qsizetype j = i + 1;
                while (j < n && c[j] != m_delimiter)
                    ++j;
                field.append(c + i, j - i);
                atFieldStart = false;
                i = j;
            }
        }
        if (inQuotes) {
            // The line break belongs to the quoted field.
            field.append(lineEnd);
            continue;
        }
        fields.append(std::move(field));
        return true;
    }
    // A qualifier left open at the end of the file closes there.
    if (inQuotes) {
        fields.append(field);
        return true;
    }
    return false;
}

} // namespace vellora
