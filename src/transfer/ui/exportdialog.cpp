/*
 * Builds the export window. The operator copies names from the list of available columns into the
 * export list, can limit the export to a given selection of drafts, and presses Export. exportFile
 * asks its questions on the calling thread through an ExportJob, then hands the write to a
 * JobRunner whose progress signal drives the bar. setRunning locks every editing control for the
 * run and shows the bar and Cancel. While m_running is set, Cancel, Escape and the close box only
 * cancel the job and keep the window.
 */
#include "transfer/ui/exportdialog.h"

#include "common/errortext.h"
#include "common/prompter.h"
#include "data/connection.h"
#include "data/connectionstring.h"
#include "data/ui/jobrunner.h"
#include "ui_frmexport.h"

#include <algorithm>
#include <climits>
#include <QCloseEvent>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

namespace vellora {

ExportDialog::ExportDialog(const WorkContext& context, QWidget* parent, JobRunner* jobs)
    : QDialog(parent), m_context(context), m_ui(std::make_unique<Ui::frmExport>()),
      m_jobs(jobs != nullptr ? jobs : new JobRunner(this))
{
    // Only a runner made here is pointed at the context's database; a runner passed in keeps its
    // own connection. The made one is a child of the dialog, so Qt deletes it with the window.
    if (jobs == nullptr)
        m_jobs->setConnectionString(ConnectionString::forPath(m_context.db.path()));
    m_ui->setupUi(this);
    connect(m_ui->btnRight, &QPushButton::clicked, this, &ExportDialog::moveSelected);
    connect(m_ui->btnRightAll, &QPushButton::clicked, this, &ExportDialog::moveAll);
    connect(m_ui->btnLeft, &QPushButton::clicked, this, &ExportDialog::removeFirstSelected);
    connect(m_ui->btnLeftAll, &QPushButton::clicked, this, &ExportDialog::removeAll);
    // The button discards the ExportResult that exportFile returns.
    connect(m_ui->btnExport, &QPushButton::clicked, this, [this] { exportFile(); });
    connect(m_ui->btnCancel, &QPushButton::clicked, this, [this] { m_jobs->cancel(); });
    // load must come after setupUi because it fills lstDBFields.
    load();
}

ExportDialog::~ExportDialog() = default;

void ExportDialog::setSelection(const QList<qint64>& ids)
{
    m_selection = ids;
    // The group box is built on the first call only; later calls just replace the id list, relabel
    // the option and check it again.
    if (m_onlySelection == nullptr) {
        auto* box = new QGroupBox(QStringLiteral("Drafts to export"), this);
        box->setObjectName(QStringLiteral("fraDrafts"));
        m_onlySelection = new QRadioButton(box);
        m_onlySelection->setObjectName(QStringLiteral("optSelection"));
        m_everyDraft = new QRadioButton(QStringLiteral("&Every draft"), box);
        m_everyDraft->setObjectName(QStringLiteral("optAll"));
        auto* rows = new QVBoxLayout(box);
        rows->addWidget(m_onlySelection);
        rows->addWidget(m_everyDraft);
        // The box is placed just before chkRaw in the form's layout.
        m_ui->layout->insertWidget(m_ui->layout->indexOf(m_ui->chkRaw), box);
    }
    // One id reads "(1 draft)" and three read "(3 drafts)"; an empty list reads "(0 drafts)" and
    // is still chosen.
    m_onlySelection->setText(ids.size() == 1 ? QStringLiteral("The current &selection (1 draft)")
                                             : QStringLiteral("The current &selection (%1 drafts)").arg(ids.size()));
    m_onlySelection->setChecked(true);
}

bool ExportDialog::selectionChosen() const
{
    // False until setSelection has been called, so a window without a selection exports every
    // draft.
    return m_onlySelection != nullptr && m_onlySelection->isChecked();
}

void ExportDialog::load()
{
    try {
        m_ui->lstDBFields->addItems(Exporter(m_context).availableColumns());
    } catch (const std::exception& e) {
        // On failure the available list stays empty and the message carries ExportJob's title.
        m_context.prompter.message(errorText(e), ExportJob::title(), Icon::Critical, Buttons::Ok);
    }
}

QStringList ExportDialog::exportColumns() const
{
    QStringList columns;
    for (int row = 0; row < m_ui->lstExportFields->count(); ++row)
        columns << m_ui->lstExportFields->item(row)->text();
    return columns;
}

void ExportDialog::moveSelected()
{
    // In list order, whatever order they were picked in; the available list keeps them.
    for (int row = 0; row < m_ui->lstDBFields->count(); ++row)
        if (m_ui->lstDBFields->item(row)->isSelected())
            m_ui->lstExportFields->addItem(m_ui->lstDBFields->item(row)->text());
}

void ExportDialog::moveAll()
{
    // Right All replaces rather than appends: afterwards the export list is exactly the available
    // list, in its order, whatever it held before.
    m_ui->lstExportFields->clear();
    for (int row = 0; row < m_ui->lstDBFields->count(); ++row)
        m_ui->lstExportFields->addItem(m_ui->lstDBFields->item(row)->text());
}

void ExportDialog::removeFirstSelected()
{
    for (int row = 0; row < m_ui->lstExportFields->count(); ++row) {
        if (m_ui->lstExportFields->item(row)->isSelected()) {
            // takeItem hands the item over to the caller, so it is deleted here; each click
            // removes only the first selected row.
            delete m_ui->lstExportFields->takeItem(row);
            return;
        }
    }
}

void ExportDialog::removeAll()
{
    m_ui->lstExportFields->clear();
}

void ExportDialog::setRunning(bool running)
{
    m_running = running;
    // The same call with false re-enables them all when the run ends.
    for (QWidget* w : {static_cast<QWidget*>(m_ui->lstDBFields), static_cast<QWidget*>(m_ui->lstExportFields),
                       static_cast<QWidget*>(m_ui->btnRight), static_cast<QWidget*>(m_ui->btnRightAll),
                       static_cast<QWidget*>(m_ui->btnLeft), static_cast<QWidget*>(m_ui->btnLeftAll),
                       static_cast<QWidget*>(m_ui->btnExport), static_cast<QWidget*>(m_ui->chkRaw),
                       static_cast<QWidget*>(m_ui->chkBom)})
        w->setEnabled(!running);
    if (m_onlySelection != nullptr) {
        m_onlySelection->setEnabled(!running);
        m_everyDraft->setEnabled(!running);
    }
    // The bar restarts at zero both on entering and on leaving a run.
    m_ui->prgExport->setValue(0);
    m_ui->prgExport->setVisible(running);
    m_ui->btnCancel->setVisible(running);
}

void ExportDialog::showProgress(qint64 written, qint64 total)
{
    // The bar counts in steps that fit its int range, however many drafts there are.
    const qint64 scale = std::max<qint64>(1, total / INT_MAX + 1);
    // Example: a total of 5,000,000,000 gives 5,000,000,000 / 2,147,483,647 = 2, so scale 3 and a
    // maximum of 1,666,666,666; a total of 100 gives scale 1 and maximum 100. The maximum never
    // drops below 1, so an empty export keeps the range 0..1 instead of the busy look of 0..0.
    m_ui->prgExport->setMaximum(static_cast<int>(std::max<qint64>(total / scale, 1)));
    // written is clamped to total so the bar never passes its maximum.
    m_ui->prgExport->setValue(static_cast<int>(std::min(written, total) / scale));
}

ExportResult ExportDialog::exportFile()
{
    // A second Export during a run returns an empty result and does nothing.
    if (m_running)
        return {};
    ExportJob asker(m_context);
    ExportRequest request{exportColumns(), {}, {}, m_ui->chkRaw->isChecked(), m_ui->chkBom->isChecked()};
    if (selectionChosen()) {
        request.chosen = true;
        request.ids = m_selection;
    }
    // The questions come first, in this thread; the rows are written on the job's thread.
    if (request.columns.isEmpty())
        return asker.run(request);
    // Only reached with columns chosen, because an empty column list goes to ExportJob::run above,
    // before this busy check and before any file dialog.
    if (m_jobs->isRunning()) {
        // A runner passed in can already be busy with another job even though this window is not
        // running.
        m_context.prompter.inform(m_jobs->busyText());
        return {};
    }
    const std::optional<QString> chosen = asker.chooseFile();
    // A cancelled file dialog or a refused replace ends the export with an empty result.
    if (!chosen || !asker.confirmReplace(*chosen))
        return {};
    request.file = *chosen;
    setRunning(true);
    auto result = std::make_shared<ExportResult>();
    // Connected for this run only and disconnected after it, so the runner's progress from other
    // jobs never moves this bar.
    const auto progress = connect(m_jobs, &JobRunner::progressed, this, &ExportDialog::showProgress);
    // The job builds its own WorkContext from the job's connection and prompter and keeps only the
    // account from this window. The request is copied in, and the result comes back through the
    // shared pointer.
    m_jobs->start(QStringLiteral("Export"), [request, result, account = &m_context.account](JobContext& job) {
        *result =
            ExportJob(WorkContext{job.db(), *account, job.prompter()})
                .write(
                    request, [&job](qint64 written, qint64 total) { job.progress(written, total); }, job.stopToken());
    });
    m_jobs->waitForFinished();
    disconnect(progress);
    // The controls are unlocked and the bar and Cancel hidden before the result is returned.
    setRunning(false);
    return *result;
}

void ExportDialog::reject()
{
    if (m_running) {
        // Cancelling leaves the window open; the run then ends in exportFile, which unlocks the
        // controls.
        m_jobs->cancel();
        return;
    }
    QDialog::reject();
}

void ExportDialog::closeEvent(QCloseEvent* event)
{
    if (m_running) {
        m_jobs->cancel();
        // Ignoring the event keeps the window open.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace vellora
