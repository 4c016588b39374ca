#pragma once

#include "security/usersession.h"

#include <initializer_list>

namespace vellora::test {

// Signs a session in (without touching the database) as an account holding every right, or only the
// given ones, for tests of routines that check the signed-in account's rights. Signs out when it ends.
class SignedIn {
public:
    explicit SignedIn(UserSession& session) : m_session(session)
    {
        UserSession::Rights all;
        all.set();
        m_session.set(QStringLiteral("1"), QStringLiteral("admin"), all);
    }
    SignedIn(UserSession& session, const QString& userId, const QString& userName,
             std::initializer_list<Permission> granted)
        : m_session(session)
    {
        UserSession::Rights rights;
        for (Permission p : granted)
            rights.set(static_cast<size_t>(p));
        m_session.set(userId, userName, rights);
    }
    ~SignedIn() { m_session.clear(); }
    SignedIn(const SignedIn&) = delete;
    SignedIn& operator=(const SignedIn&) = delete;

private:
    UserSession& m_session;
};

} // namespace vellora::test
