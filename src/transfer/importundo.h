#pragma once

#include "security/workcontext.h"

#include <optional>
#include <QDateTime>
#include <QString>

namespace vellora {

class Connection;
class Prompter;

// The checksum of a file's content (SHA-256, in hex); empty when the file cannot be read.
QString contentChecksum(const QString& path);

// A run, not undone, that imported the same content before.
struct EarlierImport {
    qint64 runId = 0;
    QDateTime date;
    qint64 drafts = 0; // of the run's drafts, those still in the register
    QString fileName;
};
std::optional<EarlierImport> earlierImportOf(Connection& db, const QString& checksum);
// "drafts.csv was imported on 12/13/2026 as run 2 (3 drafts)."; the earlier file is named when its name
// differs.
QString earlierImportText(const QString& path, const EarlierImport& earlier);

struct UndoResult {
    bool undone = false;
    qint64 removed = 0;
    QString message; // what the operator is told, whether it was undone or not
};

// Takes an import run back: its drafts are archived to Checks_Deleted, each with a "DELETE" log entry, and
// removed, all in one transaction. A run is not undone when any of its drafts was printed after the import
// (the message names them), as those drafts have gone out on paper.
class ImportUndo {
public:
    // Works through the context's connection, for its account (the right FileImport, the log entries),
    // asking through its prompter.
    explicit ImportUndo(const WorkContext& context) : m_context(context), m_db(context.db) {}

    // The last run not undone yet; 0 when there is none.
    qint64 lastRun() const;
    UndoResult undo(qint64 runId);

    // File > Undo Last Import: asks first, then takes the last run back and says how it ended. True when
    // the run was undone.
    bool undoLast();

    static QString title() { return QStringLiteral("Undo Last Import"); }
    static QString nothingToUndoMessage() { return QStringLiteral("There is no import to undo."); }

private:
    WorkContext m_context;
    Connection& m_db;
};

} // namespace vellora
