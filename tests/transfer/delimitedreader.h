#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace vellora::test {

// Reads delimited text the way spreadsheet programs do, so a test can check that what the program writes
// reads back as it was: UTF-8, lines ending in CR LF, a field in double quotes may hold the delimiter,
// line breaks and doubled quotes.
inline QList<QStringList> readDelimited(const QByteArray& bytes, QChar delimiter)
{
    const QString text = QString::fromUtf8(bytes);
    QList<QStringList> lines;
    QStringList fields;
    QString field;
    bool quoted = false;
    bool lineOpen = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
            lineOpen = true;
        } else if (c == delimiter) {
            fields << field;
            field.clear();
            lineOpen = true;
        } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            fields << field;
            lines << fields;
            fields.clear();
            field.clear();
            lineOpen = false;
            ++i;
        } else {
            field += c;
            lineOpen = true;
        }
    }
    if (lineOpen) {
        fields << field;
        lines << fields;
    }
    return lines;
}

} // namespace vellora::test
