#include "app/startuproutine.h"

#include "app/appconfig.h"
#include "app/databaselocator.h"
#include "app/version.h"
#include "common/places.h"
#include "common/startupvalues.h"
#include "data/connection.h"

#include <exception>
#include <functional>
#include <QFile>
#include <QFileInfo>

namespace vellora {

namespace {

// Start-up carries on past a failing step: each one runs on its own.
void step(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception&) {
    }
}

} // namespace

const char* StartupRoutine::databaseInitializedText()
{
    return "A new record has automatically been added to your empty database.  To create another new record, click "
           "the 'New Record' icon on the toolbar.";
}

void StartupRoutine::removeStaleSystemFile()
{
    const QString path = places().appDir + QLatin1String("system");
    if (QFileInfo(path).isFile())
        QFile::remove(path);
}

void StartupRoutine::readConfiguration()
{
    StartupValues& s = startup();
    s.versionText = versionText();
    s.buildText = buildText();
    s.appDir = withSlash(places().appDir);
    const AppConfig config = AppConfig::load();
    s.dbName = config.dbName;
    s.dbRevision = config.dbVersion;
    setDatabasePassword(config.dbPassword);
}

bool StartupRoutine::run(StartupWindows& windows)
{
    StartupValues& s = startup();
    // A second run (after the operator chose another database) starts from nothing it learnt before.
    s.userName.clear();
    s.password.clear();
    s.dusn.clear();
    s.dePwd.clear();
    s.firstRecordCreated = false;
    step(removeStaleSystemFile);
    step(readConfiguration);
    s.aborted = false;
    step([&] { windows.loadSplash(); });
    if (s.aborted)
        return false;
    step([&] { windows.showSplash(); });
    step([&] { windows.pause(300); });
    step([&] { windows.loadSettingsHidden(); });
    step([&] { windows.showLogin(); });
    if (!windows.signedIn())
        return false;
    step([&] { windows.showMainWindow(); });
    if (s.firstRecordCreated)
        step([&] { windows.showDatabaseInitialized(); });
    step([&] { windows.unloadSplash(); });
    return true;
}

} // namespace vellora
