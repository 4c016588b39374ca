#pragma once

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

namespace vellora {

enum class ImportFileKind { Unknown, Text, Database };

// What the import reads: the kind of file by its ending, and the names of its columns.
class ImportSource {
public:
    // "CSV" and "TXT" are delimited text, "MDB" a database file: the last three characters, in any case.
    static ImportFileKind kindOf(const QString& path);

    struct Columns {
        QStringList names;
        QString message; // why there are none, when there is a reason to say
        // Some values of each column, by position: the records after the first (a text file's first record
        // may be its header), or the first rows of a database file.
        QList<QStringList> samples = {};
    };
    static constexpr int kSampleRecords = 3;
    // The fields of the first record: a file with no records gives none; a first record of one field
    // gives "Field Delimiter invalid, please select a valid one.".
    static Columns textColumns(const QString& path, QChar delimiter, QChar qualifier);
    // The columns of the file's table Checks, the file opened with the database password.
    static Columns databaseColumns(const QString& path);
    // Either of the two by the path's ending.
    static Columns columns(const QString& path, QChar delimiter, QChar qualifier);

    static QString invalidDelimiterMessage()
    {
        return QStringLiteral("Field Delimiter invalid, please select a valid one.");
    }
    static QString noDelimiterMessage() { return QStringLiteral("Please select a Field Delimiter."); }
    static QString invalidFileMessage(const QString& path) { return QStringLiteral("Invalid file: ") + path; }
};

} // namespace vellora
