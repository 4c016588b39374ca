#pragma once

#include "security/usersession.h"

#include <initializer_list>

namespace vellora::test {

// Signs the process in (without touching the database) as an account holding every right, or only the
// given ones, for tests of routines that check the signed-in account's rights. Signs out when it ends.
// Declare it after the TestEnv, which resets the process's state when it is made.
class SignedIn {
public:
    SignedIn()
    {
        UserSession::Rights all;
        all.set();
        userSession().set(QStringLiteral("1"), QStringLiteral("admin"), all);
    }
    SignedIn(const QString& userId, const QString& userName, std::initializer_list<Permission> granted)
    {
        UserSession::Rights rights;
        for (Permission p : granted)
            rights.set(static_cast<size_t>(p));
        userSession().set(userId, userName, rights);
    }
    ~SignedIn() { userSession().clear(); }
    SignedIn(const SignedIn&) = delete;
    SignedIn& operator=(const SignedIn&) = delete;
};

} // namespace vellora::test
