#pragma once

#include "data/connection.h"
#include "security/usersession.h"
#include "security/workcontext.h"

#include <functional>
#include <optional>
#include <QHash>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <stdexcept>

namespace vellora {

class CommandSession;
class ConsolePrompter;

// A wrong use of a command: its message is followed by the usage line.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a command gets: its own arguments, the common options and where to write, and the connection and
// account it works with once it has bound its database and signed in.
struct CommandContext {
    QStringList args;                // the command's arguments, common options removed
    QString dbPath;                  // --db PATH: overrides the stored database path
    QString userName;                // --user NAME: the account the command signs in with
    bool assumeYes = false;          // --yes: answers Yes to the program's questions
    QHash<QString, QString> options; // the command's own "--name value" options, by name
    ConsolePrompter* prompter = nullptr;
    QTextStream* out = nullptr;
    Connection db;                                // opened by bindCommandDatabase
    UserSession account;                          // filled by signIn
    mutable std::optional<QString> typedPassword; // what password() read

    // The password for --user: VELLORA_PASSWORD, or asked for on the terminal (once).
    QString password() const;
    // Signs --user in on the command's database (see signInForCommand); signed out when the result ends.
    CommandSession signIn();
    // The connection, the account and the prompter the command's services work with.
    WorkContext work();
};

// `vellora <command> ...`: each subsystem plugs its commands in with add().
class CommandLine {
public:
    using Handler = std::function<int(CommandContext&)>;

    // name may be two words ("db create"). valueOptions are the command's own options ("--from"), each
    // taking a value; flagOptions take none and read "1" when given; any other option is refused.
    void add(const QString& name, const QString& usage, const QString& summary, Handler handler,
             const QStringList& valueOptions = {}, const QStringList& flagOptions = {});
    // An option whose empty value means "none" (import's --qualifier ""); others refuse an empty value.
    void allowEmptyValue(const QString& option) { m_emptyAllowed.append(option); }
    // arguments exclude the program name. Returns the exit code; failures print one line to stderr.
    int run(const QStringList& arguments, QTextStream& out);
    // The whole help (no line over 100 characters), and one command's (empty for a name not added).
    QString help() const;
    QString commandHelp(const QString& name) const;

private:
    int runCommand(const QStringList& arguments, QTextStream& out);
    bool isCommandOption(const QString& name) const;
    bool isCommandFlag(const QString& name) const;

    struct Command {
        QString name;
        QString usage;
        QString summary;
        Handler handler;
        QStringList valueOptions;
        QStringList flagOptions;
    };
    QList<Command> m_commands;
    QStringList m_emptyAllowed;
};

// The command line's arguments (without the program name), each kept byte for byte (see filename.h).
QStringList argumentsFrom(int argc, char** argv);
// Why the desktop program cannot start in this environment (one line for stderr); empty when it can.
QString noDisplayReason(const QProcessEnvironment& env);
// The database a command works on: --db, else the stored path; throws a one-line error when there is none.
QString commandDatabasePath(const CommandContext& ctx);
// Binds the shared connection to the command's database after checking it as start-up does (name,
// revision, password), before anything is written to it.
void bindCommandDatabase(CommandContext& ctx);
// Throws a one-line error for a path that only encodeFileName can name, for routines that open files
// through the engine layer.
void refuseRawBytes(const QString& path);
// Throws a one-line error for a server address that carries a password: on a command line it is visible to
// every user of the machine while the command runs.
void refusePasswordInAddress(const QString& location);
// What that error says.
QString passwordInAddressMessage();
// "--ids N,N,...": the record numbers as given; a part that is no number is a usage error.
QList<qint64> idsOption(const QString& text);
// "--timeout SECONDS" of a command that runs the operator's condition (--where): how long the condition
// may run, a whole number of seconds from 1, 30 when not given. A bad value is a usage error.
void applyConditionTimeout(const CommandContext& ctx);

// Each subsystem's commands; addAllCommands registers every one.
void addFoundationCommands(CommandLine& commandLine); // db create, db check, db backup, setup
void addPrintingCommands(CommandLine& commandLine);   // printingcommands.cpp
void addRegisterCommands(CommandLine& commandLine);   // registercommands.cpp
void addSecurityCommands(CommandLine& commandLine);   // securitycommands.cpp
void addTransferCommands(CommandLine& commandLine);   // transfercommands.cpp
void addExportCommands(CommandLine& commandLine);     // exportcommands.cpp
void addDepositCommands(CommandLine& commandLine);    // depositcommands.cpp
void addAllCommands(CommandLine& commandLine);

} // namespace vellora
