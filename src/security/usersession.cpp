#include "security/usersession.h"

#include <array>

namespace vellora {

namespace {

constexpr std::array<const char*, kPermissionCount> kNames = {
    "FileImport",
    "FileExport",
    "FileOptions",
    "FileUsers",
    "FileLogs",
    "PrintBlank",
    "PrintCheck",
    "PrintInvoice",
    "PrintRegister",
    "CheckNew",
    "CheckDuplicate",
    "CheckReissue",
    "CheckSave",
    "CheckDelete",
    "CustCompany",
    "CustContact",
    "CustAdd",
    "CustAdd2",
    "CustCity",
    "CustState",
    "CustZip",
    "CustPhone",
    "CustEmail",
    "DraftDate",
    "DraftCheckNum",
    "DraftAmt",
    "DraftPayee",
    "DraftMemo",
    "DraftDeliveryStatus",
    "DraftDeliveryDate",
    "DraftPrintOnCheck",
    "TransactRouting",
    "TransactAcctNum",
    "TransactCustomCheck",
    "TransactCCNum",
    "TransactCCExpDate",
    "TransactSignature",
    "BankFraction",
    "BankName",
    "BankCity",
    "BankState",
};

static_assert(static_cast<int>(Permission::BankState) + 1 == kPermissionCount);

} // namespace

QString permissionName(Permission permission)
{
    return QString::fromLatin1(kNames[static_cast<size_t>(permission)]);
}

std::optional<Permission> permissionByName(const QString& name)
{
    for (size_t i = 0; i < kNames.size(); ++i) {
        if (name.compare(QLatin1String(kNames[i]), Qt::CaseInsensitive) == 0)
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

UserSession& userSession()
{
    static UserSession session;
    return session;
}

} // namespace vellora
