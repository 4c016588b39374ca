#include "common/places.h"

#include <QDir>
#include <QProcessEnvironment>

namespace vellora {

namespace {

Places g_places;
bool g_placesSet = false;

QString env(const char* name)
{
    return QProcessEnvironment::systemEnvironment().value(QString::fromLatin1(name));
}

QString homeBased(const char* xdgName, const QString& fallbackUnderHome)
{
    QString base = env(xdgName);
    if (base.isEmpty())
        base = QDir::homePath() + u'/' + fallbackUnderHome;
    return base + QLatin1String("/vellora");
}

} // namespace

QString applicationDirFor(const QString& programDir)
{
    // A build tree or a portable copy keeps its files beside the program; an installed program in
    // PREFIX/bin finds them in PREFIX/share/vellora.
    const QDir program(programDir);
    if (program.exists(QStringLiteral("templates")) || program.dirName() != QLatin1String("bin"))
        return withSlash(programDir);
    const QString shared = QDir::cleanPath(program.filePath(QStringLiteral("../share/vellora")));
    return withSlash(QDir(shared).exists() ? shared : programDir);
}

QString withSlash(const QString& dir)
{
    return dir.endsWith(u'/') ? dir : dir + u'/';
}

Places Places::fromEnvironment(const QString& programDir)
{
    Places p;
    const QString appDir = env("VELLORA_APP_DIR");
    p.appDir = appDir.isEmpty() ? applicationDirFor(programDir) : withSlash(appDir);

    // A desktop program must not need root, so the "machine-wide" store lives with the user's data unless an
    // administrator points every account at one shared file.
    const QString machine = env("VELLORA_MACHINE_STORE");
    p.machineStoreFile =
        machine.isEmpty() ? homeBased("XDG_DATA_HOME", QStringLiteral(".local/share")) + QLatin1String("/machine.reg")
                          : machine;
    const QString user = env("VELLORA_USER_STORE");
    p.userStoreDir = user.isEmpty() ? homeBased("XDG_CONFIG_HOME", QStringLiteral(".config")) : user;
    const QString data = env("VELLORA_DATA_DIR");
    p.dataDir = data.isEmpty() ? homeBased("XDG_DATA_HOME", QStringLiteral(".local/share")) : data;
    p.workDir = QDir::currentPath();
    return p;
}

Places Places::under(const QString& root)
{
    Places p;
    const QString r = withSlash(root);
    p.appDir = r + QLatin1String("app/");
    p.machineStoreFile = r + QLatin1String("machine/machine.reg");
    p.userStoreDir = r + QLatin1String("user");
    p.workDir = r + QLatin1String("work");
    p.dataDir = r + QLatin1String("data");
    for (const QString& d : {p.appDir, r + QLatin1String("machine"), p.userStoreDir, p.workDir, p.dataDir})
        QDir().mkpath(d);
    return p;
}

const Places& places()
{
    if (!g_placesSet) {
        g_places = Places::fromEnvironment(QDir::currentPath());
        g_placesSet = true;
    }
    return g_places;
}

void setPlaces(const Places& p)
{
    g_places = p;
    g_placesSet = true;
}

} // namespace vellora
