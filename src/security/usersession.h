#pragma once

#include <bitset>
#include <mutex>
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

// What the activity log remembers of the last entry it wrote for one account, so that a repeat within
// the same second is left out. It lives with the account it logs for, not with the process: two accounts
// (or two databases) in one process each keep their own. Written from any thread that logs for the account.
class UserLogMemory {
public:
    UserLogMemory() = default;
    // A copy of an account starts with nothing remembered.
    UserLogMemory(const UserLogMemory&) {}
    UserLogMemory& operator=(const UserLogMemory&) { return *this; }

    // Whether an entry of that action and check ID was the last one written, in that second.
    bool repeats(const QString& time, const QString& checkId, const QString& action) const;
    void remember(const QString& time, const QString& checkId, const QString& action);
    void forget();

private:
    mutable std::mutex m_mutex;
    QString m_time;
    QString m_checkId;
    QString m_action;
};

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

    // The activity log's memory of the last entry written for this account; kept across sign-ins.
    UserLogMemory& logMemory() const { return m_logMemory; }

private:
    mutable UserLogMemory m_logMemory;
    QString m_userId;
    QString m_userName;
    Rights m_rights;
};

} // namespace vellora
