#include "app/ui/printrunner.h"

#include "app/printoptions.h"
#include "common/errortext.h"
#include "data/recordset.h"
#include "data/ui/jobrunner.h"
#include "options/systemsettings.h"
#include "printing/micrtestpage.h"
#include "printing/printqueue.h"
#include "printing/ui/calibrationdialog.h"
#include "printing/ui/printpreviewdialog.h"
#include "register/datacontrol.h"
#include "register/pendingedit.h"
#include "register/selection.h"
#include "register/ui/recordeditor.h"
#include "security/usersession.h"

#include <exception>
#include <optional>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrintPreviewWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

namespace vellora {

namespace {

const QString kFixedGeometry = QStringLiteral(
    "Checks print one copy, on one side, one page per sheet, portrait, at actual size, whatever the printer's "
    "defaults: the MICR line must land where the check's PDF puts it.");

// Holds the print dialog's copies, sides, pages per sheet and orientation at what a check needs, and
// shows them as fixed. The dialog sets them again from each printer's defaults when the printer changes,
// and opens its page setup in a window of its own, so they are held wherever and whenever they show.
class FixedGeometryControls final : public QObject {
public:
    explicit FixedGeometryControls(QDialog& dialog) : m_dialog(dialog) { qApp->installEventFilter(this); }
    ~FixedGeometryControls() override { qApp->removeEventFilter(this); }
    FixedGeometryControls(const FixedGeometryControls&) = delete;
    FixedGeometryControls& operator=(const FixedGeometryControls&) = delete;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::Show && type != QEvent::EnabledChange && type != QEvent::Polish)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget == nullptr || m_holding || !belongs(widget))
            return false;
        // Anything under the dialog may have been set again: the whole dialog is held, not only this one.
        m_holding = true;
        hold(m_dialog);
        for (QWidget* window : m_dialog.findChildren<QDialog*>())
            hold(*window);
        m_holding = false;
        return false;
    }

private:
    bool belongs(const QWidget* widget) const
    {
        for (const QObject* at = widget; at != nullptr; at = at->parent())
            if (at == &m_dialog)
                return true;
        return false;
    }
    static void fix(QWidget* widget)
    {
        if (widget == nullptr)
            return;
        widget->setEnabled(false);
        widget->setToolTip(kFixedGeometry);
    }
    static void hold(QWidget& root)
    {
        const auto named = [&root](const char* name) { return root.findChild<QWidget*>(QLatin1String(name)); };
        if (auto* copies = qobject_cast<QSpinBox*>(named("copies"))) {
            copies->setValue(1);
            fix(copies);
        }
        fix(named("collate"));
        if (auto* single = qobject_cast<QRadioButton*>(named("noDuplex")))
            single->setChecked(true);
        for (const char* name : {"noDuplex", "duplexLong", "duplexShort"})
            fix(named(name));
        if (auto* upright = qobject_cast<QRadioButton*>(named("portrait")))
            upright->setChecked(true);
        for (const char* name : {"portrait", "landscape", "reverseLandscape", "reversePortrait"})
            fix(named(name));
        if (auto* perSheet = qobject_cast<QComboBox*>(named("pagesPerSheetCombo"))) {
            perSheet->setCurrentIndex(0);
            fix(perSheet);
        }
        fix(named("pagesPerSheetLayoutCombo"));
    }

    QDialog& m_dialog;
    bool m_holding = false;
};

// What a check's page needs of the printer, whatever the dialog or the printer's defaults said.
void holdCheckGeometry(QPrinter& printer)
{
    printer.setCopyCount(1);
    printer.setCollateCopies(true);
    printer.setDuplex(QPrinter::DuplexNone);
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setFullPage(true);
}

} // namespace

struct DialogPrintTarget::Printer {
    QPrinter printer{QPrinter::HighResolution};
    std::optional<CalibrationProfile> calibration;
    std::optional<QueueJob> job;
};

DialogPrintTarget::DialogPrintTarget(QWidget* parent, bool calibrated, bool fixedGeometry)
    : m_parent(parent), m_calibrated(calibrated), m_fixedGeometry(fixedGeometry), m_printer(std::make_unique<Printer>())
{
}

DialogPrintTarget::~DialogPrintTarget() = default;

bool DialogPrintTarget::choose()
{
    QPrintDialog dialog(&m_printer->printer, m_parent);
    dialog.setWindowTitle(QStringLiteral("Vellora: Print Check"));
    std::optional<FixedGeometryControls> fixedControls;
    if (m_fixedGeometry) {
        holdCheckGeometry(m_printer->printer);
        fixedControls.emplace(dialog);
    }
    const auto accepted = [&](bool yes) {
        if (yes && m_fixedGeometry)
            holdCheckGeometry(m_printer->printer);
        return yes;
    };
    if (!m_calibrated) {
        if (m_fixedGeometry) {
            auto* tab = new QWidget;
            tab->setWindowTitle(QStringLiteral("Check"));
            auto* note = new QLabel(kFixedGeometry, tab);
            note->setObjectName(QStringLiteral("lblFixedGeometry"));
            note->setWordWrap(true);
            (new QVBoxLayout(tab))->addWidget(note);
            dialog.setOptionTabs({tab});
        }
        return accepted(dialog.exec() == QDialog::Accepted);
    }

    // A tab of the dialog chooses the profile; it starts on the one remembered for the printer.
    CalibrationStore store;
    const QString shownFor = m_printer->printer.printerName();
    auto* tab = new QWidget;
    tab->setWindowTitle(QStringLiteral("Calibration"));
    auto* column = new QVBoxLayout(tab);
    auto* row = new QHBoxLayout;
    column->addLayout(row);
    if (m_fixedGeometry) {
        auto* note = new QLabel(kFixedGeometry, tab);
        note->setObjectName(QStringLiteral("lblFixedGeometry"));
        note->setWordWrap(true);
        column->addWidget(note);
    }
    column->addStretch(1);
    row->addWidget(new QLabel(QStringLiteral("Calibration profile:"), tab));
    auto* profiles = new QComboBox(tab);
    profiles->setObjectName(QStringLiteral("cmbCalibration"));
    profiles->addItem(QStringLiteral("(none)"), QString());
    for (const CalibrationProfile& p : store.profiles())
        profiles->addItem(p.name, p.name);
    profiles->setCurrentIndex(
        std::max(0, profiles->findData(store.profileForPrinter(shownFor), Qt::UserRole, Qt::MatchFixedString)));
    row->addWidget(profiles, 1);
    bool chosen = false;
    QObject::connect(profiles, &QComboBox::activated, tab, [&chosen] { chosen = true; });
    dialog.setOptionTabs({tab});
    if (!accepted(dialog.exec() == QDialog::Accepted))
        return false;
    const QString printer = m_printer->printer.printerName();
    // Untouched, the choice follows the printer, which may have been changed in the dialog.
    QString name = store.profileForPrinter(printer);
    if (chosen) {
        name = profiles->currentData().toString();
        store.setProfileForPrinter(printer, name);
    }
    m_printer->calibration = store.find(name);
    return true;
}

std::optional<CalibrationProfile> DialogPrintTarget::calibration() const
{
    return m_printer->calibration;
}

QString DialogPrintTarget::printerName() const
{
    return m_printer->printer.printerName();
}

bool DialogPrintTarget::toQueue() const
{
    return m_printer->printer.outputFormat() == QPrinter::NativeFormat && !m_printer->printer.printerName().isEmpty();
}

std::optional<PrinterMargins> DialogPrintTarget::printerMargins(const QSizeF& pageInches) const
{
    if (!toQueue())
        return std::nullopt;
    return printqueue::margins(m_printer->printer.printerName(), pageInches);
}

std::optional<QueueJob> DialogPrintTarget::queueJob() const
{
    return m_printer->job;
}

QPrinter& DialogPrintTarget::printer()
{
    return m_printer->printer;
}

bool DialogPrintTarget::print(const std::function<RenderResult(QPagedPaintDevice&)>& paint)
{
    // The preview before any check stock is spent on a bad layout. Its Print sends the pages to the
    // printer the print dialog chose, with no second dialog: the choice was made once.
    m_printer->printer.setFullPage(true);
    // What the painting or the queue throws is thrown again once the preview closed, never into the event loop.
    std::exception_ptr refused;
    PrintPreviewDialog preview(
        m_printer->printer,
        [&](QPrinter* printer) {
            if (refused)
                return;
            try {
                printer->setFullPage(true);
                paint(*printer);
            } catch (...) {
                refused = std::current_exception();
            }
        },
        m_parent);
    if (refused)
        std::rethrow_exception(refused);
    // A check goes to the queue as the PDF export draws it, with the options that hold its geometry;
    // anything else, or a file, is printed by the dialog's printer with the dialog's choices.
    preview.setSend([&] {
        if (refused)
            return false;
        if (m_fixedGeometry && toQueue()) {
            try {
                QueueTarget queue(m_printer->printer.printerName(), true, m_printer->calibration);
                queue.setTitle(m_printer->printer.docName().isEmpty() ? QStringLiteral("Vellora")
                                                                      : m_printer->printer.docName());
                queue.print(paint);
                m_printer->job = queue.queueJob();
            } catch (...) {
                refused = std::current_exception();
                return false;
            }
            return true;
        }
        preview.printPages();
        return !refused;
    });
    if (const QScreen* screen = m_parent != nullptr ? m_parent->screen() : QGuiApplication::primaryScreen())
        preview.resize(screen->availableGeometry().size() * 3 / 4);
    const bool accepted = preview.exec() == QDialog::Accepted;
    if (refused)
        std::rethrow_exception(refused);
    return accepted;
}

namespace {

qint64 idAt(RecordSet& rows, int row)
{
    return rows.valueAt(row, rows.fieldIndex(QStringLiteral("CheckID"))).toLongLong();
}

// The busy and ready flags around a job, whatever way it ends.
class BusyScope {
public:
    explicit BusyScope(RecordEditor* editor) : m_editor(editor)
    {
        if (m_editor != nullptr)
            m_editor->setBusy(true);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~BusyScope()
    {
        QApplication::restoreOverrideCursor();
        if (m_editor != nullptr) {
            m_editor->setFormReady(true);
            m_editor->setBusy(false);
        }
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    RecordEditor* m_editor;
};

// The job's printer, seen from the job thread: a target with windows (the print dialog, the preview) is
// asked in the window's thread while the job waits; a file is written from the job thread itself.
class WindowThreadTarget final : public PrintTarget {
public:
    WindowThreadTarget(JobContext& job, PrintTarget& target) : m_job(job), m_target(target) {}

    bool choose() override
    {
        bool chosen = false;
        onTargetThread([&] { chosen = m_target.choose(); });
        return chosen;
    }
    bool print(const std::function<RenderResult(QPagedPaintDevice&)>& paint) override
    {
        bool handedOver = false;
        onTargetThread([&] { handedOver = m_target.print(paint); });
        return handedOver;
    }
    std::optional<CalibrationProfile> calibration() const override
    {
        std::optional<CalibrationProfile> profile;
        onTargetThread([&] { profile = m_target.calibration(); });
        return profile;
    }
    bool discard() override
    {
        bool discarded = false;
        onTargetThread([&] { discarded = m_target.discard(); });
        return discarded;
    }
    QString printerName() const override
    {
        QString name;
        onTargetThread([&] { name = m_target.printerName(); });
        return name;
    }
    std::optional<PrinterMargins> printerMargins(const QSizeF& pageInches) const override
    {
        std::optional<PrinterMargins> margins;
        onTargetThread([&] { margins = m_target.printerMargins(pageInches); });
        return margins;
    }
    std::optional<QueueJob> queueJob() const override
    {
        std::optional<QueueJob> job;
        onTargetThread([&] { job = m_target.queueJob(); });
        return job;
    }

private:
    // What the target throws in the window's thread is thrown again in the job's, never into the event loop.
    void onTargetThread(const std::function<void()>& work) const
    {
        if (!m_target.usesWindows()) {
            work();
            return;
        }
        std::exception_ptr failed;
        m_job.onWindow([&] {
            try {
                work();
            } catch (...) {
                failed = std::current_exception();
            }
        });
        if (failed)
            std::rethrow_exception(failed);
    }

    JobContext& m_job;
    PrintTarget& m_target;
};

} // namespace

PrintRunner::PrintRunner(PrintWindowParts parts) : m_parts(std::move(parts))
{
    if (m_parts.jobs == nullptr) {
        m_ownJobs = std::make_unique<JobRunner>();
        m_parts.jobs = m_ownJobs.get();
    }
}

PrintRunner::~PrintRunner() = default;

PrintOutcome PrintRunner::print(const QString& kindText, bool checkEmpty)
{
    DataControl& data = *m_parts.data;
    if (checkEmpty && !data.hasRecords()) {
        m_parts.data->asker().message(QStringLiteral("No checks to print!"), QStringLiteral("Print Error"), Icon::None,
                                      Buttons::Ok);
        return {PrintEnd::NoRecords, {}, {}};
    }
    // The job reads the drafts from the file: what was typed into the current one goes there first.
    if (!writePendingEdit(data.recordset(), data.asker()))
        return {PrintEnd::Cancelled, {}, {}};
    BusyScope busy(m_parts.editor);
    RecordSet* rows = data.recordset();
    const bool tableView = m_parts.tableView();
    PrintRequest request;
    request.kindText = kindText;
    // Drafts chosen for being unprinted are printed only if no other job printed them meanwhile.
    if (m_parts.unprinted != nullptr && m_parts.unprinted->isChecked())
        request.stillQualifies = kStillUnprinted;
    qint64 current = 0;
    if (rows != nullptr && !rows->isEmpty()) {
        if (!rows->bof() && !rows->eof())
            current = rows->value(QStringLiteral("CheckID")).toLongLong();
        request.logCheckId = QString::number(current);
        QList<int> selected;
        if (tableView && m_parts.grid != nullptr && m_parts.grid->selectionModel() != nullptr)
            for (const QModelIndex& index : m_parts.grid->selectionModel()->selectedRows())
                selected << index.row();
        if (!tableView) {
            request.walk = PrintWalk::Current;
            if (current != 0)
                request.ids << current;
        } else if (selected.size() > 1) {
            // The grid always selects the current row, so a single selected row is only the cursor: the
            // job takes chosen rows when several are selected.
            request.walk = PrintWalk::Selected;
            for (const int row : selected)
                request.ids << idAt(*rows, row);
        } else {
            request.walk = PrintWalk::AllRows;
            for (int row = 0; row < rows->recordCount(); ++row)
                request.ids << idAt(*rows, row);
        }
    }

    // The rows are composed and painted on the job thread; the printer's windows open in this one.
    auto outcome = std::make_shared<PrintOutcome>();
    JobRunner& jobs = *m_parts.jobs;
    std::unique_ptr<QProgressDialog> progress;
    const auto shown = QObject::connect(&jobs, &JobRunner::progressed, &jobs, [&](qint64 done, qint64 total) {
        // Long jobs only: a few pages render before anyone could read a progress bar.
        if (!progress && total > 20) {
            progress = std::make_unique<QProgressDialog>(QStringLiteral("Printing..."), QStringLiteral("Cancel"), 0,
                                                         static_cast<int>(total), m_parts.window);
            progress->setWindowModality(Qt::WindowModal);
            progress->setMinimumDuration(500);
            QObject::connect(progress.get(), &QProgressDialog::canceled, &jobs, &JobRunner::cancel);
        }
        if (progress)
            progress->setValue(static_cast<int>(done));
    });
    // Drafts and blank checks print at their drawn size and place; invoices and the register as chosen.
    const FaceKind kind = faceKindOf(kindText);
    std::shared_ptr<PrintTarget> target =
        m_targetFactory ? m_targetFactory()
                        : std::make_unique<DialogPrintTarget>(m_parts.window, true,
                                                              kind == FaceKind::Draft || kind == FaceKind::Blank);
    if (m_ownJobs)
        jobs.setConnectionString(data.connectionString());
    PrintSettings settings = printSettingsFrom(liveSettings());
    // The window waits for the job: the queue's word on it is awaited briefly (Cancel ends the wait).
    settings.queueWaitSeconds = std::min(settings.queueWaitSeconds, 10);
    const bool started = jobs.start(
        QStringLiteral("Print"), [outcome, target, request, account = &data.account(), settings](JobContext& context) {
            PrintJob job(WorkContext{context.db(), *account, context.prompter()}, settings);
            job.onProgress([&context](int done, int total) { context.progress(done, total); });
            job.onCancelled([&context] { return context.cancelled(); });
            WindowThreadTarget printer(context, *target);
            try {
                *outcome = job.run(request, printer);
            } catch (const std::exception& error) {
                // Only the activity log entry is written outside the job's own error handling.
                context.prompter().message(errorText(error), QString(), Icon::Critical, Buttons::Ok);
                *outcome = {PrintEnd::Failed, {}, {}};
            }
        });
    if (!started) {
        data.asker().inform(jobs.busyText());
        return {PrintEnd::Cancelled, {}, {}};
    }
    jobs.waitForFinished();
    QObject::disconnect(shown);
    progress.reset();
    if (outcome->end == PrintEnd::Failed)
        return *outcome;

    switch (outcome->end) {
    case PrintEnd::NoRecords:
    case PrintEnd::Cancelled:
    case PrintEnd::CreditCard:
        return *outcome;
    case PrintEnd::BadReportFiles:
        if (m_parts.showOptions)
            m_parts.showOptions();
        return *outcome;
    default:
        break;
    }
    // The view refresh: printed drafts leave the unprinted view, so the record view switches to all
    // records rather than lose its record.
    if (outcome->end == PrintEnd::Printed && !tableView && !outcome->marked.isEmpty() && m_parts.unprinted != nullptr &&
        m_parts.unprinted->isChecked()) {
        m_parts.data->asker().message(
            QStringLiteral("The contents of the Select/Sort field ('Printed') have changed.") + u'\n' +
                QStringLiteral("View is being switched to 'All Records'."),
            QStringLiteral("Sort/Select Refresh"), Icon::None, Buttons::Ok);
        m_parts.unprinted->setChecked(false);
        if (m_parts.allRecords != nullptr)
            m_parts.allRecords->setChecked(true);
        data.setRecordSource(selection::kAllRecords);
        if (data.refresh() && data.recordset() != nullptr && current != 0) {
            data.recordset()->moveFirst();
            if (data.recordset()->find(QStringLiteral("CheckID"), current))
                data.notify(DataControl::Reason::Move);
        }
    } else {
        m_parts.selection->subDataRefresh();
    }
    if (m_parts.showRecordCounter)
        m_parts.showRecordCounter();
    return *outcome;
}

bool PrintRunner::printTestPage()
{
    std::unique_ptr<PrintTarget> target =
        m_targetFactory ? m_targetFactory() : std::make_unique<DialogPrintTarget>(m_parts.window);
    try {
        if (!target->choose())
            return false;
        const PrintSettings settings = printSettingsFrom(liveSettings());
        const MicrTestPage page(target->calibration(), MicrTestPage::checkAreaFor(settings));
        // A short wait for the queue's word: the window waits with it.
        return sendTestPage(page, *target, m_parts.data->asker(), std::min(settings.queueWaitSeconds, 5)).sent;
    } catch (const std::exception& error) {
        m_parts.data->asker().message(errorText(error), QString(), Icon::Critical, Buttons::Ok);
        return false;
    }
}

void PrintRunner::calibrate()
{
    CalibrationDialog dialog(
        CalibrationStore(),
        [this]() -> std::optional<QString> {
            // The measurements must show the printer's own error, so no profile goes on this page.
            const MicrTestPage page(std::nullopt, MicrTestPage::checkAreaFor(printSettingsFrom(liveSettings())));
            const auto paint = [&](QPagedPaintDevice& device) { return page.render(device); };
            if (m_targetFactory) {
                const std::unique_ptr<PrintTarget> target = m_targetFactory();
                if (!target->choose() || !target->print(paint))
                    return std::nullopt;
                return QString();
            }
            DialogPrintTarget target(m_parts.window, false);
            try {
                if (!target.choose() || !sendTestPage(page, target, m_parts.data->asker(), 5).sent)
                    return std::nullopt;
            } catch (const std::exception& error) {
                m_parts.data->asker().message(errorText(error), QString(), Icon::Critical, Buttons::Ok);
                return std::nullopt;
            }
            return target.printerName();
        },
        m_parts.window);
    dialog.exec();
}

} // namespace vellora
