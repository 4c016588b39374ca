#pragma once

#include "common/prompter.h"
#include "data/draftclaims.h"
#include "printing/draftface.h"
#include "printing/reportrenderer.h"
#include "printing/stocklayout.h"
#include "register/draftguards.h"
#include "security/commandrights.h"
#include "security/workcontext.h"

#include <functional>
#include <QHash>
#include <QList>
#include <QSizeF>
#include <QString>
#include <stdexcept>

class QPagedPaintDevice;

namespace vellora {

// What a print job reads from the options and from vl.ini.
struct PrintSettings {
    QString checkReportPath;    // the check report file, used as entered
    QString registerReportPath; // the register report file, used as entered
    QString reportFontName;
    bool reportFontBold = false;
    QString sigFontName;
    double sigFontSize = 0;
    QString micrFontName;
    bool micrFontBold = false;
    ColorNumber sigColor = 0;
    ColorNumber checkColor = 0;
    int micrFontSize = 12; // vl.ini MICRFontSize
    int marginTop = 0;     // vl.ini MarginTop
    int marginLeft = 0;    // vl.ini MarginLeft
    // The check stock of this machine: where the checks sit on the page, and whether drafts carry the
    // External Processing Code of a remotely created draft.
    StockLayout stockLayout = StockLayout::AsDesigned;
    bool externalProcessingCode = false;
    // A template printing into a check's clear band is warned about once (the window); the command line
    // has refused it or been told to go ahead before the job starts.
    bool warnAboutClearBand = true;
    // A routing number whose check digit fails: asked about in the window, refused on the command line
    // unless the operator allowed it beforehand.
    BadRouting badRouting = BadRouting::Ask;
    // How long a job handed to a printer queue is followed for a failure the queue reports.
    int queueWaitSeconds = 30;
};

// How the job walks the records it is given.
enum class PrintWalk {
    AllRows,  // the table view with no grid row selected: every row of the selection in order
    Selected, // the table view's selected grid rows, in selection order
    Current,  // the record view: the current record only
};

struct PrintRequest {
    QString kindText; // "" (draft), "Blank", "Invoice" or "register"
    PrintWalk walk = PrintWalk::AllRows;
    QList<qint64> ids;  // the records, in the order the job visits them
    QString logCheckId; // the current record's CheckID, for the activity log
    // The answer to "Print detail below check?" when it is given beforehand (the command line).
    std::optional<bool> detail = std::nullopt;
    // What a draft must still be once the job holds it (the program's SQL over Checks), when the records
    // were chosen for it: an unprinted selection leaves out a draft another job printed meanwhile.
    QString stillQualifies = {};
    // A draft printed or deposited before, and one whose check number another draft of its account has, go
    // out only by the operator's word: asked (the window) or given beforehand (the command line).
    Confirm reprint = Confirm::Ask;
    Confirm repeatedNumber = Confirm::Ask;
};

// The condition of an unprinted selection, for PrintRequest::stillQualifies.
inline const QString kStillUnprinted = QStringLiteral("Printed <> TRUE");

// The edges of a page a printer cannot print on, in inches, as its driver reports them.
struct PrinterMargins {
    double left = 0;
    double right = 0;
    double top = 0;
    double bottom = 0;
};

// A job a printer queue accepted.
struct QueueJob {
    QString printer;
    int id = 0;
    QString name() const { return printer + u'-' + QString::number(id); } // as lpstat names it
};

// A printer queue that did not take the job; the text says why.
class PrintRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where the output goes: the printer selection, then the hand-over of the rendered pages.
class PrintTarget {
public:
    virtual ~PrintTarget() = default;
    // The printer selection; false when none was chosen.
    virtual bool choose() = 0;
    // Paints the job through `paint` (a preview may call it more than once) and returns true once the
    // output was handed over to the printer or the file.
    virtual bool print(const std::function<RenderResult(QPagedPaintDevice&)>& paint) = 0;
    // The calibration profile of the chosen printer, once choose() returned true.
    virtual std::optional<CalibrationProfile> calibration() const { return std::nullopt; }
    // A target with windows (the print dialog, the preview) is used in the window's thread only.
    virtual bool usesWindows() const { return false; }
    // Takes back what print() handed over, when it can (a file): the drafts could not be marked printed.
    // False when the pages may have gone out already (a printer).
    virtual bool discard() { return false; }
    // The chosen printer's name, once choose() returned true; empty for a file.
    virtual QString printerName() const { return {}; }
    // The margins the chosen printer's driver cannot print in, for a page of this size; none for a file or
    // a printer whose driver does not say.
    virtual std::optional<PrinterMargins> printerMargins(const QSizeF&) const { return std::nullopt; }
    // The queue's job, once print() handed the pages to a printer queue.
    virtual std::optional<QueueJob> queueJob() const { return std::nullopt; }
};

// Prints to a PDF file, exact unless a calibration profile is given.
class PdfTarget final : public PrintTarget {
public:
    explicit PdfTarget(QString path, std::optional<CalibrationProfile> calibration = std::nullopt)
        : m_path(std::move(path)), m_calibration(std::move(calibration))
    {
    }
    bool choose() override { return true; }
    bool print(const std::function<RenderResult(QPagedPaintDevice&)>& paint) override;
    std::optional<CalibrationProfile> calibration() const override { return m_calibration; }
    bool discard() override;

private:
    QString m_path;
    std::optional<CalibrationProfile> m_calibration;
};

// How a job ended.
enum class PrintEnd {
    Printed,         // output handed over, records marked
    NoRecords,       // nothing given to print
    BadReportFiles,  // the report file names failed their test; the options should be shown
    Cancelled,       // the detail question, a skip question or the reconnect question was cancelled
    CreditCard,      // a credit-card record from the record view
    NothingComposed, // no TChecks row
    NoPrinter,       // no printer chosen
    MissingTemplate, // the template file does not exist
    Failed,          // an error after the rows were composed
};

struct PrintOutcome {
    PrintEnd end = PrintEnd::Failed;
    QList<qint64> marked; // the records marked printed
    RenderResult render;
    QList<qint64> refused = {};       // drafts left out because their face would not be read as meant (each said why)
    QList<qint64> heldElsewhere = {}; // drafts left out because another job held them (each job said)
    QList<qint64> unmarked = {};      // drafts that went to a printer but could not be marked printed
    std::optional<QueueJob> queueJob = std::nullopt; // the printer queue's job, when the pages went to one
    bool queueFailed = false;                        // the queue reported that job as failed (and it was said)
    bool ended(PrintEnd e) const { return end == e; }
};

// The report file names the job accepts, compared without regard to case.
bool reportFilesValid(const QString& checkReportPath, const QString& registerReportPath);
// The path up to and including its last "\" or "/"; a path without either is used whole.
QString reportFolder(const QString& path);
// The Print menu's command for a kind, whose right a job of that kind needs.
CommandId printCommandOf(FaceKind kind);
// The template a kind prints with.
QString templateFor(FaceKind kind, const PrintSettings& settings);
// The four section font texts and the margins a draft job hands the renderer.
QStringList sectionFontsFor(const PrintSettings& settings);
// The template a kind prints with, read and laid out on the settings' stock. Throws TemplateError.
ReportTemplate loadTemplateFor(FaceKind kind, const PrintSettings& settings);

// One print job: needs the context's account's right for its kind (RightRefused, before anything is
// written). A job printing drafts or invoices first holds them (DraftClaims): drafts another job holds
// are left out and said so, and a draft of an unprinted selection that was printed meanwhile too. Fills
// TChecks through its own connection on the context's file, hands the rows to the renderer on the target,
// then marks printed the records whose drafts went out and logs PRINT for each draft that went out, in one
// transaction. Every message goes through the context's prompter.
//
// Marking: only records whose row was composed, once the target took the output. A register listing marks
// nothing; invoices are marked only when printed for selected grid rows. When the marks cannot be
// committed, a file is taken back (nothing was marked); pages that went to a printer are named, and the
// operator is asked whether to mark them.
class PrintJob {
public:
    PrintJob(const WorkContext& context, PrintSettings settings);

    PrintOutcome run(const PrintRequest& request, PrintTarget& target);

    // The marker of the stage under way or last begun.
    const QString& stepMarker() const { return m_marker; }
    void onStep(std::function<void(const QString&)> listener) { m_stepListener = std::move(listener); }
    // Rendering progress, and the renderer's cancel question.
    void onProgress(std::function<void(int, int)> progress) { m_progress = std::move(progress); }
    void onCancelled(std::function<bool()> cancelled) { m_cancelled = std::move(cancelled); }

private:
    void mark(const QString& marker);
    bool guard(PrintRequest& request);
    PrintOutcome attempt(const PrintRequest& request, PrintTarget& target, bool& reconnect);
    PrintOutcome output(const PrintRequest& request, PrintTarget& target, Connection& db, FaceKind kind,
                        QList<qint64> toMark);
    void record(Connection& db, const QList<qint64>& toMark, const QList<qint64>& wentOut, bool confirm);
    PrintOutcome unrecorded(PrintTarget& target, const QList<qint64>& toMark, const QList<qint64>& wentOut,
                            RenderResult result, const std::exception& error);
    void leaveOutUnfit(Connection& db, FaceKind kind, QList<qint64>& toMark);

    WorkContext m_context;
    PrintSettings m_settings;
    QString m_marker;
    std::function<void(const QString&)> m_stepListener;
    std::function<void(int, int)> m_progress;
    std::function<bool()> m_cancelled;
    QString m_jobId;                  // the mark of this job's TChecks rows
    QHash<qint64, QString> m_numbers; // each composed draft's running number in the job, for messages
    QList<qint64> m_refused;
    DraftClaims* m_claims = nullptr; // the drafts this run holds
};

} // namespace vellora
