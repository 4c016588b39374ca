#pragma once

#include "security/workcontext.h"

#include <functional>
#include <QList>
#include <QString>
#include <QStringList>
#include <stdexcept>
#include <stop_token>

namespace vellora {

class Connection;
class UserSession;

// What to export: columns of Checks in file order (a name may stand more than once), an optional
// read-only condition as the "SQL" selection takes it, and the target file, whose ending decides the
// delimiter. A raw file, for another program, writes every text as it stands; otherwise a text a
// spreadsheet would run as a formula is written so that it shows as text. A byte-order mark first tells a
// spreadsheet that guesses the code page that the file is UTF-8.
struct ExportRequest {
    QStringList columns;
    QString condition;
    QString file;
    bool raw = false;
    bool bom = false;
    // With `chosen`, only the drafts of `ids` (the window's current selection), still in record order.
    bool chosen = false;
    QList<qint64> ids = {};
};

struct ExportOutcome {
    qint64 rows = 0;
    bool cancelled = false;
};

// Rows written so far and how many there are in all.
using ExportProgress = std::function<void(qint64 written, qint64 total)>;

// An export that cannot start or cannot be written: no column, a name that is not a column of Checks,
// a file that cannot be written. The text is one line for the operator.
class ExportError : public std::runtime_error {
public:
    explicit ExportError(const QString& text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString& text() const { return m_text; }

private:
    QString m_text;
};

// Writes drafts to delimited text: a header of the quoted column names, then one line of quoted values per
// draft in record (CheckID) order, UTF-8 with CR LF line ends. A double quote inside a value
// is doubled, so that other programs read the value back as it was. A text that starts with =, +, -, @,
// TAB or CR (after any apostrophes) gets an apostrophe first unless the request is raw, so that a
// spreadsheet opening the file shows it rather than runs it; the import takes that apostrophe away. Rows are read and
// written one at a time, so a table of any size takes little memory. The file appears whole when the export succeeds;
// a cancelled or failed export leaves what was there before.
class Exporter {
public:
    // Reads through the context's connection; writing needs its account's FileExport right.
    explicit Exporter(const WorkContext& context) : m_db(context.db), m_account(context.account) {}

    // Every column of Checks in table order.
    QStringList availableColumns() const;

    // Tab for a name ending in "txt", "," for "csv" (either case), nothing for any other ending.
    static QString delimiterFor(const QString& fileName);
    // "select [A],[B] from Checks order by CheckID": the columns as given, in record order.
    static QString query(const QStringList& columns);
    // One value as it goes between the quotes: its quotes doubled.
    static QByteArray quotedField(const QByteArray& utf8);

    // The rows the request would write.
    qint64 count(const ExportRequest& request) const;
    // Writes the file. The progress callback is called now and then and at the end; a stop request ends the
    // export at the next row with nothing written. Throws ExportError, or DbError for a condition the
    // engine refuses (a write, a second statement, a syntax error).
    ExportOutcome write(const ExportRequest& request, const ExportProgress& progress = {},
                        std::stop_token stop = {}) const;

private:
    // The columns spelt as the table has them; throws ExportError for an empty list or an unknown name.
    QStringList tableSpelling(const QStringList& columns) const;
    QString statementFor(const ExportRequest& request, const QStringList& columns) const;

    const Connection& m_db;
    const UserSession& m_account;
};

} // namespace vellora
