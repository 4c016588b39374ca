#include "register/editorbindings.h"

namespace vellora {

namespace {

using P = Permission;
using F = DisplayFormat;
using L = LeaveCheck;
constexpr std::nullopt_t none = std::nullopt;

// The account number stamps the draft too: a changed account is the first thing an audit asks about.
// clang-format off
const FieldBinding kBindings[] = {
    {"txtCompany",      "CompanyName",      F::General,   true,  P::CustCompany,         true,  L::Company},
    {"txtContact",      "ContactName",      F::General,   true,  P::CustContact,         true,  L::None},
    {"txtAddr1",        "Address",          F::General,   true,  P::CustAdd,             true,  L::None},
    {"txtAddr2",        "Address2",         F::General,   true,  P::CustAdd2,            true,  L::None},
    {"txtCity",         "City",             F::General,   true,  P::CustCity,            true,  L::None},
    {"txtST",           "State",            F::General,   true,  P::CustState,           true,  L::State},
    {"txtZip",          "PostalCode",       F::General,   true,  P::CustZip,             true,  L::None},
    {"txtPhone",        "Phone",            F::General,   true,  P::CustPhone,           true,  L::None},
    {"txtEmail",        "EMail",            F::General,   true,  P::CustEmail,           true,  L::None},
    {"txtDate",         "Date",             F::DateMDDYY, true,  P::DraftDate,           true,  L::Date},
    {"txtChkNo",        "CheckNumber",      F::General,   true,  P::DraftCheckNum,       true,  L::CheckNumber},
    {"txtAmount",       "Amount",           F::Money,     true,  P::DraftAmt,            true,  L::Amount},
    {"txtPayee",        "Payee",            F::General,   true,  P::DraftPayee,          true,  L::None},
    {"txtMemo",         "Memo",             F::General,   true,  P::DraftMemo,           true,  L::None},
    {"cmbPrintOnCheck", "PrintOnCheck",     F::General,   false, P::DraftPrintOnCheck,   false, L::None},
    {"txtDelStat",      "DeliveryStatus",   F::General,   false, P::DraftDeliveryStatus, false, L::None},
    {"txtDeliveryDate", "DeliveryDate",     F::DateMDYY,  true,  P::DraftDeliveryDate,   false, L::DeliveryDate},
    {"txtRTN",          "RoutingNumber",    F::General,   true,  P::TransactRouting,     true,  L::Routing},
    {"txtAct",          "AccountNumber",    F::General,   true,  P::TransactAcctNum,     true,  L::MicrText},
    {"txtCustom",       "CustomRouting",    F::General,   true,  P::TransactCustomCheck, true,  L::CustomLine},
    {"txtCCNum",        "CreditCardNumber", F::General,   true,  P::TransactCCNum,       true,  L::None},
    {"txtExpDate",      "ExpirationDate",   F::DateMDYY,  true,  P::TransactCCExpDate,   false, L::None},
    {"Combo1",          "SigReq",           F::General,   false, P::TransactSignature,   false, L::None},
    {"txtBankName",     "BankName",         F::General,   true,  P::BankName,            true,  L::None},
    {"txtBankCity",     "BankCity",         F::General,   true,  P::BankCity,            true,  L::None},
    {"txtBankState",    "BankState",        F::General,   true,  P::BankState,           true,  L::None},
    {"txtBankCode",     "FractionCode",     F::General,   true,  P::BankFraction,        false, L::None},
    {"txtU1",           "User1",            F::General,   true,  none,                   false, L::None},
    {"txtU2",           "User2",            F::General,   true,  none,                   false, L::None},
    {"txtNotes",        "Notes",            F::General,   true,  none,                   true,  L::None},
    {"txtReIssue",      "ReIssue",          F::General,   false, none,                   false, L::ReissueCount},
    {"txtReIssueDay",   "ReIssueDay",       F::General,   true,  none,                   false, L::ReissueDay},
    {"txtCheckID",      "CheckID",          F::General,   false, none,                   false, L::None},
    {"txtFormat",       "Format",           F::General,   false, none,                   false, L::None},
    {"txtPOC",          "PrintOnCheck",     F::General,   false, none,                   false, L::None},
    {"txtModifiedBy",   "ModifiedBy",       F::General,   false, none,                   false, L::None},
    {"txtDateModified", "DateModified",     F::General,   false, none,                   false, L::None},
};
// clang-format on

} // namespace

std::span<const FieldBinding> editorBindings()
{
    return kBindings;
}

} // namespace vellora
