#include "app/appconfig.h"

#include "common/inifile.h"
#include "common/places.h"

namespace vellora {

namespace {
// The password the delivered files were made with; vl.ini may name another.
const char* const kDefaultDbPassword = "KPXm7264B";
} // namespace

QString AppConfig::iniPath()
{
    return places().appDir + QLatin1String("vl.ini");
}

AppConfig AppConfig::load()
{
    AppConfig c;
    const QString ini = iniPath();
    c.dbName = ReadIniValue(ini, QStringLiteral("dbName"), c.dbName);
    c.dbVersion = ReadIniValue(ini, QStringLiteral("dbVer"), c.dbVersion);
    c.dbPassword = ReadIniValue(ini, QStringLiteral("dbPassword"), QString::fromLatin1(kDefaultDbPassword));
    return c;
}

} // namespace vellora
