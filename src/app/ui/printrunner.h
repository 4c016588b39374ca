#pragma once

#include "printing/printjob.h"

#include <functional>
#include <memory>
#include <QString>

class QPrinter;
class QTableView;
class QRadioButton;
class QWidget;

namespace vellora {

class DataControl;
class JobRunner;
class RecordEditor;
class Selection;

// The printer choice of the window: the one print dialog, then the preview from which the job goes to
// the printer chosen there. The dialog offers the user's calibration profiles and remembers the one
// chosen for each printer. Checks (drafts, blank checks, the test page) print at their drawn size and
// place: the dialog shows one copy, one side, one page per sheet and portrait as fixed, and the pages go
// to a printer queue as the PDF export draws them, with the options that hold that geometry; invoices and
// the register keep the dialog's choices.
class DialogPrintTarget final : public PrintTarget {
public:
    // Without calibration the page is printed as drawn (the calibration's own test page).
    explicit DialogPrintTarget(QWidget* parent, bool calibrated = true, bool fixedGeometry = true);
    ~DialogPrintTarget() override;
    bool choose() override;
    bool print(const std::function<RenderResult(QPagedPaintDevice&)>& paint) override;
    std::optional<CalibrationProfile> calibration() const override;
    bool usesWindows() const override { return true; }
    QString printerName() const override;
    std::optional<PrinterMargins> printerMargins(const QSizeF& pageInches) const override;
    std::optional<QueueJob> queueJob() const override;
    // The printer the pages go to (tests send it to a file).
    QPrinter& printer();

private:
    struct Printer;
    bool toQueue() const; // a printer queue, not a file
    QWidget* m_parent;
    bool m_calibrated;
    bool m_fixedGeometry;
    std::unique_ptr<Printer> m_printer;
};

// What the main window gives a print job: its records, its views and the way to the printer.
struct PrintWindowParts {
    QWidget* window = nullptr;
    DataControl* data = nullptr;
    RecordEditor* editor = nullptr;
    Selection* selection = nullptr;
    QTableView* grid = nullptr;
    QRadioButton* unprinted = nullptr;  // optUnPrint
    QRadioButton* allRecords = nullptr; // optAllRecs
    std::function<bool()> tableView;
    std::function<void()> showOptions;
    std::function<void()> showRecordCounter;
    // Where the job runs, off the window's thread (a runner of the print runner's own when not given).
    JobRunner* jobs = nullptr;
};

// Runs Print_Report for the window: walks the record set as the view shows it, runs the job on the job
// thread (the print dialog and the preview stay in the window's thread) and waits for it, then
// refreshes the view (switching from the unprinted view when the current record was printed from the
// record view). Tests replace the printer choice with a PDF file.
class PrintRunner {
public:
    explicit PrintRunner(PrintWindowParts parts);
    ~PrintRunner();

    using TargetFactory = std::function<std::unique_ptr<PrintTarget>()>;
    void setTargetFactory(TargetFactory factory) { m_targetFactory = std::move(factory); }

    // The kind text ("" draft, "Blank", "Invoice", "register"). `checkEmpty` is the draft menu entry's
    // and the buttons' test of an empty record set before the job starts.
    PrintOutcome print(const QString& kindText, bool checkEmpty);
    // Print > MICR Test Page: the test page on the chosen printer, with its profile. False when nothing
    // was printed.
    bool printTestPage();
    // Print > Calibrate Printer: the calibration dialog, whose test page is printed without a profile.
    void calibrate();

private:
    PrintWindowParts m_parts;
    std::unique_ptr<JobRunner> m_ownJobs;
    TargetFactory m_targetFactory;
};

} // namespace vellora
