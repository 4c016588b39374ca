#pragma once

#include <bitset>
#include <optional>
#include <QString>

namespace vellora {

// The 41 rights of an account, in the column order of Users. Each is named like its column.
enum class Permission {
    FileImport,
    FileExport,
    FileOptions,
    FileUsers,
    FileLogs,
    PrintBlank,
    PrintCheck,
    PrintInvoice,
    PrintRegister,
    CheckNew,
    CheckDuplicate,
    CheckReissue,
    CheckSave,
    CheckDelete,
    CustCompany,
    CustContact,
    CustAdd,
    CustAdd2,
    CustCity,
    CustState,
    CustZip,
    CustPhone,
    CustEmail,
    DraftDate,
    DraftCheckNum,
    DraftAmt,
    DraftPayee,
    DraftMemo,
    DraftDeliveryStatus,
    DraftDeliveryDate,
    DraftPrintOnCheck,
    TransactRouting,
    TransactAcctNum,
    TransactCustomCheck,
    TransactCCNum,
    TransactCCExpDate,
    TransactSignature,
    BankFraction,
    BankName,
    BankCity,
    BankState,
};

inline constexpr int kPermissionCount = 41;

// The column name of a right.
QString permissionName(Permission permission);
// The right of a column name (without regard to case); nothing for another name.
std::optional<Permission> permissionByName(const QString& name);

// Who is signed in to this process, and with which rights. Filled by the sign-in and kept until the
// main window closes; the rights are those read at sign-in, so changes to the account wait for the next one.
class UserSession {
public:
    using Rights = std::bitset<kPermissionCount>;

    // The decimal UserID; empty while nobody is signed in. EnteredBy, ModifiedBy and the activity log take it.
    const QString& userId() const { return m_userId; }
    const QString& userName() const { return m_userName; }
    bool isSignedIn() const { return !m_userId.isEmpty(); }

    bool has(Permission permission) const { return m_rights.test(static_cast<size_t>(permission)); }
    // By column name, without regard to case; a name that is no right is never granted.
    bool has(const QString& flag) const;
    const Rights& rights() const { return m_rights; }

    void set(const QString& userId, const QString& userName, const Rights& rights);
    void clear();

private:
    QString m_userId;
    QString m_userName;
    Rights m_rights;
};

// The one session of the process.
UserSession& userSession();

} // namespace vellora
