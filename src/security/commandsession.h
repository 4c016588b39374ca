#pragma once

#include <QString>
#include <stdexcept>

namespace vellora {

class Connection;
class Prompter;
class UserSession;

// A command refused at its sign-in; the text says why in one line.
class SignInRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The sign-in of one headless command, on the command's connection and into its session. While it lives
// the account holds its LoggedIn lock, as the desktop program's session does; it signs out when it goes
// out of scope (or at release()), and says through the prompter when the lock could not be released.
class CommandSession {
public:
    CommandSession() = default;
    ~CommandSession();
    CommandSession(CommandSession&& other) noexcept;
    CommandSession& operator=(CommandSession&& other) noexcept;
    CommandSession(const CommandSession&) = delete;
    CommandSession& operator=(const CommandSession&) = delete;

    bool isActive() const { return m_active; }
    // Signs out now: releases the lock and empties the session.
    void release();

private:
    friend CommandSession signInForCommand(Connection&, UserSession&, Prompter&, const QString&, const QString&,
                                           const QString&);
    CommandSession(Connection& db, UserSession& session, Prompter& prompter)
        : m_db(&db), m_session(&session), m_prompter(&prompter), m_active(true)
    {
    }

    Connection* m_db = nullptr;
    UserSession* m_session = nullptr;
    Prompter* m_prompter = nullptr;
    bool m_active = false;
};

// Signs in with the desktop program's own routine (same messages, LOGIN entry, lock), then checks the
// right the command needs (a Users column name such as "FileExport"; empty for none). Throws
// SignInRefused naming the reason; a missing right releases the lock again before it throws.
CommandSession signInForCommand(Connection& db, UserSession& session, Prompter& prompter, const QString& user,
                                const QString& password, const QString& requiredFlag);

} // namespace vellora
