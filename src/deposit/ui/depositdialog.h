#pragma once

#include "deposit/depositjob.h"
#include "printing/printjob.h"
#include "security/workcontext.h"

#include <optional>
#include <QDialog>
#include <QList>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace vellora {

class JobRunner;

// File > Electronic Deposit ...: the bank's profile, the file, the deposit list and whether drafts
// deposited before go again; Deposit runs the deposit on the window's job runner with its progress here,
// Cancel stops it (no file, no marks).
class DepositDialog final : public QDialog {
    Q_OBJECT
public:
    // `ids`: the drafts of the window's selection, in its order.
    DepositDialog(const WorkContext& context, PrintSettings settings, QList<qint64> ids, QWidget* parent = nullptr,
                  JobRunner* jobs = nullptr);
    ~DepositDialog() override;

    // The Deposit button: asks for a file when none is given and before one is replaced, then runs the
    // deposit and waits for it. Nothing when it did not start.
    std::optional<DepositOutcome> deposit();

protected:
    void reject() override;

private:
    void browse();

    WorkContext m_context;
    PrintSettings m_settings;
    QList<qint64> m_ids;
    JobRunner* m_jobs;
    bool m_running = false;
    QComboBox* m_profile;
    QLineEdit* m_file;
    QLineEdit* m_list;
    QCheckBox* m_again;
    QProgressBar* m_progress;
    QPushButton* m_deposit;
};

} // namespace vellora
