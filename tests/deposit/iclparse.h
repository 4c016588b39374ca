#pragma once

// A small reader of image cash letter files written from the record layouts on its own, so that a file
// is checked by something that shares nothing with the program's field tables. Positions are the
// standard's, counted from 1.

#include <iconv.h>
#include <QByteArray>
#include <QList>
#include <QString>

namespace vellora::test {

struct ParsedIclRecord {
    int type = 0;
    QByteArray text;  // the fixed part, as ASCII
    QByteArray image; // record 52: the image data
    QString field(int position, int length) const { return QString::fromLatin1(text.mid(position - 1, length)); }
    qint64 number(int position, int length) const { return field(position, length).toLongLong(); }
};

inline QByteArray asciiFromEbcdic(const QByteArray& in)
{
    iconv_t cd = iconv_open("ASCII", "IBM037");
    QByteArray out(in.size(), '\0');
    char* src = const_cast<char*>(in.constData());
    size_t srcLeft = static_cast<size_t>(in.size());
    char* dst = out.data();
    size_t dstLeft = static_cast<size_t>(out.size());
    const size_t done = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    return done == static_cast<size_t>(-1) ? QByteArray() : out;
}

// The records of a file; an empty list when a length prefix runs past the end.
inline QList<ParsedIclRecord> parseIcl(const QByteArray& file)
{
    QList<ParsedIclRecord> records;
    // The file header's first byte says the code page: '0' in ASCII, 0xF0 in EBCDIC.
    const bool ebcdic = !file.isEmpty() && file.size() > 4 && static_cast<unsigned char>(file.at(4)) == 0xF0;
    qsizetype at = 0;
    while (at + 4 <= file.size()) {
        const auto* p = reinterpret_cast<const unsigned char*>(file.constData() + at);
        const qsizetype length = (qsizetype(p[0]) << 24) | (qsizetype(p[1]) << 16) | (qsizetype(p[2]) << 8) | p[3];
        if (at + 4 + length > file.size())
            return {};
        const QByteArray body = file.mid(at + 4, length);
        at += 4 + length;
        const QByteArray head = ebcdic ? asciiFromEbcdic(body.left(2)) : body.left(2);
        ParsedIclRecord r;
        r.type = head.toInt();
        const qsizetype fixed = r.type == 52 ? 117 : 80;
        r.text = ebcdic ? asciiFromEbcdic(body.left(fixed)) : body.left(fixed);
        if (r.type == 52)
            r.image = body.mid(fixed, r.text.mid(110, 7).toLongLong());
        records << r;
    }
    return records;
}

} // namespace vellora::test
