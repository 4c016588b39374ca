#include "register/ui/reissuedialog.h"

#include "common/prompter.h"
#include "register/reissue.h"
#include "ui_frmreissue.h"

namespace vellora {

ReIssueDialog::ReIssueDialog(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::frmReIssue>())
{
    m_ui->setupUi(this);
    connect(m_ui->OKButton, &QPushButton::clicked, this, &ReIssueDialog::acceptDays);
    connect(m_ui->CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

ReIssueDialog::~ReIssueDialog() = default;

void ReIssueDialog::acceptDays()
{
    const std::optional<int> start = Reissue::dayFromText(m_ui->txtStart->text());
    if (!start) {
        prompter().inform(Reissue::invalidStartDay(), QStringLiteral("Error"));
        return;
    }
    const std::optional<int> end = Reissue::dayFromText(m_ui->txtEnd->text());
    if (!end) {
        prompter().inform(Reissue::invalidEndDay(), QStringLiteral("Error"));
        return;
    }
    m_days = std::make_pair(*start, *end);
    accept();
}

} // namespace vellora
