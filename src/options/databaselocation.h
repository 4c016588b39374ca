#pragma once

#include <functional>
#include <optional>
#include <QString>

namespace vellora {

class Prompter;

// What the Browse command needs of the settings window it belongs to.
class DatabaseLocationHost {
public:
    virtual ~DatabaseLocationHost() = default;
    virtual void setPathField(const QString& path) = 0;
    // Reads the settings again from the database the program is bound to now.
    virtual void reloadSettings() = 0;
};

// What the program does once it is bound to another database; the desktop registers one.
class DatabaseSwitch {
public:
    virtual ~DatabaseSwitch() = default;
    // The main window's drafts come from the new database.
    virtual void rebind(const QString& connectionString) = 0;
    // The session of the old database ends (its lock is released through the old connection string) and
    // start-up runs again, with a new sign-in.
    virtual void restartWithSignIn(const QString& previousConnectionString) = 0;

    static DatabaseSwitch* current();
    static void setCurrent(DatabaseSwitch* target);
};

// Binds the program to another database chosen by the operator, asking through the prompter: a file (the
// settings' Browse button) or a database on a PostgreSQL server (its Server button).
class DatabaseLocation {
public:
    enum class Outcome { Unchanged, Switched };
    static Outcome choose(DatabaseLocationHost& host, Prompter& prompter);
    static Outcome chooseServer(DatabaseLocationHost& host, Prompter& prompter);
    static QString serverQuestion();
    // An address typed with its password in it is refused with this.
    static QString serverPasswordMessage();

    // Texts shared with start-up's search for the database.
    static QString fileFilter();
    static QString locateQuestion(const QString& dbName, const QString& revision);
    static QString wrongVersionMessage(const QString& path, const QString& dbName, const QString& revision);
    static QString wrongVersionQuestion(const QString& path, const QString& dbName, const QString& revision);

private:
    // Binds to what pick gives (nothing: cancelled), checks its version and switches the program over.
    static Outcome bind(DatabaseLocationHost& host, Prompter& prompter,
                        const std::function<std::optional<QString>()>& pick);
};

} // namespace vellora
