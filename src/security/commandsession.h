#pragma once

#include <QString>
#include <stdexcept>

namespace vellora {

// A command refused at its sign-in; the text says why in one line.
class SignInRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The sign-in of one headless command. While it lives the account holds its LoggedIn lock, as the
// desktop program's session does; it signs out when it goes out of scope (or at release()).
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
    friend CommandSession signInForCommand(const QString&, const QString&, const QString&);
    explicit CommandSession(bool active) : m_active(active) {}

    bool m_active = false;
};

// Signs in with the desktop program's own routine (same messages, LOGIN entry, lock), then checks the
// right the command needs (a Users column name such as "FileExport"; empty for none). Throws
// SignInRefused naming the reason; a missing right releases the lock again before it throws.
CommandSession signInForCommand(const QString& user, const QString& password, const QString& requiredFlag);

} // namespace vellora
