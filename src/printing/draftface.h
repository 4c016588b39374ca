#pragma once

#include "common/prompter.h"

#include <functional>
#include <memory>
#include <QString>
#include <QStringList>

namespace vellora {

class Connection;
class Statement;

// What a print job prints; each kind fills its TChecks rows a little differently.
enum class FaceKind { Draft, Blank, Invoice, Register };

// The kind text the main window holds ("" for a draft, "Blank", "Invoice", "register"), compared
// without regard to case; an unknown text is a draft.
FaceKind faceKindOf(const QString& kindText);

// What a draft job does with a routing number whose check digit fails.
enum class BadRouting {
    Ask,    // the window: the operator decides, draft by draft
    Refuse, // the command line: skipped unless the operator said beforehand to allow it
    Allow,
};

// What every row of one job shares.
struct FaceJobOptions {
    FaceKind kind = FaceKind::Draft;
    ColorNumber sigColor = 0;            // the signature colour setting
    ColorNumber checkColor = 0;          // the check text colour setting
    bool detailSection = false;          // the answer to the detail question; only a draft job asks it
    bool externalProcessingCode = false; // the MICR line carries the code of a remotely created draft
    BadRouting badRouting = BadRouting::Ask;
    QString jobId = {}; // the job's mark on its TChecks rows
};

// What happened to one record.
enum class FaceOutcome {
    Composed,       // a TChecks row was written
    CreditCard,     // a credit-card record, which only an invoice can print (no message)
    NoName,         // neither company nor contact name
    InvalidMicr,    // a draft whose MICR line is too short to be read
    NegativeAmount, // a draft for a negative amount
    AmountTooLarge, // a draft for one trillion or more, past what its face can show
    MicrRule,       // a MICR line that breaks a rule of the standard's fields or characters
    BadRouting,     // a routing number whose check digit fails, refused or declined
};

struct FaceResult {
    FaceOutcome outcome = FaceOutcome::Composed;
    QString payee;  // the name the row prints (empty when none was found)
    QString reason; // for a draft skipped by a rule of the face: what the message said, without the name
    bool composed() const { return outcome == FaceOutcome::Composed; }
};

// The amount line with its "*" fill: one blank and as many "*" as make 80 characters; a line already
// that long is left as it is.
QString fillAmountLine(const QString& words);

// Composes the TChecks rows of one print job from drafts in the file, one call per record in the order
// the job visits them. Rows are written through the connection's session, so a caller's transaction
// holds them; a composer keeps its prepared statements for the whole job.
//
// The payee is the contact when PrintOnCheck is "Contact" and the company otherwise, each falling back
// to the other name. A Format other than 1 or 2 is a standard draft, as in the register.
//
// Errors (an engine error, a TChecks without a column of Checks, an amount beyond the range of money)
// are thrown after no row was written; stepMarker() then names the step that failed.
class DraftFaceComposer {
public:
    DraftFaceComposer(Connection& connection, Prompter& prompter, FaceJobOptions options);
    ~DraftFaceComposer();
    DraftFaceComposer(const DraftFaceComposer&) = delete;
    DraftFaceComposer& operator=(const DraftFaceComposer&) = delete;

    // `number` is the record's running number in the job (1 for the first visited, skipped ones counted),
    // empty when one record is printed from the record view; it goes into the messages and markers.
    // Messages for skipped records go through the composer's prompter.
    FaceResult compose(qint64 checkId, const QString& number);

    // The marker of the step under way or last begun, such as "(CC3) NW5:".
    const QString& stepMarker() const { return m_marker; }
    // Called with each marker as it is set.
    void onStep(std::function<void(const QString&)> listener) { m_stepListener = std::move(listener); }
    // For a draft job, called with 0 to 4 at the report settings steps, where the job hands the section
    // fonts and the margins to the report engine.
    void onReportSettings(std::function<void(int)> listener) { m_reportSettings = std::move(listener); }

private:
    void mark(const QString& marker);
    void prepare();

    Connection& m_db;
    Prompter& m_prompter;
    FaceJobOptions m_options;
    QString m_marker;
    std::function<void(const QString&)> m_stepListener;
    std::function<void(int)> m_reportSettings;
    QStringList m_columns;   // the columns of Checks in field order
    QString m_missingColumn; // the first of them TChecks lacks, if any
    std::unique_ptr<Statement> m_read;
    std::unique_ptr<Statement> m_insert;
};

} // namespace vellora
