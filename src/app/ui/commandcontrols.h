#pragma once

#include "security/commandrights.h"

#include <functional>

class QObject;
class QWidget;

namespace vellora {

class UserSession;

// The menu entries and buttons of a window that the command rights table names, found by objectName:
// each is routed to its command and enabled by the signed-in account's rights.
class CommandControls {
public:
    explicit CommandControls(QWidget& window) : m_window(window) {}

    // Every entry and button runs its command (the context ends the connections with it).
    void routeTo(QObject* context, const std::function<void(CommandId)>& run) const;
    // Enabled when the command is built and the account has its right; menu entries the table does not
    // name are entries still to come: shown, disabled.
    void enableFor(const UserSession& session) const;

private:
    QWidget& m_window;
};

} // namespace vellora
