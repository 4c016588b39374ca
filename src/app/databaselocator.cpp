#include "app/databaselocator.h"

#include "common/machinestore.h"
#include "common/prompter.h"
#include "common/startupvalues.h"
#include "data/connection.h"
#include "data/connectionstring.h"
#include "data/dberror.h"
#include "data/recordset.h"
#include "data/sharedconnection.h"
#include "options/databaselocation.h"

#include <QDir>
#include <QFileInfo>

namespace vellora {

namespace {

// What the System row of a candidate file says.
enum class Check { Bound, WrongVersion, Unopenable };

Check checkFile(const QString& path, QString* engineError)
{
    StartupValues& s = startup();
    try {
        Connection own;
        own.open(ConnectionString::forPath(path));
        RecordSet system(own, QStringLiteral("System"), CursorType::Static, LockType::Optimistic);
        system.moveFirst();
        if (system.value(QStringLiteral("dbVersion")).toString() != s.dbRevision)
            return Check::WrongVersion;
        // Each login is copied only when it has a value; an empty one leaves the start-up value empty.
        auto copy = [&](const char* column, QString& target) {
            const QString v = system.value(QString::fromLatin1(column)).toString();
            if (!v.isEmpty())
                target = v;
        };
        copy("UserName", s.userName);
        copy("Password", s.password);
        copy("DUSN", s.dusn);
        copy("DEPwd", s.dePwd);
        return Check::Bound;
    } catch (const DbError& e) {
        *engineError = e.description();
        return Check::Unopenable;
    }
}

} // namespace

bool DatabaseLocator::pathLooksValid(const QString& path, const QString& dbName)
{
    if (path == kNoDatabase)
        return false;
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    return info.fileName().toUpper() == dbName.toUpper();
}

bool DatabaseLocator::locate(const std::function<void()>& closeWindows)
{
    StartupValues& s = startup();
    s.dbPath = GetRegistryString(QString::fromLatin1(kProgramKey), QStringLiteral("fdbPath"), kNoDatabase);
    for (;;) {
        bool valid = pathLooksValid(s.dbPath, s.dbName);
        if (valid) {
            QString engineError;
            switch (checkFile(s.dbPath, &engineError)) {
            case Check::Bound:
                s.connectionString = ConnectionString::forPath(s.dbPath);
                SharedConnection::setConnectionString(s.connectionString);
                return true;
            case Check::WrongVersion:
                prompter().inform(DatabaseLocation::wrongVersionMessage(s.dbPath, s.dbName, s.dbRevision));
                s.dbPath = kNoDatabase;
                continue;
            case Check::Unopenable:
                // A damaged file, another kind of file or the wrong database password: say why, then ask.
                prompter().message(engineError, {}, Icon::Exclamation);
                valid = false;
                break;
            }
        }
        if (!prompter().askYesNo(DatabaseLocation::locateQuestion(s.dbName, s.dbRevision),
                                 QStringLiteral("Locate System db"))) {
            if (closeWindows)
                closeWindows();
            s.aborted = true;
            return false;
        }
        FileRequest request;
        request.title = QStringLiteral("Please Find Database Path");
        request.filter = DatabaseLocation::fileFilter();
        request.filterIndex = 2;
        const QFileInfo current(s.dbPath);
        request.initialPath = current.isAbsolute() ? current.absolutePath() : QDir::homePath();
        const auto chosen = prompter().openFile(request);
        if (!chosen) {
            // Cancelled: nothing chosen, the question comes again.
            if (!pathLooksValid(s.dbPath, s.dbName))
                continue;
            // The remembered file itself could not be opened: do not try it again silently.
            s.dbPath = kNoDatabase;
            continue;
        }
        s.dbPath = *chosen;
        // Remembered before it is checked, so an unusable choice is questioned again at the next start.
        SetRegistryValue(QStringLiteral("HKLM"), QString::fromLatin1(kProgramKey), QStringLiteral("fdbPath"), s.dbPath);
    }
}

} // namespace vellora
