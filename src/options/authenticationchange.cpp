#include "options/authenticationchange.h"

#include "common/passwordhash.h"
#include "common/prompter.h"
#include "common/startupvalues.h"
#include "options/systemsettings.h"

namespace vellora {

namespace {

const QString kTitle = QStringLiteral("Authentication Change");

bool confirm(Prompter& prompter, const QString& text)
{
    return prompter.askRisky(text, kTitle, Icon::Critical);
}

} // namespace

AuthenticationChange::Outcome AuthenticationChange::leaveUserName(Prompter& prompter, const QString& previous,
                                                                  const QString& current, SystemSettings& settings)
{
    if (!current.isEmpty() && current != previous) {
        if (!confirm(prompter,
                     QStringLiteral("You have changed the UserName.\nIf the new UserName is lost or forgotten\n"
                                    "THERE IS NO WAY TO ACCESS YOUR DATA!\nAre you SURE you want to do this?")))
            return Outcome::Restore;
        settings.userName = current;
        startup().userName = current;
        return Outcome::Kept;
    }
    if (current.isEmpty() && !previous.isEmpty()) {
        if (!confirm(prompter, QStringLiteral("You have removed the UserName.\nTHIS WILL REMOVE ALL SECURITY!\n"
                                              "Are you SURE you want to do this?")))
            return Outcome::Restore;
        settings.userName.clear();
        settings.password.clear();
        startup().userName.clear();
        startup().password.clear();
        return Outcome::Removed;
    }
    return Outcome::None;
}

AuthenticationChange::Outcome AuthenticationChange::leavePassword(Prompter& prompter, const QString& previous,
                                                                  const QString& current, SystemSettings& settings)
{
    // Emptying the field keeps the stored password.
    if (current.isEmpty() || current == previous)
        return Outcome::None;
    if (!confirm(prompter, QStringLiteral("You have changed the Password.\nIf the new Password is lost or forgotten\n"
                                          "THERE IS NO WAY TO ACCESS YOUR DATA!\nAre you SURE you want to do this?")))
        return Outcome::Restore;
    settings.password = PasswordHash::hash(current);
    startup().password = settings.password;
    return Outcome::Kept;
}

} // namespace vellora
