#pragma once

#include <memory>
#include <QDialog>

namespace Ui {
class NewPasswordDialog;
}

namespace vellora {

// Asks an account that has no password yet for one, twice; OK is refused until both entries agree.
class NewPasswordDialog final : public QDialog {
    Q_OBJECT

public:
    explicit NewPasswordDialog(const QString& userName, QWidget* parent = nullptr);
    ~NewPasswordDialog() override;

    QString newPassword() const;
    QString confirmation() const;

    // OK's handler: checks the two entries and closes only when they will do.
    void confirm();

private:
    std::unique_ptr<Ui::NewPasswordDialog> m_ui;
};

} // namespace vellora
