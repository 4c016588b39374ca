#include "transfer/delimitedreader.h"

#include <cstring>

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

bool isAscii(const char* p, qsizetype n)
{
    qsizetype i = 0;
    // Eight bytes at a time: any byte with its high bit set makes the word's high bits non-zero.
    for (; i + 8 <= n; i += 8) {
        quint64 word;
        std::memcpy(&word, p + i, 8);
        if (word & 0x8080808080808080ULL)
            return false;
    }
    for (; i < n; ++i)
        if (static_cast<unsigned char>(p[i]) >= 0x80)
            return false;
    return true;
}

void appendUtf8(QByteArray& out, char16_t c)
{
    if (c < 0x80) {
        out.append(char(c));
    } else if (c < 0x800) {
        out.append(char(0xC0 | (c >> 6)));
        out.append(char(0x80 | (c & 0x3F)));
    } else {
        out.append(char(0xE0 | (c >> 12)));
        out.append(char(0x80 | ((c >> 6) & 0x3F)));
        out.append(char(0x80 | (c & 0x3F)));
    }
}

} // namespace

QStringList TextRecord::toStringList() const
{
    QStringList fields;
    fields.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        fields.append(QString::fromUtf8((*this)[i]));
    return fields;
}

bool DelimitedReader::repairUtf8(QByteArrayView bytes, QByteArray& out)
{
    out.clear();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    bool repaired = false;
    qsizetype i = 0;
    while (i < n) {
        if (p[i] < 0x80) {
            if (repaired)
                out.append(char(p[i]));
            ++i;
            continue;
        }
        char32_t code = 0;
        const int length = utf8Sequence(p + i, n - i, code);
        if (length > 0) {
            if (repaired)
                out.append(bytes.sliced(i, length));
            i += length;
            continue;
        }
        if (!repaired) {
            repaired = true;
            out.reserve(n + n / 2);
            out.append(bytes.first(i));
        }
        appendUtf8(out, cp1252(p[i]));
        ++i;
    }
    return repaired;
}

QString DelimitedReader::decode(const QByteArray& bytes)
{
    QByteArray repaired;
    return QString::fromUtf8(repairUtf8(bytes, repaired) ? repaired : bytes);
}

DelimitedReader::DelimitedReader(const QString& path, QChar delimiter, QChar qualifier, qsizetype chunkBytes)
    : m_file(path), m_delimiter(QString(delimiter).toUtf8()),
      m_qualifier(qualifier.isNull() ? QByteArray() : QString(qualifier).toUtf8()),
      m_chunkBytes(std::max<qsizetype>(chunkBytes, 1))
{
}

bool DelimitedReader::open()
{
    m_bytesRead = 0;
    m_first = true;
    m_buffer.clear();
    m_pos = 0;
    m_atEnd = false;
    m_failed = false;
    m_tooLarge = false;
    if (!m_file.open(QIODevice::ReadOnly))
        return false;
    m_size = m_file.size();
    return true;
}

bool DelimitedReader::readLine(QByteArrayView& line, QByteArrayView& lineEnd)
{
    if (!m_file.isOpen() || m_tooLarge)
        return false;
    qsizetype from = m_pos; // where to look for the line's end
    qsizetype end = -1;     // just past the line's last byte
    for (;;) {
        const qsizetype newline = m_buffer.indexOf('\n', from);
        // A CR alone ends a line too; one that is the last byte read may yet be followed by its LF.
        const qsizetype scanTo = newline >= 0 ? newline : m_buffer.size();
        const auto* cr = static_cast<const char*>(
            std::memchr(m_buffer.constData() + from, '\r', static_cast<size_t>(scanTo - from)));
        if (cr != nullptr) {
            const qsizetype at = cr - m_buffer.constData();
            if (at + 1 == newline) {
                end = newline + 1;
                break;
            }
            if (at + 1 < m_buffer.size() || m_atEnd) {
                end = at + 1;
                break;
            }
        } else if (newline >= 0) {
            end = newline + 1;
            break;
        }
        if (m_atEnd) {
            if (m_pos == m_buffer.size())
                return false;
            end = m_buffer.size();
            break;
        }
        if (m_buffer.size() - m_pos > kMaxRecordBytes) {
            m_tooLarge = true;
            return false;
        }
        // The line goes on past what was read: keep its start, read the next chunk after it.
        from = m_buffer.size() - m_pos - (cr != nullptr ? 1 : 0);
        m_buffer.remove(0, m_pos);
        m_pos = 0;
        const qsizetype kept = m_buffer.size();
        m_buffer.resize(kept + m_chunkBytes);
        const qint64 got = m_file.read(m_buffer.data() + kept, m_chunkBytes);
        m_buffer.resize(kept + std::max<qint64>(got, 0));
        if (got < 0)
            m_failed = true;
        if (got <= 0)
            m_atEnd = true;
    }
    if (end - m_pos > kMaxRecordBytes) {
        m_tooLarge = true;
        return false;
    }
    QByteArrayView raw = QByteArrayView(m_buffer).sliced(m_pos, end - m_pos);
    m_pos = end;
    m_bytesRead += raw.size();
    if (m_first) {
        m_first = false;
        if (raw.startsWith("\xEF\xBB\xBF"))
            raw = raw.sliced(3);
    }
    lineEnd = {};
    if (raw.endsWith('\n')) {
        raw.chop(1);
        lineEnd = "\n";
        if (raw.endsWith('\r')) {
            raw.chop(1);
            lineEnd = "\r\n";
        }
    } else if (raw.endsWith('\r')) {
        raw.chop(1);
        lineEnd = "\r";
    }
    line = raw;
    if (!isAscii(raw.data(), raw.size()) && repairUtf8(raw, m_repaired))
        line = m_repaired;
    return true;
}

bool DelimitedReader::next(TextRecord& record)
{
    record.clear();
    const QByteArrayView delimiter(m_delimiter);
    const QByteArrayView qualifier(m_qualifier);
    QByteArray& bytes = record.m_bytes;
    const auto endField = [&record] { record.m_ends.push_back(record.m_bytes.size()); };
    QByteArrayView line;
    QByteArrayView lineEnd;
    bool inQuotes = false;
    bool atFieldStart = true;
    while (readLine(line, lineEnd)) {
        if (!inQuotes && line.isEmpty())
            continue;
        const qsizetype n = line.size();
        // Runs of plain bytes are copied whole.
        qsizetype i = 0;
        while (i < n) {
            const QByteArrayView rest = line.sliced(i);
            if (inQuotes) {
                const qsizetype j = line.indexOf(qualifier, i);
                if (j < 0) {
                    bytes.append(rest);
                    i = n;
                    continue;
                }
                bytes.append(line.sliced(i, j - i));
                const qsizetype after = j + qualifier.size();
                if (line.sliced(after).startsWith(qualifier)) {
                    bytes.append(qualifier);
                    i = after + qualifier.size();
                } else {
                    // Text after the closing qualifier is kept, as spreadsheet programs do.
                    inQuotes = false;
                    i = after;
                }
            } else if (rest.startsWith(delimiter)) {
                endField();
                atFieldStart = true;
                i += delimiter.size();
            } else if (atFieldStart && !qualifier.isEmpty() && rest.startsWith(qualifier)) {
                inQuotes = true;
                atFieldStart = false;
                i += qualifier.size();
            } else {
                qsizetype j = line.indexOf(delimiter, i + 1);
                if (j < 0)
                    j = n;
                bytes.append(line.sliced(i, j - i));
                atFieldStart = false;
                i = j;
            }
        }
        if (inQuotes) {
            // The line break belongs to the quoted field, which may not outgrow the limit either.
            bytes.append(lineEnd);
            if (bytes.size() > kMaxRecordBytes) {
                m_tooLarge = true;
                return false;
            }
            continue;
        }
        endField();
        return true;
    }
    // A qualifier left open at the end of the file closes there.
    if (inQuotes) {
        endField();
        return true;
    }
    return false;
}

bool DelimitedReader::next(QStringList& fields)
{
    if (!next(m_record)) {
        fields.clear();
        return false;
    }
    fields = m_record.toStringList();
    return true;
}

} // namespace vellora
