#pragma once

#include "security/usersession.h"

#include <functional>
#include <optional>
#include <QString>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vellora {

// Every command an operator can give, from a menu entry, a button or the command line.
enum class CommandId {
    FileImport,
    FileUndoImport,
    FileExport,
    FileDeposit,
    FileOptions,
    FileUsers,
    FileLogs,
    FileSignOut, // the account signs out and the sign-in shows again, the program going on
    FileExit,
    ExitAsking, // the window's Exit button asks first
    PrintBlank,
    PrintCheck,
    PrintInvoice,
    PrintRegister,
    PrintTestPage,
    PrintCalibrate,
    CheckNew,
    CheckDuplicate,
    CheckReissue,
    CheckSave,
    CheckDelete,
    MoveFirst,
    MovePrevious,
    MoveNext,
    MoveLast,
    ViewTable,
    ViewRecord,
    Search,
    AllRecords,
    Help,
    About,
    ClearSessions,
};

// One row of the rights table: where the command is offered and the right it needs.
struct CommandRight {
    CommandId id;
    const char* menuEntry;   // objectName of the menu action, or nullptr
    const char* button;      // objectName of the main window's button, or nullptr
    const char* commandLine; // the `vellora` command, or nullptr
    std::optional<Permission> right;
    bool built; // false while the command's window or service is still to come: it is shown disabled
    // Writes to the file or runs a long job of its own: a window refuses it while a long job runs.
    bool waitsForJob = false;
};

// The one table that menus, buttons and the command line read.
std::span<const CommandRight> commandRights();
const CommandRight& commandRight(CommandId id);
// The command behind a menu entry's or a button's objectName.
std::optional<CommandId> commandByControl(const QString& objectName);

// What a window does for each command it offers, registered by the window beside the rights table's row.
class CommandHandlers {
public:
    using Handler = std::function<void()>;
    // A second handler for the same command replaces the first.
    void add(CommandId id, Handler handler);
    // Nothing for a command the window does not offer.
    const Handler* find(CommandId id) const;

private:
    std::vector<std::pair<CommandId, Handler>> m_handlers;
};

// Whether the signed-in account may give the command now (built, and its right granted if it has one).
bool isCommandAvailable(const UserSession& session, CommandId id);
// A command refused because the account lacks its right; the text names the account and the right.
class RightRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The one refusal text: "Not allowed: the account "clerk" does not have the right CheckNew."
QString rightRefusal(const UserSession& session, Permission right);

// Throws RightRefused unless the account has the command's right. Menus are greyed by the same table,
// but a greyed menu is not a lock: every routine that does the work checks again.
void requireCommandRight(const UserSession& session, CommandId id);

} // namespace vellora
