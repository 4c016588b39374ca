#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QChar>
#include <QFile>
#include <QString>
#include <QStringList>
#include <vector>

namespace vellora {

// One record's fields as UTF-8, back to back in one buffer, so a record costs no allocation per field.
class TextRecord {
public:
    void clear()
    {
        m_bytes.resize(0); // keeps the buffer's room for the next record
        m_ends.clear();
    }
    // Adds a field; `bytes` must be valid UTF-8.
    void append(QByteArrayView bytes)
    {
        m_bytes.append(bytes);
        m_ends.push_back(m_bytes.size());
    }
    qsizetype size() const { return static_cast<qsizetype>(m_ends.size()); }
    // Valid until the record changes.
    QByteArrayView operator[](qsizetype i) const
    {
        const qsizetype begin = i == 0 ? 0 : m_ends[static_cast<size_t>(i - 1)];
        return QByteArrayView(m_bytes).sliced(begin, m_ends[static_cast<size_t>(i)] - begin);
    }
    QStringList toStringList() const;

private:
    friend class DelimitedReader;
    QByteArray m_bytes;
    std::vector<qsizetype> m_ends;
};

// Reads a delimited text file one record at a time, so a file of any length is never held whole.
// A field enclosed in the qualifier may hold the delimiter, line breaks and the qualifier doubled (read
// as one); quoted and unquoted fields may mix on a line, and a qualifier inside an unquoted field is
// plain text. Text is UTF-8 (a byte-order mark is skipped); bytes that are not UTF-8 are read as
// Windows-1252, which is what files from older programs hold. Empty lines are no records. Lines end in
// LF, CR LF or a CR alone. A record longer than a limit far above any column's size is not read: the
// reader stops there, having held no more than the limit and one chunk.
class DelimitedReader {
public:
    static constexpr qsizetype kChunkBytes = 1 << 20;
    static constexpr qsizetype kMaxRecordBytes = 1 << 20;

    // A null qualifier reads every field as it stands. The file is read `chunkBytes` at a time.
    DelimitedReader(const QString& path, QChar delimiter, QChar qualifier, qsizetype chunkBytes = kChunkBytes);

    // False when the file cannot be read; errorString() says why.
    bool open();
    QString errorString() const { return m_file.errorString(); }

    // The next record; false at the end of the file. Its fields are always valid UTF-8.
    bool next(TextRecord& record);
    bool next(QStringList& fields);

    // Whether reading the file failed part way, or stopped at a record longer than kMaxRecordBytes; the
    // records before that were given out.
    bool failed() const { return m_failed || m_tooLarge; }
    bool tooLarge() const { return m_tooLarge; }
    // What the operator is told of a record too large to read; row 0 is a header line.
    static QString tooLargeMessage(qint64 row)
    {
        return (row == 0 ? QStringLiteral("The header line") : QStringLiteral("Row %1").arg(row)) +
               QStringLiteral(" of the file is longer than 1 MB, far more than any column holds.");
    }
    qint64 bytesRead() const { return m_bytesRead; }
    qint64 size() const { return m_size; }

    // UTF-8 where the bytes are valid UTF-8, Windows-1252 for every byte that is not.
    static QString decode(const QByteArray& bytes);
    // The same reading, given back as UTF-8; `out` is left empty when the bytes are valid UTF-8 already.
    static bool repairUtf8(QByteArrayView bytes, QByteArray& out);

private:
    bool readLine(QByteArrayView& line, QByteArrayView& lineEnd);

    QFile m_file;
    QByteArray m_delimiter; // UTF-8
    QByteArray m_qualifier; // UTF-8; empty: no qualifier
    qsizetype m_chunkBytes;
    QByteArray m_buffer; // bytes read from the file and not yet handed out start at m_pos
    qsizetype m_pos = 0;
    bool m_atEnd = false;
    QByteArray m_repaired; // a line that was not valid UTF-8, as UTF-8
    qint64 m_bytesRead = 0;
    qint64 m_size = 0;
    bool m_first = true;
    bool m_failed = false;
    bool m_tooLarge = false;
    TextRecord m_record; // behind next(QStringList&)
};

} // namespace vellora
