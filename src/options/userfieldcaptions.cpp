#include "options/userfieldcaptions.h"

#include "options/systemsettings.h"

namespace vellora {

namespace {
UserFieldCaptions* g_current = nullptr;
}

UserFieldCaption UserFieldCaption::fromLabel(const QString& label)
{
    // A label of blanks names nothing: the field stays grey as with no label.
    if (label.trimmed().isEmpty())
        return {QStringLiteral(" "), false};
    return {label, true};
}

UserFieldCaptions* UserFieldCaptions::current()
{
    return g_current;
}

void UserFieldCaptions::setCurrent(UserFieldCaptions* target)
{
    g_current = target;
}

void UserFieldCaptions::apply(const SystemSettings& settings)
{
    if (g_current != nullptr)
        g_current->applyUserFieldCaptions(UserFieldCaption::fromLabel(settings.user1Label),
                                          UserFieldCaption::fromLabel(settings.user2Label));
}

} // namespace vellora
