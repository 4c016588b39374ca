#include "app/databaselocator.h"

#include "app/firstrun.h"
#include "common/errortext.h"
#include "common/machinestore.h"
#include "common/places.h"
#include "common/prompter.h"
#include "common/startupvalues.h"
#include "data/connection.h"
#include "data/connectionstring.h"
#include "data/databaseaddress.h"
#include "data/dberror.h"
#include "data/recordset.h"
#include "options/databaselocation.h"

#include <optional>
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

// Where "Create a new database here" makes the file: in the configured file's folder while that folder is
// there (a missing folder may be a drive not mounted), else in the data folder; under the configured name.
QString newDatabasePlace(const QString& configured, const QString& dbName)
{
    if (configured != kNoDatabase) {
        const QFileInfo info(configured);
        if (info.isAbsolute() && info.dir().exists())
            return info.dir().absoluteFilePath(dbName);
    }
    QDir().mkpath(places().dataDir);
    return QDir(places().dataDir).absoluteFilePath(dbName);
}

// Makes a new database for the "Create" answer; returns its path, or nothing after saying why not.
std::optional<QString> createNewDatabase(Prompter& prompter, const QString& configured, const QString& dbName)
{
    const QString path = newDatabasePlace(configured, dbName);
    if (QFileInfo::exists(path)) {
        // Never over another file: it may be the operator's drafts in a form this revision cannot read.
        prompter.message(QStringLiteral("%1 already exists. Locate it, or move it away first.").arg(path), {},
                         Icon::Exclamation);
        return std::nullopt;
    }
    try {
        FirstRun::createDatabase(path);
    } catch (const std::exception& e) {
        prompter.message(errorText(e), {}, Icon::Exclamation);
        return std::nullopt;
    }
    return path;
}

} // namespace

QString DatabaseLocator::createChoice()
{
    return QStringLiteral("Create a new database here");
}

bool DatabaseLocator::pathLooksValid(const QString& path, const QString& dbName)
{
    if (path == kNoDatabase)
        return false;
    if (address::isServer(path))
        return true; // a server's database has no file name; opening it tells whether it is one
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    return info.fileName().toUpper() == dbName.toUpper();
}

bool DatabaseLocator::locate(Prompter& prompter, const std::function<void()>& closeWindows)
{
    StartupValues& s = startup();
    s.dbPath = GetRegistryString(QString::fromLatin1(kProgramKey), QStringLiteral("fdbPath"), kNoDatabase);
    if (s.dbPath == kNoDatabase) {
        // Nothing configured yet (a fresh account): make the database as the setup command does; the
        // first sign-in follows.
        try {
            s.dbPath = FirstRun::ensureDatabase();
        } catch (const std::exception& e) {
            prompter.message(errorText(e), {}, Icon::Exclamation);
        }
    }
    for (;;) {
        bool valid = pathLooksValid(s.dbPath, s.dbName);
        // A server is opened by the sign-in, as the login of the account that signs in: before it there may
        // be no login to open it as.
        if (valid && address::isServer(s.dbPath)) {
            s.connectionString = ConnectionString::forPath(s.dbPath);
            return true;
        }
        if (valid) {
            QString engineError;
            switch (checkFile(s.dbPath, &engineError)) {
            case Check::Bound:
                s.connectionString = ConnectionString::forPath(s.dbPath);
                return true;
            case Check::WrongVersion:
                prompter.inform(
                    DatabaseLocation::wrongVersionMessage(address::shown(s.dbPath), s.dbName, s.dbRevision));
                s.dbPath = kNoDatabase;
                continue;
            case Check::Unopenable:
                // A damaged file, another kind of file or the wrong database password: say why, then ask.
                prompter.message(engineError, {}, Icon::Exclamation);
                valid = false;
                break;
            }
        }
        const int answer = prompter.choose(DatabaseLocation::locateQuestion(s.dbName, s.dbRevision),
                                           QStringLiteral("Locate System db"), Icon::Question,
                                           {QStringLiteral("Yes"), QStringLiteral("No"), createChoice()});
        if (answer == 2) {
            if (const auto created = createNewDatabase(prompter, s.dbPath, s.dbName)) {
                s.dbPath = *created;
                SetRegistryValue(QStringLiteral("HKLM"), QString::fromLatin1(kProgramKey), QStringLiteral("fdbPath"),
                                 s.dbPath);
            }
            continue;
        }
        if (answer != 0) {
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
        const auto chosen = prompter.openFile(request);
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
