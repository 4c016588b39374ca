#pragma once

#include "transfer/toolongquestion.h"

#include <memory>
#include <QDialog>

namespace Ui {
class frmImportPrompt;
}

namespace vellora {

// frmImportPrompt: the too-long question. It is hidden, not closed, after each answer, so the option
// chosen last is still selected at the next question.
class ImportPromptDialog final : public QDialog, public TooLongQuestion {
    Q_OBJECT
public:
    explicit ImportPromptDialog(QWidget* parent = nullptr);
    ~ImportPromptDialog() override;

    PromptResult ask(const QString& column, qint64 row) override;

    const QString& columnName() const { return m_column; }
    qint64 rowNumber() const { return m_row; }
    PromptResult result() const { return m_result; }

private:
    void choose();

    std::unique_ptr<Ui::frmImportPrompt> m_ui;
    QString m_column;
    qint64 m_row = 0;
    PromptResult m_result = PromptResult::NoChoice;
};

} // namespace vellora
