#pragma once

#include <chrono>
#include <functional>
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

    // Where the connection opens when it is closed at a sign-in: a file that would not open at start-up
    // is tried again, and its own error (not found, not a database) is what the operator reads.
    void setDatabaseLocation(const QString& connectionString) { m_location = connectionString; }

    // The buttons' handlers.
    void signIn();
    void exitProgram();
    void clearSessions();

    // How the window lets time pass before a sign-in that must wait (after many failed ones): `then` runs
    // once the time given has passed, while the window goes on answering. A timer by default.
    using Waiter = std::function<void(std::chrono::milliseconds wait, std::function<void()> then)>;
    void setWaiter(Waiter waiter) { m_waiter = std::move(waiter); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::frmLogin> m_ui;
    Connection& m_db;
    UserSession& m_account;
    QString m_location;
    Waiter m_waiter;
    bool m_waiting = false;

    // Opens the database when it is not open yet: a server as the login typed. False when the server
    // refuses that login and the address names none of its own to fall back on.
    bool openIfClosed();
    void signInNow();
    void endWait();
};

} // namespace vellora
