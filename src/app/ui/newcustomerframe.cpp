#include "app/ui/newcustomerframe.h"

#include "common/prompter.h"
#include "data/schema.h"
#include "register/fieldchecks.h"
#include "ui_frnewrec.h"

namespace vellora {

NewCustomerFrame::NewCustomerFrame(QWidget* parent) : QGroupBox(parent), m_ui(std::make_unique<Ui::frNewRec>())
{
    m_ui->setupUi(this);
    // Each box stops at its column's length, as the draft's own fields do.
    const std::pair<QLineEdit*, const char*> columns[] = {
        {m_ui->txtNewCompany, "CompanyName"}, {m_ui->txtNewContact, "ContactName"}, {m_ui->txtNewAddr1, "Address"},
        {m_ui->txtNewAddr2, "Address2"},      {m_ui->txtNewCity, "City"},           {m_ui->txtNewState, "State"},
        {m_ui->txtNewZip, "PostalCode"},      {m_ui->txtNewPhone, "Phone"},         {m_ui->txtNewEmail, "EMail"}};
    for (const auto& [field, column] : columns)
        if (const int length = Schema::checksTextLength(QString::fromLatin1(column)); length > 0)
            field->setMaxLength(length);
    auto checkState = [this] {
        m_ui->txtNewState->setText(FieldChecks::newCustomerState(prompter(), m_ui->txtNewState->text()));
    };
    connect(m_ui->txtNewState, &QLineEdit::editingFinished, this, checkState);
    connect(m_ui->cmdCreatNew, &QPushButton::clicked, this, &NewCustomerFrame::createRequested);
    connect(m_ui->cmdCancelNew, &QPushButton::clicked, this, &NewCustomerFrame::cancelRequested);
    // Create is the frame's default button: Enter in any of its fields presses it.
    m_ui->cmdCreatNew->setDefault(true);
    // The state is checked first: Enter comes before the field's own leave check.
    for (QLineEdit* field : findChildren<QLineEdit*>())
        connect(field, &QLineEdit::returnPressed, this, [this, checkState] {
            checkState();
            m_ui->cmdCreatNew->click();
        });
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
