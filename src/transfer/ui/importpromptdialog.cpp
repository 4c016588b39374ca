/*
 * Asks the too-long question as a modal dialog. ask stores the column and row, blocks in exec
 * until OK, and returns the option chosen.
 */
#include "transfer/ui/importpromptdialog.h"

#include "ui_frmimportprompt.h"

namespace vellora {

ImportPromptDialog::ImportPromptDialog(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::frmImportPrompt>())
{
    m_ui->setupUi(this);
    connect(m_ui->btnOk, &QPushButton::clicked, this, &ImportPromptDialog::choose);
}

ImportPromptDialog::~ImportPromptDialog() = default;

PromptResult ImportPromptDialog::ask(const QString& column, qint64 row)
{
    m_column = column;
    m_row = row;
    // The result is reset on each call, so a dialog closed without OK, or with no option checked,
    // answers NoChoice.
    m_result = PromptResult::NoChoice;
    m_ui->lblMsg->setText(TooLongQuestion::text(column, row));
    exec();
    return m_result;
}

void ImportPromptDialog::choose()
{
    if (m_ui->optSkipRecord->isChecked())
        m_result = PromptResult::SkipRecord;
    else if (m_ui->optSkipField->isChecked())
        m_result = PromptResult::SkipField;
    else if (m_ui->optCancel->isChecked())
        m_result = PromptResult::Cancel;
    // The dialog is hidden rather than closed, and exec ends with Accepted.
    hide();
    setResult(QDialog::Accepted);
    done(QDialog::Accepted);
}

} // namespace vellora
