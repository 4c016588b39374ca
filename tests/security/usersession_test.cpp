#include "data/schema.h"
#include "security/usersession.h"

#include <gtest/gtest.h>

using namespace vellora;

namespace {

TEST(UserSession, RightsFollowTheColumnsOfUsersInOrder)
{
    const QStringList& columns = Schema::permissionFlags();
    ASSERT_EQ(columns.size(), kPermissionCount);
    for (int i = 0; i < kPermissionCount; ++i) {
        const auto p = static_cast<Permission>(i);
        EXPECT_EQ(permissionName(p), columns[i]);
        EXPECT_EQ(permissionByName(columns[i].toLower()), p);
    }
    EXPECT_FALSE(permissionByName(QStringLiteral("LoggedIn")).has_value());
}

TEST(UserSession, HasAnswersByRightAndByColumnName)
{
    UserSession s;
    EXPECT_FALSE(s.isSignedIn());
    UserSession::Rights rights;
    rights.set(static_cast<size_t>(Permission::PrintCheck));
    s.set(QStringLiteral("4"), QStringLiteral("clerk"), rights);
    EXPECT_TRUE(s.isSignedIn());
    EXPECT_TRUE(s.has(Permission::PrintCheck));
    EXPECT_TRUE(s.has(QStringLiteral("printcheck")));
    EXPECT_FALSE(s.has(Permission::PrintInvoice));
    EXPECT_FALSE(s.has(QStringLiteral("NoSuchRight")));
    s.clear();
    EXPECT_FALSE(s.isSignedIn());
    EXPECT_TRUE(s.userName().isEmpty());
    EXPECT_FALSE(s.has(Permission::PrintCheck));
}

} // namespace
