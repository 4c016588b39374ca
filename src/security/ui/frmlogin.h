#pragma once

#include <memory>
#include <QDialog>

namespace Ui {
class frmLogin;
}

namespace vellora {

// The sign-in dialog shown by start-up: admits one user, or ends with nobody signed in (Exit).
// Accepted means userSession() holds the signed-in user.
class frmLogin final : public QDialog {
    Q_OBJECT

public:
    explicit frmLogin(QWidget* parent = nullptr);
    ~frmLogin() override;

    // The buttons' handlers.
    void signIn();
    void exitProgram();
    void clearSessions();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::frmLogin> m_ui;
};

} // namespace vellora
