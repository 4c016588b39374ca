#pragma once

#include <memory>
#include <optional>
#include <QDialog>
#include <utility>

namespace Ui {
class frmReIssue;
}

namespace vellora {

// frmReIssue: asks for the range of days of the month whose recurring drafts are reissued. OK checks
// both days and stays open on a bad one; Cancel gives no range.
class ReIssueDialog final : public QDialog {
    Q_OBJECT
public:
    explicit ReIssueDialog(QWidget* parent = nullptr);
    ~ReIssueDialog() override;

    // The start and end day once OK accepted them.
    std::optional<std::pair<int, int>> days() const { return m_days; }

private:
    void acceptDays();

    std::unique_ptr<Ui::frmReIssue> m_ui;
    std::optional<std::pair<int, int>> m_days;
};

} // namespace vellora
