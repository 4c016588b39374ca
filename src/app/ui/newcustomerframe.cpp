#include "app/ui/newcustomerframe.h"

#include "register/fieldchecks.h"
#include "ui_frnewrec.h"

namespace vellora {

NewCustomerFrame::NewCustomerFrame(QWidget* parent) : QGroupBox(parent), m_ui(std::make_unique<Ui::frNewRec>())
{
    m_ui->setupUi(this);
    connect(m_ui->txtNewState, &QLineEdit::editingFinished, this,
            [this] { m_ui->txtNewState->setText(FieldChecks::newCustomerState(m_ui->txtNewState->text())); });
    connect(m_ui->cmdCreatNew, &QPushButton::clicked, this, &NewCustomerFrame::createRequested);
    connect(m_ui->cmdCancelNew, &QPushButton::clicked, this, &NewCustomerFrame::cancelRequested);
}

NewCustomerFrame::~NewCustomerFrame() = default;

void NewCustomerFrame::clear()
{
    for (QLineEdit* field : findChildren<QLineEdit*>())
        field->clear();
    // The operator types the customer at once.
    m_ui->txtNewCompany->setFocus(Qt::OtherFocusReason);
}

NewCustomer NewCustomerFrame::customer() const
{
    return {m_ui->txtNewCompany->text(), m_ui->txtNewContact->text(), m_ui->txtNewAddr1->text(),
            m_ui->txtNewAddr2->text(),   m_ui->txtNewCity->text(),    m_ui->txtNewState->text(),
            m_ui->txtNewZip->text(),     m_ui->txtNewPhone->text(),   m_ui->txtNewEmail->text()};
}

} // namespace vellora
