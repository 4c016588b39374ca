#include "security/rightcaptions.h"

namespace vellora {

namespace {

using P = Permission;

constexpr const char* kFile = "- File -";
constexpr const char* kPrint = "- Print -";
constexpr const char* kCheck = "- Check -";
constexpr const char* kCustomer = "- Customer Information -";
constexpr const char* kDraft = "- Draft Information -";
constexpr const char* kTransaction = "- Transaction Type -";
constexpr const char* kBank = "- Bank Information -";

// clang-format off
constexpr RightCaption kCaptions[] = {
    {P::FileImport,          kFile,        "Import"},
    {P::FileExport,          kFile,        "Export"},
    {P::FileOptions,         kFile,        "Options"},
    {P::FileUsers,           kFile,        "Users"},
    {P::FileLogs,            kFile,        "Logs"},
    {P::PrintBlank,          kPrint,       "Blank Check"},
    {P::PrintCheck,          kPrint,       "Draft"},
    {P::PrintInvoice,        kPrint,       "Invoice"},
    {P::PrintRegister,       kPrint,       "Register"},
    {P::CheckNew,            kCheck,       "New"},
    {P::CheckDuplicate,      kCheck,       "Duplicate"},
    {P::CheckReissue,        kCheck,       "Reissue Draft"},
    {P::CheckSave,           kCheck,       "Save"},
    {P::CheckDelete,         kCheck,       "Delete"},
    {P::CustCompany,         kCustomer,    "Company"},
    {P::CustContact,         kCustomer,    "Contact name"},
    {P::CustAdd,             kCustomer,    "Address"},
    {P::CustAdd2,            kCustomer,    "Address 2"},
    {P::CustCity,            kCustomer,    "City"},
    {P::CustState,           kCustomer,    "State"},
    {P::CustZip,             kCustomer,    "Zip"},
    {P::CustPhone,           kCustomer,    "Phone"},
    {P::CustEmail,           kCustomer,    "Email"},
    {P::DraftDate,           kDraft,       "Date"},
    {P::DraftCheckNum,       kDraft,       "Draft #"},
    {P::DraftAmt,            kDraft,       "Amount"},
    {P::DraftPayee,          kDraft,       "Payee"},
    {P::DraftMemo,           kDraft,       "Memo"},
    {P::DraftDeliveryStatus, kDraft,       "Delivery Status"},
    {P::DraftDeliveryDate,   kDraft,       "Delivery Date"},
    {P::DraftPrintOnCheck,   kDraft,       "Print On Check"},
    {P::TransactRouting,     kTransaction, "Routing"},
    {P::TransactAcctNum,     kTransaction, "Account"},
    {P::TransactCustomCheck, kTransaction, "Custom Draft"},
    {P::TransactCCNum,       kTransaction, "Credit Card #"},
    {P::TransactCCExpDate,   kTransaction, "Exp Date"},
    {P::TransactSignature,   kTransaction, "Signature"},
    {P::BankFraction,        kBank,        "Fraction Code"},
    {P::BankName,            kBank,        "Name"},
    {P::BankCity,            kBank,        "City"},
    {P::BankState,           kBank,        "State"},
};
// clang-format on

constexpr bool inColumnOrder()
{
    for (int i = 0; i < kPermissionCount; ++i)
        if (static_cast<int>(kCaptions[i].right) != i)
            return false;
    return true;
}

static_assert(std::size(kCaptions) == kPermissionCount);
static_assert(inColumnOrder());

} // namespace

std::span<const RightCaption> rightCaptions()
{
    return kCaptions;
}

QString rightCheckBoxName(Permission right)
{
    return QLatin1String("chk") + permissionName(right);
}

} // namespace vellora
