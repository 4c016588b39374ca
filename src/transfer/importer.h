#pragma once

#include "security/workcontext.h"
#include "transfer/importsource.h"
#include "transfer/toolongquestion.h"

#include <atomic>
#include <functional>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace vellora {

class Connection;
class UserSession;

// One import run: which file, how it is read and where each column goes.
struct ImportRequest {
    QString path;
    ImportFileKind kind = ImportFileKind::Text;
    QChar delimiter = u',';
    QChar qualifier = u'"'; // null: fields are read as they stand
    bool skipHeader = false;
    QStringList targets;  // the Checks column of each source column by position from 0; empty: left out
    QString userId;       // EnteredBy
    QString defaultPayee; // for records without a payee
    QString checksum;     // of the file's content, as the run records it; worked out when not given
};

// A value of the file that was not stored: not a number, out of the column's range, too long, not a date.
struct LostValue {
    qint64 row = 0;
    QString column;
    QString reason;
    bool operator==(const LostValue&) const = default;
};

// How a run ended. Row numbers count the file's records from 1 (the skipped header and empty lines not
// counted), as the too-long question names them.
struct ImportResult {
    bool cancelled = false;
    QString error; // a run that could not be done at all (file or database unreadable)
    // The error's cause lies outside the file (a lost server, a full disk, a lock): the file is not blamed.
    bool errorOutsideFile = false;
    qint64 firstId = 0;
    qint64 runId = 0; // the run that can be undone; 0 when it stored nothing
    qint64 imported = 0;
    QList<qint64> skippedRows;   // records left out by the operator's choice
    QList<qint64> refusedRows;   // records the database refused
    QList<LostValue> lostValues; // values of stored records that were left out
    QStringList unknownTargets;  // mapped targets the drafts have no column for: "Name (column 2)"
    QString tooLongColumn;       // the question that cancelled the run
    qint64 tooLongRow = 0;

    bool isComplete() const { return !cancelled && error.isEmpty(); }
    // Whether every record of the file was stored with every value.
    bool isWhole() const
    {
        return isComplete() && skippedRows.isEmpty() && refusedRows.isEmpty() && lostValues.isEmpty() &&
               unknownTargets.isEmpty();
    }
    // What the operator is told after the run.
    QString message() const;
};

struct ImportProgress {
    qint64 records = 0;
    qint64 bytesRead = 0;
    qint64 bytesTotal = 0;
};

// Appends drafts to Checks from a delimited text file or from another database file's Checks table.
// Each value is cut or converted by its target column's rule; a value too long for a column that must
// not be cut silently is put to the TooLongQuestion. The whole file is imported in one transaction, so
// a cancelled run, a failure or a crash leaves the table as it was; the views hear of the new rows when
// it commits. Each record gets the next record number from NewCheckID, read inside that transaction.
class Importer {
public:
    // Writes through the context's connection; running needs its account's FileImport right.
    Importer(const WorkContext& context, TooLongQuestion& question)
        : m_db(context.db), m_account(context.account), m_question(question)
    {
    }

    // Called now and then during the run (the window keeps itself responsive and shows progress there).
    void setProgress(std::function<void(const ImportProgress&)> progress) { m_progress = std::move(progress); }
    // Set from anywhere to end the run as "Cancel Import" does.
    void setCancelToken(const std::atomic<bool>* cancel) { m_cancel = cancel; }
    // The date and time stamped on the records (the program's clock when not set).
    void setNow(const QDateTime& now) { m_now = now; }

    ImportResult run(const ImportRequest& request);

    // Whether a value fits its limit; when not, the question decides.
    PromptResult CheckFieldLength(const QString& value, int limit, const QString& column, qint64 row);

    static QString successMessage() { return QStringLiteral("Data imported successfully."); }
    static QString problemMessage() { return QStringLiteral("There was a problem with the import file."); }
    static QString cancelledMessage() { return QStringLiteral("The import was cancelled. No records were imported."); }

private:
    struct Run;
    ImportResult importText(const ImportRequest& request);
    ImportResult importDatabase(const ImportRequest& request);

    Connection& m_db;
    const UserSession& m_account;
    TooLongQuestion& m_question;
    std::function<void(const ImportProgress&)> m_progress;
    const std::atomic<bool>* m_cancel = nullptr;
    QDateTime m_now;
};

} // namespace vellora
