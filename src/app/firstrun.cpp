#include "app/firstrun.h"

#include "app/appconfig.h"
#include "common/machinestore.h"
#include "common/places.h"
#include "data/connection.h"
#include "data/databaseaddress.h"
#include "data/dberror.h"
#include "data/schema.h"
#include "data/transaction.h"
#include "options/templatefile.h"
#include "register/serverrights.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>

namespace vellora {

bool FirstRun::createDatabase(const QString& path)
{
    const AppConfig config = AppConfig::load();
    NewDatabaseOptions options;
    options.dbVersion = config.dbVersion;
    options.databasePassword = config.dbPassword;
    options.templateDir = TemplateFile::programFolder();
    const QString admin = QProcessEnvironment::systemEnvironment().value(QStringLiteral("VELLORA_PASSWORD"));
    if (!admin.isEmpty())
        options.adminPassword = admin;
    Schema::createDatabase(path, options);
    // The shipped templates are kept by name, found in the program's folder wherever it is installed.
    Connection db;
    db.openFile(path, config.dbPassword);
    if (address::isServer(path)) {
        // On a server the login that made the database is its admin account, and the server checks its
        // password; the tables go to the database's own roles.
        Transaction transaction(db);
        const QString login = db.scalar(QStringLiteral("SELECT session_user")).toString();
        db.execute(QStringLiteral("UPDATE Users SET UserName = ?, Password = NULL WHERE UserName = 'admin'"), {login});
        serverrights::secure(db);
        transaction.commit();
        options.adminPassword = QString();
    }
    db.execute(QStringLiteral("update System set SingleCheckFile = ?, BatchCheckFile = ?"),
               {TemplateFile::storedForm(db.scalar(QStringLiteral("select SingleCheckFile from System")).toString()),
                TemplateFile::storedForm(db.scalar(QStringLiteral("select BatchCheckFile from System")).toString())});
    return options.adminPassword.has_value();
}

QString FirstRun::ensureDatabase()
{
    const QString key = QString::fromLatin1(kProgramKey);
    const QString stored = GetRegistryString(key, QStringLiteral("fdbPath"), QStringLiteral("Unset"));
    if (stored != QLatin1String("Unset"))
        return stored; // configured: start-up checks it and asks to locate another if it is unusable

    const AppConfig config = AppConfig::load();
    QDir().mkpath(places().dataDir);
    const QString path = QDir(places().dataDir).absoluteFilePath(config.dbName);
    if (!QFileInfo::exists(path)) {
        createDatabase(path);
    } else {
        // A file left there (say, by a creation that failed) is adopted only when it is a whole database.
        QString why;
        if (!isCompleteDatabase(path, config.dbPassword, &why))
            throw DbError(dberr::General, QStringLiteral("Cannot use the existing file '%1' as the database: %2 Move "
                                                         "it away or give another file.")
                                              .arg(path, why));
    }
    SetRegistryValue(QStringLiteral("HKLM"), key, QStringLiteral("fdbPath"), path);
    return path;
}

} // namespace vellora
