#include "security/usersession.h"

#include "data/schema.h"

namespace vellora {

namespace {

static_assert(static_cast<int>(Permission::BankState) + 1 == kPermissionCount);

// The names are the Users columns, in the same order as the enumeration.
const QStringList& names()
{
    Q_ASSERT(Schema::permissionFlags().size() == kPermissionCount);
    return Schema::permissionFlags();
}

} // namespace

QString permissionName(Permission permission)
{
    return names().at(static_cast<qsizetype>(permission));
}

std::optional<Permission> permissionByName(const QString& name)
{
    for (qsizetype i = 0; i < names().size(); ++i) {
        if (name.compare(names()[i], Qt::CaseInsensitive) == 0)
            return static_cast<Permission>(i);
    }
    return std::nullopt;
}

bool UserSession::has(const QString& flag) const
{
    const auto permission = permissionByName(flag);
    return permission && has(*permission);
}

void UserSession::set(const QString& userId, const QString& userName, const Rights& rights)
{
    m_userId = userId;
    m_userName = userName;
    m_rights = rights;
}

void UserSession::clear()
{
    m_userId.clear();
    m_userName.clear();
    m_rights.reset();
}

bool UserLogMemory::repeats(const QString& time, const QString& checkId, const QString& action) const
{
    const std::lock_guard lock(m_mutex);
    return time == m_time && checkId == m_checkId && action == m_action;
}

void UserLogMemory::remember(const QString& time, const QString& checkId, const QString& action)
{
    const std::lock_guard lock(m_mutex);
    m_time = time;
    m_checkId = checkId;
    m_action = action;
}

void UserLogMemory::forget()
{
    remember({}, {}, {});
}

} // namespace vellora
