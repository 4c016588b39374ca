#include "security/commandrights.h"

#include <stdexcept>

namespace vellora {

namespace {

using P = Permission;

// clang-format off
const CommandRight kRights[] = {
    {CommandId::FileImport,     "mnuImport",         nullptr,          "import",         P::FileImport,     true,  true },
    {CommandId::FileUndoImport, "mnuUndoImport",     nullptr,          "import",         P::FileImport,     true,  true },
    {CommandId::FileExport,     "mnuExport",         nullptr,          "export",         P::FileExport,     true,  true },
    // A deposit sends drafts to the bank as the print job does on paper, so it takes the drafts' print right.
    {CommandId::FileDeposit,    "mnuDeposit",        nullptr,          "deposit",        P::PrintCheck,     true,  true },
    {CommandId::FileOptions,    "mnuOptions",        nullptr,          nullptr,          P::FileOptions,    true,  true },
    {CommandId::FileUsers,      "mnuUsers",          nullptr,          nullptr,          P::FileUsers,      true,  true },
    {CommandId::FileLogs,       "mnuLogs",           nullptr,          nullptr,          P::FileLogs,       true,  false},
    {CommandId::FileSignOut,    "mnuSignOut",        nullptr,          nullptr,          std::nullopt,      true,  true },
    {CommandId::FileExit,       "mnuFileExit",       nullptr,          nullptr,          std::nullopt,      true,  false},
    {CommandId::ExitAsking,     nullptr,             "Command2",       nullptr,          std::nullopt,      true,  false},
    {CommandId::PrintBlank,     "mnuBlankCheck",     nullptr,          "print",          P::PrintBlank,     true,  true },
    {CommandId::PrintCheck,     "mnuCheck",          "cmdPrint",       "print",          P::PrintCheck,     true,  true },
    {CommandId::PrintInvoice,   "mnuInvoice",        "cmdInvoice",     "print",          P::PrintInvoice,   true,  true },
    {CommandId::PrintRegister,  "mnuRegister",       nullptr,          "print",          P::PrintRegister,  true,  true },
    // The test page and the calibration spend stock like a blank check, so they take its right.
    {CommandId::PrintTestPage,  "mnuMicrTestPage",   nullptr,          "print",          P::PrintBlank,     true,  true },
    {CommandId::PrintCalibrate, "mnuCalibrate",      nullptr,          nullptr,          P::PrintBlank,     true,  false},
    {CommandId::CheckNew,       "mnuCheckNew",       "cmdNewRec",      nullptr,          P::CheckNew,       true,  true },
    {CommandId::CheckDuplicate, "mnuCheckDuplicate", "cmdDuplicate",   nullptr,          P::CheckDuplicate, true,  true },
    {CommandId::CheckReissue,   "mnuReIssue",        nullptr,          "reissue",        P::CheckReissue,   true,  true },
    {CommandId::CheckSave,      "mnuCheckSave",      "Command3",       nullptr,          P::CheckSave,      true,  true },
    {CommandId::CheckDelete,    "mnuCheckDelete",    "cmdDelete",      nullptr,          P::CheckDelete,    true,  true },
    {CommandId::MoveFirst,      "mnuCheckFirst",     "TData1First",    nullptr,          std::nullopt,      true,  false},
    {CommandId::MovePrevious,   "mnuCheckPrevious",  "TData1Previous", nullptr,          std::nullopt,      true,  false},
    {CommandId::MoveNext,       "mnuCheckNext",      "TData1Next",     nullptr,          std::nullopt,      true,  false},
    {CommandId::MoveLast,       "mnuCheckLast",      "TData1Last",     nullptr,          std::nullopt,      true,  false},
    {CommandId::ViewTable,      "mnuTable",          "cmdGrid",        nullptr,          std::nullopt,      true,  false},
    {CommandId::ViewRecord,     "mnuSingle",         "cmdRecView",     nullptr,          std::nullopt,      true,  false},
    {CommandId::Search,         "mnuSearch",         "cmdBinoc",       nullptr,          std::nullopt,      true,  false},
    {CommandId::AllRecords,     nullptr,             "cmdAllRecs",     nullptr,          std::nullopt,      true,  false},
    {CommandId::Help,           "mnuVLHelp",         "cmdHelp",        nullptr,          std::nullopt,      true,  false},
    {CommandId::About,          "mnuAbout",          nullptr,          nullptr,          std::nullopt,      true,  false},
    {CommandId::ClearSessions,  nullptr,             nullptr,          "sessions clear", std::nullopt,      true,  false},
};
// clang-format on

} // namespace

std::span<const CommandRight> commandRights()
{
    return kRights;
}

const CommandRight& commandRight(CommandId id)
{
    for (const CommandRight& r : kRights)
        if (r.id == id)
            return r;
    throw std::logic_error("command without a row in the rights table");
}

std::optional<CommandId> commandByControl(const QString& objectName)
{
    for (const CommandRight& r : kRights) {
        if ((r.menuEntry != nullptr && objectName == QLatin1String(r.menuEntry)) ||
            (r.button != nullptr && objectName == QLatin1String(r.button)))
            return r.id;
    }
    return std::nullopt;
}

void CommandHandlers::add(CommandId id, Handler handler)
{
    for (auto& [known, existing] : m_handlers)
        if (known == id) {
            existing = std::move(handler);
            return;
        }
    m_handlers.emplace_back(id, std::move(handler));
}

const CommandHandlers::Handler* CommandHandlers::find(CommandId id) const
{
    for (const auto& [known, handler] : m_handlers)
        if (known == id)
            return &handler;
    return nullptr;
}

bool isCommandAvailable(const UserSession& session, CommandId id)
{
    const CommandRight& r = commandRight(id);
    return r.built && (!r.right || session.has(*r.right));
}

QString rightRefusal(const UserSession& session, Permission right)
{
    if (!session.isSignedIn())
        return QStringLiteral("Not allowed: nobody is signed in, and this needs the right %1.")
            .arg(permissionName(right));
    return QStringLiteral("Not allowed: the account \"%1\" does not have the right %2.")
        .arg(session.userName(), permissionName(right));
}

void requireCommandRight(const UserSession& session, CommandId id)
{
    const CommandRight& r = commandRight(id);
    // Nobody signed in holds no right, whatever the rights field says.
    if (r.right && (!session.isSignedIn() || !session.has(*r.right)))
        throw RightRefused(rightRefusal(session, *r.right).toStdString());
}

} // namespace vellora
