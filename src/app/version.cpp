#include "app/version.h"

namespace vellora {

QString versionText()
{
    return QString::number(VELLORA_VERSION_MAJOR) + u'.' + QString::number(VELLORA_VERSION_MINOR);
}

QString buildText()
{
    return QString::number(VELLORA_VERSION_MAJOR) + QString::number(VELLORA_VERSION_MINOR) +
           QString::number(VELLORA_VERSION_PATCH) + QLatin1String("31");
}

} // namespace vellora
