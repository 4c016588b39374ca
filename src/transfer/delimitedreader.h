#pragma once

#include <QByteArray>
#include <QChar>
#include <QFile>
#include <QString>
#include <QStringList>

namespace vellora {

// Reads a delimited text file one record at a time, so a file of any length is never held whole.
// A field enclosed in the qualifier may hold the delimiter, line breaks and the qualifier doubled (read
// as one); quoted and unquoted fields may mix on a line, and a qualifier inside an unquoted field is
// plain text. Text is UTF-8 (a byte-order mark is skipped); bytes that are not UTF-8 are read as
// Windows-1252, which is what files from older programs hold. Empty lines are no records.
class DelimitedReader {
public:
    // A null qualifier reads every field as it stands.
    DelimitedReader(const QString& path, QChar delimiter, QChar qualifier);

    // False when the file cannot be read; errorString() says why.
    bool open();
    QString errorString() const { return m_file.errorString(); }

    // The next record's fields; false at the end of the file.
    bool next(QStringList& fields);

    qint64 bytesRead() const { return m_bytesRead; }
    qint64 size() const { return m_file.size(); }

    // UTF-8 where the bytes are valid UTF-8, Windows-1252 for every byte that is not.
    static QString decode(const QByteArray& bytes);

private:
    bool readLine(QString& line, QString& lineEnd);

    QFile m_file;
    QChar m_delimiter;
    QChar m_qualifier;
    qint64 m_bytesRead = 0;
    bool m_first = true;
};

} // namespace vellora
