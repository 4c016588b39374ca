#pragma once

#include "security/workcontext.h"
#include "transfer/exportjob.h"

#include <memory>
#include <QDialog>

class QRadioButton;

namespace Ui {
class frmExport;
}

namespace vellora {

class JobRunner;

// frmExport: the operator puts together the columns to export from every column of the drafts (a column
// may be taken more than once) and presses Export. While the export runs the window shows its progress,
// stays responsive and can stop it.
class ExportDialog final : public QDialog {
    Q_OBJECT

public:
    // Exports through the context's connection, as its account. The rows are written on `jobs` (the window's
    // runner), or on a runner of its own when none is given.
    explicit ExportDialog(const WorkContext& context, QWidget* parent = nullptr, JobRunner* jobs = nullptr);
    ~ExportDialog() override;

    // The drafts of the window's current selection: offered, and chosen by default, beside every draft.
    void setSelection(const QList<qint64>& ids);
    // Whether only the selection's drafts are to be exported.
    bool selectionChosen() const;

    QStringList exportColumns() const;
    bool isRunning() const { return m_running; }
    // The Export button: the file dialog, the question before replacing a file, the export (off this
    // thread; the window's events run until it ends), the message.
    ExportResult exportFile();

    // Escape or the close box while an export runs stops the export and keeps the window.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void load();
    void moveSelected();
    void moveAll();
    void removeFirstSelected();
    void removeAll();
    void setRunning(bool running);
    void showProgress(qint64 written, qint64 total);

    WorkContext m_context;
    std::unique_ptr<Ui::frmExport> m_ui;
    JobRunner* m_jobs = nullptr;
    bool m_running = false;
    QList<qint64> m_selection;
    QRadioButton* m_onlySelection = nullptr;
    QRadioButton* m_everyDraft = nullptr;
};

} // namespace vellora
