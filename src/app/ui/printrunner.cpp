#include "app/ui/printrunner.h"

#include "app/printoptions.h"
#include "common/errortext.h"
#include "data/recordset.h"
#include "options/systemsettings.h"
#include "register/datacontrol.h"
#include "register/pendingedit.h"
#include "register/selection.h"
#include "register/ui/recordeditor.h"
#include "security/usersession.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrintPreviewDialog>
#include <QProgressDialog>
#include <QRadioButton>
#include <QTableView>

namespace vellora {

struct DialogPrintTarget::Printer {
    QPrinter printer{QPrinter::HighResolution};
};

DialogPrintTarget::DialogPrintTarget(QWidget* parent) : m_parent(parent), m_printer(std::make_unique<Printer>()) {}

DialogPrintTarget::~DialogPrintTarget() = default;

bool DialogPrintTarget::choose()
{
    QPrintDialog dialog(&m_printer->printer, m_parent);
    dialog.setWindowTitle(QStringLiteral("Vellora: Print Check"));
    return dialog.exec() == QDialog::Accepted;
}

bool DialogPrintTarget::print(const std::function<RenderResult(QPagedPaintDevice&)>& paint)
{
    // The preview first, so that no check stock is spent on a bad layout; printing from it hands the
    // job over.
    m_printer->printer.setFullPage(true);
    QPrintPreviewDialog preview(&m_printer->printer, m_parent);
    preview.setWindowTitle(QStringLiteral("Vellora: Print Check"));
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, [&](QPrinter* printer) {
        printer->setFullPage(true);
        paint(*printer);
    });
    return preview.exec() == QDialog::Accepted;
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

} // namespace

PrintOutcome PrintRunner::print(const QString& kindText, bool checkEmpty)
{
    DataControl& data = *m_parts.data;
    if (checkEmpty && !data.hasRecords()) {
        prompter().message(QStringLiteral("No checks to print!"), QStringLiteral("Print Error"), Icon::None,
                           Buttons::Ok);
        return {PrintEnd::NoRecords, {}, {}};
    }
    // The job reads the drafts from the file: what was typed into the current one goes there first.
    if (!writePendingEdit(data.recordset()))
        return {PrintEnd::Cancelled, {}, {}};
    BusyScope busy(m_parts.editor);
    RecordSet* rows = data.recordset();
    const bool tableView = m_parts.tableView();
    PrintRequest request;
    request.kindText = kindText;
    request.userId = userSession().userId();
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

    PrintJob job(data.connectionString(), printSettingsFrom(liveSettings()));
    std::unique_ptr<QProgressDialog> progress;
    job.onProgress([&](int done, int total) {
        // Long jobs only: a few pages render before anyone could read a progress bar.
        if (!progress && total > 20) {
            progress = std::make_unique<QProgressDialog>(QStringLiteral("Printing..."), QStringLiteral("Cancel"), 0,
                                                         total, m_parts.window);
            progress->setWindowModality(Qt::WindowModal);
            progress->setMinimumDuration(500);
        }
        if (progress) {
            progress->setValue(done);
            QApplication::processEvents();
        }
    });
    job.onCancelled([&] { return progress && progress->wasCanceled(); });
    std::unique_ptr<PrintTarget> target =
        m_targetFactory ? m_targetFactory() : std::make_unique<DialogPrintTarget>(m_parts.window);
    PrintOutcome outcome;
    try {
        outcome = job.run(request, *target);
    } catch (const std::exception& error) {
        // Only the activity log entry is written outside the job's own error handling.
        prompter().message(errorText(error), QString(), Icon::Critical, Buttons::Ok);
        return {PrintEnd::Failed, {}, {}};
    }
    progress.reset();

    switch (outcome.end) {
    case PrintEnd::NoRecords:
    case PrintEnd::Cancelled:
    case PrintEnd::CreditCard:
        return outcome;
    case PrintEnd::BadReportFiles:
        if (m_parts.showOptions)
            m_parts.showOptions();
        return outcome;
    default:
        break;
    }
    // The view refresh: printed drafts leave the unprinted view, so the record view switches to all
    // records rather than lose its record.
    if (outcome.end == PrintEnd::Printed && !tableView && !outcome.marked.isEmpty() && m_parts.unprinted != nullptr &&
        m_parts.unprinted->isChecked()) {
        prompter().message(QStringLiteral("The contents of the Select/Sort field ('Printed') have changed.") + u'\n' +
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
    return outcome;
}

} // namespace vellora
