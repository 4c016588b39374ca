#pragma once

#include <memory>
#include <QDialog>

namespace Ui {
class frmLogin;
}

namespace vellora {

class Connection;
class UserSession;

// The sign-in dialog shown by start-up: admits one user, or ends with nobody signed in (Exit).
// It signs in on the given connection into the given session: accepted means the session holds the
// signed-in user.
class frmLogin final : public QDialog {
    Q_OBJECT

public:
    frmLogin(Connection& db, UserSession& account, QWidget* parent = nullptr);
    ~frmLogin() override;

    // The buttons' handlers.
    void signIn();
    void exitProgram();
    void clearSessions();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::frmLogin> m_ui;
    Connection& m_db;
    UserSession& m_account;
};

} // namespace vellora
