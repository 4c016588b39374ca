#include "app/ui/commandcontrols.h"

#include "security/usersession.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QWidget>

namespace vellora {

void CommandControls::routeTo(QObject* context, const std::function<void(CommandId)>& run) const
{
    for (const CommandRight& command : commandRights()) {
        const CommandId id = command.id;
        if (command.menuEntry != nullptr)
            if (auto* action = m_window.findChild<QAction*>(QString::fromLatin1(command.menuEntry)))
                QObject::connect(action, &QAction::triggered, context, [run, id] { run(id); });
        if (command.button != nullptr)
            if (auto* button = m_window.findChild<QAbstractButton*>(QString::fromLatin1(command.button)))
                QObject::connect(button, &QAbstractButton::clicked, context, [run, id] { run(id); });
    }
}

void CommandControls::enableFor(const UserSession& session) const
{
    for (QAction* action : m_window.findChildren<QAction*>())
        if (action->objectName().startsWith(QLatin1String("mnu")) && action->menu() == nullptr)
            action->setEnabled(false);
    for (const CommandRight& command : commandRights()) {
        const bool available = isCommandAvailable(session, command.id);
        if (command.menuEntry != nullptr)
            if (auto* action = m_window.findChild<QAction*>(QString::fromLatin1(command.menuEntry)))
                action->setEnabled(available);
        if (command.button != nullptr)
            if (auto* button = m_window.findChild<QWidget*>(QString::fromLatin1(command.button)))
                button->setEnabled(available);
    }
}

} // namespace vellora
