#include "app/ui/desktop.h"

#include "app/appconfig.h"
#include "common/machinestore.h"
#include "common/places.h"
#include "common/ui/widgetprompter.h"

namespace vellora {

int runDesktop()
{
    static WidgetPrompter widgets;
    setPrompter(&widgets);
    const QString path = GetRegistryString(QString::fromLatin1(kProgramKey), QStringLiteral("fdbPath"),
                                           QStringLiteral("Unset"));
    widgets.inform(QStringLiteral("Vellora is set up and its database is at:\n%1\n\n"
                                  "The sign-in and the main window are not part of this build yet.")
                       .arg(path));
    return 0;
}

} // namespace vellora
