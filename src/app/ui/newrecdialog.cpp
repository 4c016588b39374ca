#include "app/ui/newrecdialog.h"

#include "app/startuproutine.h"
#include "ui_frmnewrecdialog.h"

namespace vellora {

NewRecDialog::NewRecDialog(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::frmNewRecDialog>())
{
    m_ui->setupUi(this);
    m_ui->lblMessage->setText(QString::fromLatin1(StartupRoutine::databaseInitializedText()));
}

NewRecDialog::~NewRecDialog() = default;

} // namespace vellora
