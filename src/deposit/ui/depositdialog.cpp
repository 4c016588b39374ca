#include "deposit/ui/depositdialog.h"

#include "common/clock.h"
#include "common/errortext.h"
#include "common/money.h"
#include "common/prompter.h"
#include "data/connection.h"
#include "data/connectionstring.h"
#include "data/ui/jobrunner.h"
#include "deposit/depositlist.h"
#include "deposit/depositprofile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace vellora {

namespace {

const QString kDepositTitle = QStringLiteral("Electronic Deposit");

} // namespace

DepositDialog::DepositDialog(const WorkContext& context, PrintSettings settings, QList<qint64> ids, QWidget* parent,
                             JobRunner* jobs)
    : QDialog(parent), m_context(context), m_settings(std::move(settings)), m_ids(std::move(ids)),
      m_jobs(jobs != nullptr ? jobs : new JobRunner(this))
{
    if (jobs == nullptr)
        m_jobs->setConnectionString(ConnectionString::forPath(m_context.db.path()));
    setWindowTitle(kDepositTitle);
    m_profile = new QComboBox(this);
    m_profile->setObjectName(QStringLiteral("cmbProfile"));
    m_file = new QLineEdit(this);
    m_file->setObjectName(QStringLiteral("txtFile"));
    m_list = new QLineEdit(this);
    m_list->setObjectName(QStringLiteral("txtList"));
    m_again = new QCheckBox(QStringLiteral("Re-present drafts deposited before"), this);
    m_again->setObjectName(QStringLiteral("chkAgain"));
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("prgDeposit"));
    m_progress->setVisible(false);
    auto* browse = new QPushButton(QStringLiteral("B&rowse ..."), this);
    browse->setObjectName(QStringLiteral("btnBrowse"));
    m_deposit = new QPushButton(QStringLiteral("&Deposit"), this);
    m_deposit->setObjectName(QStringLiteral("btnDeposit"));
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));

    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(m_file, 1);
    fileRow->addWidget(browse);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Drafts:"), new QLabel(QStringLiteral("%1 of the selection").arg(m_ids.size()), this));
    form->addRow(QStringLiteral("&Bank profile:"), m_profile);
    // A row holding a layout takes no buddy by itself: the label names the field its mnemonic goes to.
    auto* fileLabel = new QLabel(QStringLiteral("&File:"), this);
    fileLabel->setBuddy(m_file);
    form->addRow(fileLabel, fileRow);
    form->addRow(QStringLiteral("Deposit &list (PDF):"), m_list);
    form->addRow(QString(), m_again);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_deposit);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_progress);
    layout->addLayout(buttons);

    try {
        for (const DepositProfile& p : depositprofiles::list(m_context.db))
            m_profile->addItem(p.name);
    } catch (const std::exception& e) {
        m_context.prompter.message(errorText(e), kDepositTitle, Icon::Critical, Buttons::Ok);
    }
    connect(browse, &QPushButton::clicked, this, &DepositDialog::browse);
    connect(m_deposit, &QPushButton::clicked, this, [this] {
        if (deposit())
            accept();
    });
    connect(cancel, &QPushButton::clicked, this, &DepositDialog::reject);
}

DepositDialog::~DepositDialog() = default;

void DepositDialog::browse()
{
    FileRequest request;
    request.title = QStringLiteral("Create Deposit File");
    request.filter = QStringLiteral("Image Cash Letter Files (*.icl)|*.icl|All Files (*.*)|*.*");
    if (const std::optional<QString> chosen = m_context.prompter.saveFile(request))
        m_file->setText(*chosen);
}

std::optional<DepositOutcome> DepositDialog::deposit()
{
    if (m_running)
        return std::nullopt;
    if (m_profile->currentText().isEmpty()) {
        m_context.prompter.message(QStringLiteral("There is no deposit profile: add your bank's under File, Options, "
                                                  "Deposit Profiles first."),
                                   kDepositTitle, Icon::Critical, Buttons::Ok);
        return std::nullopt;
    }
    if (m_file->text().trimmed().isEmpty())
        browse();
    const QString path = m_file->text().trimmed();
    if (path.isEmpty())
        return std::nullopt;
    if (QFileInfo::exists(path) &&
        m_context.prompter.message(path + QStringLiteral(" already exists.  Overwrite?"), kDepositTitle, Icon::Question,
                                   Buttons::YesNoDefaultNo) != Answer::Yes)
        return std::nullopt;
    if (m_jobs->isRunning()) {
        m_context.prompter.inform(m_jobs->busyText());
        return std::nullopt;
    }
    // Nothing is written before the operator has seen what goes.
    try {
        const DepositPreview preview = previewDeposit(m_context.db, m_ids);
        if (m_context.prompter.message(preview.text(m_profile->currentText()) +
                                           QStringLiteral("\nWrite the deposit file?"),
                                       kDepositTitle, Icon::Question, Buttons::YesNo) != Answer::Yes)
            return std::nullopt;
    } catch (const std::exception& e) {
        m_context.prompter.message(errorText(e), kDepositTitle, Icon::Critical, Buttons::Ok);
        return std::nullopt;
    }
    const DepositRequest request{m_ids, m_profile->currentText(), path, m_again->isChecked()};
    const QString listPath = m_list->text().trimmed();
    const QString listTemplate = reportFolder(m_settings.checkReportPath) + QStringLiteral("deposit.rpt");
    auto outcome = std::make_shared<DepositOutcome>();
    m_running = true;
    m_deposit->setEnabled(false);
    m_progress->setVisible(true);
    m_progress->setValue(0);
    const auto progress = connect(m_jobs, &JobRunner::progressed, this, [this](qint64 done, qint64 total) {
        m_progress->setMaximum(static_cast<int>(total));
        m_progress->setValue(static_cast<int>(done));
    });
    m_jobs->start(kDepositTitle, [request, outcome, listPath, listTemplate, settings = m_settings,
                                  account = &m_context.account](JobContext& job) {
        WorkContext context{job.db(), *account, job.prompter()};
        DepositJob deposit(context, settings);
        deposit.onProgress([&job](int done, int total) { job.progress(done, total); });
        deposit.onCancelled([&job] { return job.cancelled(); });
        QList<DepositedItem> items;
        deposit.onItem([&items](const DepositedItem& item) { items << item; });
        *outcome = deposit.run(request);
        if (outcome->end == DepositEnd::Deposited && !listPath.isEmpty()) {
            const std::optional<DepositProfile> profile = depositprofiles::find(job.db(), request.profile);
            printDepositList(listTemplate,
                             {QFileInfo(request.path).absoluteFilePath(), outcome->cashLetterId,
                              profile ? profile->destinationName : QString(), profile ? profile->account : QString(),
                              outcome->businessDate},
                             items, listPath);
        }
    });
    m_jobs->waitForFinished();
    disconnect(progress);
    m_running = false;
    m_deposit->setEnabled(true);
    m_progress->setVisible(false);
    if (outcome->end != DepositEnd::Deposited)
        return std::nullopt;
    m_context.prompter.message(
        QStringLiteral("%1 deposited to %2 (cash letter %3, total %4).")
            .arg(outcome->totals.items == 1 ? QStringLiteral("1 draft")
                                            : QStringLiteral("%1 drafts").arg(outcome->totals.items))
            .arg(path, outcome->cashLetterId, Money::fromTenThousandths(outcome->totals.cents * 100).currency()),
        kDepositTitle, Icon::Information, Buttons::Ok);
    return *outcome;
}

void DepositDialog::reject()
{
    if (m_running) {
        m_jobs->cancel();
        return;
    }
    QDialog::reject();
}

} // namespace vellora
