#include "security/ui/newpassworddialog.h"

#include "common/prompter.h"
#include "security/signin.h"
#include "ui_newpassworddialog.h"

#include <QPushButton>

namespace vellora {

NewPasswordDialog::NewPasswordDialog(const QString& userName, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::NewPasswordDialog>())
{
    m_ui->setupUi(this);
    m_ui->lblExplain->setText(
        tr("%1 has no password yet. Choose one now: it is needed at every sign-in from now on.").arg(userName));
    connect(m_ui->cmdOK, &QPushButton::clicked, this, &NewPasswordDialog::confirm);
    connect(m_ui->cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

NewPasswordDialog::~NewPasswordDialog() = default;

QString NewPasswordDialog::newPassword() const
{
    return m_ui->txtNewPassword->text();
}

QString NewPasswordDialog::confirmation() const
{
    return m_ui->txtConfirmPassword->text();
}

void NewPasswordDialog::confirm()
{
    const SignInStatus status = SignIn::checkNewPassword(newPassword(), confirmation());
    if (status == SignInStatus::SignedIn) {
        accept();
        return;
    }
    SignIn::report(prompter(), status);
    if (status == SignInStatus::NewPasswordsDiffer) {
        m_ui->txtNewPassword->clear();
        m_ui->txtConfirmPassword->clear();
    }
    m_ui->txtNewPassword->setFocus();
}

} // namespace vellora
