#include "options/databaselocation.h"

#include "common/machinestore.h"
#include "common/prompter.h"
#include "common/startupvalues.h"
#include "data/connection.h"
#include "data/connectionstring.h"
#include "data/databaseaddress.h"
#include "data/dberror.h"
#include "data/recordset.h"

#include <functional>
#include <QFileInfo>

namespace vellora {

namespace {

DatabaseSwitch* g_switch = nullptr;

// The binding as it was when the command started, put back whenever the command does not finish.
struct Binding {
    QString path;
    QString connectionString;
    QString stored;

    static Binding now()
    {
        return {startup().dbPath, startup().connectionString,
                GetRegistryString(QString::fromLatin1(kProgramKey), QStringLiteral("fdbPath"), kNoDatabase)};
    }
    void bind(const QString& newPath) const
    {
        startup().dbPath = newPath;
        startup().connectionString = ConnectionString::forPath(newPath);
        // The settings file is no place for a server's password: it is asked for, or comes from libpq's places.
        SetRegistryValue(QStringLiteral("HKLM"), QString::fromLatin1(kProgramKey), QStringLiteral("fdbPath"),
                         address::withoutPassword(newPath));
    }
    void restore(DatabaseLocationHost& host) const
    {
        startup().dbPath = path;
        startup().connectionString = connectionString;
        SetRegistryValue(QStringLiteral("HKLM"), QString::fromLatin1(kProgramKey), QStringLiteral("fdbPath"), stored);
        host.setPathField(path);
        host.reloadSettings();
    }
};

} // namespace

DatabaseSwitch* DatabaseSwitch::current()
{
    return g_switch;
}
void DatabaseSwitch::setCurrent(DatabaseSwitch* target)
{
    g_switch = target;
}

QString DatabaseLocation::fileFilter()
{
    return QStringLiteral("All Files (*.*)|*.*|MS Access Files (*.mdb)|*.mdb|dBase Files (*.dbf)|*.dbf");
}

QString DatabaseLocation::locateQuestion(const QString& dbName, const QString& revision)
{
    return QStringLiteral("Invalid database path.  (Need ") + dbName + QStringLiteral(", Rev. ") + revision +
           QStringLiteral(".)\r\nLocate database?");
}

QString DatabaseLocation::wrongVersionMessage(const QString& path, const QString& dbName, const QString& revision)
{
    return path + QStringLiteral(" is not the correct database version of ") + dbName +
           QStringLiteral(", it must be revision ") + revision +
           QStringLiteral(".\r\n(This number is recorded in the dbVersion field of the System table in ") + dbName +
           QStringLiteral(".)");
}

QString DatabaseLocation::wrongVersionQuestion(const QString& path, const QString& dbName, const QString& revision)
{
    return wrongVersionMessage(path, dbName, revision) + QStringLiteral("\r\n  Locate correct version?");
}

DatabaseLocation::Outcome DatabaseLocation::choose(DatabaseLocationHost& host, Prompter& prompter)
{
    return bind(host, prompter, [&prompter]() -> std::optional<QString> {
        FileRequest request;
        request.title = QStringLiteral("Database Path");
        request.filter = fileFilter();
        request.filterIndex = 2;
        const QFileInfo current(startup().dbPath);
        request.initialPath =
            current.isAbsolute() && !address::isServer(startup().dbPath) ? current.absolutePath() : QString();
        return prompter.openFile(request);
    });
}

DatabaseLocation::Outcome DatabaseLocation::chooseServer(DatabaseLocationHost& host, Prompter& prompter)
{
    return bind(host, prompter, [&prompter]() -> std::optional<QString> {
        // The address in use is offered for changing, unless it carries a password, which is never shown.
        const QString current = startup().dbPath;
        const QString offered = address::isServer(current) && address::shown(current) == current ? current : QString();
        for (;;) {
            const auto typed = prompter.input(serverQuestion(), QStringLiteral("Database Server"), offered);
            if (!typed || typed->trimmed().isEmpty())
                return std::nullopt;
            // Refused rather than kept: the address is stored in this machine's settings, and shown.
            if (address::carriesPassword(*typed)) {
                prompter.inform(serverPasswordMessage(), QStringLiteral("Database Server"), Icon::Exclamation);
                continue;
            }
            if (address::isServer(*typed))
                return typed->trimmed();
            prompter.inform(QStringLiteral("\"%1\" is not the address of a database on a PostgreSQL server.")
                                .arg(address::shown(*typed)),
                            QStringLiteral("Database Server"), Icon::Exclamation);
        }
    });
}

QString DatabaseLocation::serverPasswordMessage()
{
    return QStringLiteral("Do not put the password in the address: the address is kept in this machine's settings. "
                          "Leave it out and the program asks for it, or use PGPASSWORD or a ~/.pgpass line.");
}

QString DatabaseLocation::serverQuestion()
{
    return QStringLiteral("Address of the database on a PostgreSQL server:\r\n"
                          "postgresql://host[:port]/dbname, or host=HOST dbname=NAME\r\n"
                          "(the password comes from ~/.pgpass or PGPASSWORD, or is asked for)");
}

DatabaseLocation::Outcome DatabaseLocation::bind(DatabaseLocationHost& host, Prompter& prompter,
                                                 const std::function<std::optional<QString>()>& pick)
{
    const Binding before = Binding::now();
    bool changed = false;
    QString step;
    try {
        for (;;) {
            step = QStringLiteral("DLG");
            const auto chosen = pick();
            if (!chosen) {
                // Cancelled: whatever this command changed so far goes back, the field included.
                if (changed)
                    before.restore(host);
                else
                    host.setPathField(before.path);
                return Outcome::Unchanged;
            }
            host.setPathField(*chosen);

            step = QStringLiteral("FL");
            // A server's database has no file name to check; opening it tells whether it is one.
            const QString name = QFileInfo(*chosen).fileName().trimmed();
            if (!address::isServer(*chosen) && name.compare(startup().dbName, Qt::CaseInsensitive) != 0) {
                if (prompter.askYesNo(locateQuestion(startup().dbName, startup().dbRevision),
                                      QStringLiteral("Locate System db")))
                    continue;
                if (changed)
                    before.restore(host);
                else
                    host.setPathField(before.path);
                return Outcome::Unchanged;
            }
            if (*chosen != startup().dbPath) {
                before.bind(*chosen);
                changed = true;
            }

            step = QStringLiteral("CN");
            QString version;
            {
                Connection check;
                check.open(startup().connectionString);
                RecordSet system(check, QStringLiteral("System"), CursorType::Static, LockType::Optimistic);
                system.moveFirst();
                version = system.value(QStringLiteral("dbVersion")).toString();
            }
            if (version != startup().dbRevision) {
                if (prompter.askYesNo(
                        wrongVersionQuestion(address::shown(*chosen), startup().dbName, startup().dbRevision),
                        QStringLiteral("Invalid Database"), Icon::None)) {
                    startup().dbPath = kNoDatabase;
                    continue;
                }
                before.restore(host);
                return Outcome::Unchanged;
            }
            if (!changed)
                return Outcome::Unchanged; // the database already in use

            host.reloadSettings();
            step = QStringLiteral("UPD");
            if (DatabaseSwitch* target = DatabaseSwitch::current()) {
                target->rebind(startup().connectionString);
                // The session belongs to the accounts of the old file: sign in again, always.
                target->restartWithSignIn(before.connectionString);
            }
            return Outcome::Switched;
        }
    } catch (const std::exception& e) {
        const auto* db = dynamic_cast<const DbError*>(&e);
        const QString what = db != nullptr ? QString::number(db->number()) + QStringLiteral(" - ") + db->description()
                                           : QString::fromLocal8Bit(e.what());
        prompter.message(QStringLiteral("Step ") + step + QStringLiteral(": ") + what,
                         QStringLiteral("Set Database Options Error"), Icon::Exclamation);
        // A file that cannot be opened must not stay bound.
        if (changed)
            before.restore(host);
        return Outcome::Unchanged;
    }
}

} // namespace vellora
