#include "app/commandline.h"

#include "app/appconfig.h"
#include "app/firstrun.h"
#include "app/version.h"
#include "common/clock.h"
#include "common/consoleprompter.h"
#include "common/controlchars.h"
#include "common/filename.h"
#include "common/machinestore.h"
#include "common/places.h"
#include "common/startupvalues.h"
#include "common/termination.h"
#include "data/connectionstring.h"
#include "data/databaseaddress.h"
#include "data/databasecopy.h"
#include "data/dberror.h"
#include "data/maintenance.h"
#include "data/serverlogin.h"
#include "data/session.h"
#include "security/commandsession.h"
#include "security/firstsignin.h"
#include "security/signin.h"

#include <algorithm>
#include <cstdio>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <sys/stat.h>
#include <unistd.h>

namespace vellora {

namespace {

bool fileExists(const QString& path)
{
    struct stat st {};
    return ::lstat(encodeFileName(path).constData(), &st) == 0;
}

} // namespace

CommandSession CommandContext::signIn()
{
    return signInForCommand(db, account, *prompter, userName, password(), QString());
}

WorkContext CommandContext::work()
{
    return {db, account, *prompter};
}

QString CommandContext::password() const
{
    const auto env = QProcessEnvironment::systemEnvironment();
    if (env.contains(QStringLiteral("VELLORA_PASSWORD")))
        return env.value(QStringLiteral("VELLORA_PASSWORD"));
    if (!typedPassword)
        typedPassword = readHiddenLine(QStringLiteral("Password: "), QStringLiteral("set VELLORA_PASSWORD"));
    return *typedPassword;
}

void CommandLine::add(const QString& name, const QString& usage, const QString& summary, Handler handler,
                      const QStringList& valueOptions, const QStringList& flagOptions)
{
    m_commands.append({name, usage, summary, std::move(handler), valueOptions, flagOptions});
}

namespace {

constexpr qsizetype kHelpWidth = 100;

// Words filled into lines of at most kHelpWidth characters: the first after `first`, the others after
// `rest` (a word longer than a line stands alone).
QString wrapped(const QString& text, const QString& first, const QString& rest)
{
    QString out;
    QString line = first;
    bool lineHasWord = false;
    for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
        if (lineHasWord && line.size() + 1 + word.size() > kHelpWidth) {
            out += line + u'\n';
            line = rest;
            lineHasWord = false;
        }
        if (lineHasWord)
            line += u' ';
        line += word;
        lineHasWord = true;
    }
    return out + line + u'\n';
}

QString commonOptionsHelp()
{
    return QStringLiteral("Options:\n"
                          "  -h, --help      this help; COMMAND --help: that command's\n"
                          "  --version       the version and build\n"
                          "  --db PATH       the database to use instead of the stored one\n"
                          "  --user NAME     the account a command signs in with; the password comes from\n"
                          "                  VELLORA_PASSWORD or is asked for on the terminal\n"
                          "  --yes           answer Yes to the command's questions (replace a file, go ahead)\n"
                          "  --              what follows is arguments, even when it starts with -\n");
}

} // namespace

QString CommandLine::help() const
{
    QString text = QStringLiteral("Usage: vellora [COMMAND] [OPTIONS] [--] [ARGUMENTS]\n"
                                  "Without a command the desktop program starts.\n\n") +
                   commonOptionsHelp() + QStringLiteral("\nCommands:\n");
    for (const Command& c : m_commands) {
        text += wrapped(c.usage, QStringLiteral("  "), QStringLiteral("    "));
        text += wrapped(c.summary, QStringLiteral("      "), QStringLiteral("      "));
    }
    return text;
}

QString CommandLine::commandHelp(const QString& name) const
{
    for (const Command& c : m_commands) {
        if (c.name == name)
            return wrapped(c.usage, QStringLiteral("Usage: vellora "), QStringLiteral("         ")) +
                   wrapped(c.summary, {}, {}) + u'\n' + commonOptionsHelp();
    }
    return {};
}

int CommandLine::run(const QStringList& arguments, QTextStream& out)
{
    int code = runCommand(arguments, out);
    out.flush();
    if (Termination::requested()) {
        // The command has unwound: its transaction rolled back and its sign-in released on the way.
        const int signal = Termination::signalNumber();
        std::fprintf(stderr, "vellora: stopped by %s\n", Termination::signalName(signal));
        return Termination::exitCode(signal);
    }
    // A result that could not be written (a full disk, a closed pipe) is a failure, not a success.
    if (out.status() != QTextStream::Ok) {
        std::fprintf(stderr, "vellora: could not write the output\n");
        if (code == 0)
            code = 1;
    }
    return code;
}

bool CommandLine::isCommandOption(const QString& name) const
{
    for (const Command& c : m_commands)
        if (c.valueOptions.contains(name))
            return true;
    return false;
}

bool CommandLine::isCommandFlag(const QString& name) const
{
    for (const Command& c : m_commands)
        if (c.flagOptions.contains(name))
            return true;
    return false;
}

namespace {

// An error for stderr: a name or value quoted in it is shown, its control characters never acted on by the
// terminal; the message's own line breaks and tabs stay.
QByteArray terminalText(const QString& text)
{
    QStringList lines = text.split(u'\n');
    for (QString& line : lines) {
        QStringList parts = line.split(u'\t');
        for (QString& part : parts)
            part = visibleControls(part);
        line = parts.join(u'\t');
    }
    return lines.join(u'\n').toLocal8Bit();
}

QByteArray terminalText(const char* text)
{
    // Most messages hold no control character but their line breaks: their bytes go out as they are.
    const QByteArrayView bytes(text);
    const bool plain = std::none_of(bytes.begin(), bytes.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && c != '\n' && c != '\t') || u == 0x7F || u == 0xC2;
    });
    return plain ? bytes.toByteArray() : terminalText(QString::fromLocal8Bit(text));
}

} // namespace

int CommandLine::runCommand(const QStringList& arguments, QTextStream& out)
{
    CommandContext ctx;
    ConsolePrompter prompter;
    ctx.prompter = &prompter;
    ctx.out = &out;
    QStringList rest;
    bool helpAsked = false;
    try {
        bool optionsEnded = false;
        for (qsizetype i = 0; i < arguments.size(); ++i) {
            const QString& a = arguments[i];
            auto valueOf = [&](const QString& option) -> QString {
                QString value;
                bool given = true;
                if (a.startsWith(option + u'='))
                    value = a.mid(option.size() + 1);
                else if (i + 1 < arguments.size())
                    value = arguments[++i];
                else
                    given = false;
                // An empty value must not quietly mean "the stored one", unless it means "none".
                if (value.trimmed().isEmpty() && !(given && value.isEmpty() && m_emptyAllowed.contains(option)))
                    throw UsageError((option + QLatin1String(" needs a value")).toStdString());
                return value;
            };
            if (optionsEnded)
                rest.append(a);
            else if (a == QLatin1String("--"))
                optionsEnded = true; // what follows is arguments, even when it starts with "-"
            else if (a == QLatin1String("--db") || a.startsWith(QLatin1String("--db="))) {
                ctx.dbPath = valueOf(QStringLiteral("--db"));
                refusePasswordInAddress(ctx.dbPath);
            } else if (a == QLatin1String("--user") || a.startsWith(QLatin1String("--user=")))
                ctx.userName = valueOf(QStringLiteral("--user"));
            else if (a == QLatin1String("--yes"))
                ctx.assumeYes = true;
            else if (a == QLatin1String("--help") || a == QLatin1String("-h"))
                helpAsked = true;
            else if (a == QLatin1String("--version"))
                rest.append(a);
            else if (const QString name = a.section(u'=', 0, 0); isCommandOption(name))
                ctx.options.insert(name, valueOf(name));
            else if (isCommandFlag(a))
                ctx.options.insert(a, QStringLiteral("1"));
            else if (a.startsWith(QLatin1String("--")))
                throw UsageError(("unknown option '" + a + "' (see vellora --help)").toStdString());
            else
                rest.append(a);
        }
        if (!rest.isEmpty() && rest.first() == QLatin1String("help")) {
            // "help COMMAND" is "COMMAND --help".
            rest.removeFirst();
            helpAsked = true;
        }
        if (rest.isEmpty()) {
            out << help();
            return helpAsked ? 0 : 2;
        }
        if (rest.first() == QLatin1String("--version")) {
            out << "Vellora " << versionText() << " (build " << buildText() << ")\n";
            return 0;
        }
        if (ctx.assumeYes)
            prompter.setStandingAnswer(Answer::Yes);
        const Command* chosen = nullptr;
        qsizetype words = 0;
        for (const Command& c : m_commands) {
            const QStringList nameWords = c.name.split(u' ');
            if (nameWords.size() <= rest.size() && rest.mid(0, nameWords.size()) == nameWords &&
                nameWords.size() > words) {
                chosen = &c;
                words = nameWords.size();
            }
        }
        if (chosen == nullptr)
            throw UsageError(("unknown command '" + rest.first() + "' (see vellora --help)").toStdString());
        if (helpAsked) {
            out << commandHelp(chosen->name);
            return 0;
        }
        ctx.args = rest.mid(words);
        for (auto it = ctx.options.cbegin(); it != ctx.options.cend(); ++it)
            if (!chosen->valueOptions.contains(it.key()) && !chosen->flagOptions.contains(it.key()))
                throw UsageError(("unknown option '" + it.key() + "' (see vellora --help)").toStdString());
        try {
            return chosen->handler(ctx);
        } catch (const UsageError& e) {
            std::fprintf(stderr, "vellora: %s\nusage: vellora %s\n", terminalText(e.what()).constData(),
                         chosen->usage.toLocal8Bit().constData());
            return 2;
        }
    } catch (const UsageError& e) {
        std::fprintf(stderr, "vellora: %s\n", terminalText(e.what()).constData());
        return 2;
    } catch (const DbError& e) {
        // A statement a signal stopped is told as the stop (see run).
        if (!Termination::requested())
            std::fprintf(stderr, "vellora: %d - %s\n", e.number(), terminalText(e.description()).constData());
        return 1;
    } catch (const std::exception& e) {
        if (!Termination::requested())
            std::fprintf(stderr, "vellora: %s\n", terminalText(e.what()).constData());
        return 1;
    }
}

QString noDisplayReason(const QProcessEnvironment& env)
{
    const QString platform = env.value(QStringLiteral("QT_QPA_PLATFORM"));
    // Only the X11 and Wayland back-ends need a display server; Qt picks one of them when none is named.
    const bool needsServer = platform.isEmpty() || platform.startsWith(QLatin1String("xcb")) ||
                             platform.startsWith(QLatin1String("wayland"));
    if (!needsServer || !env.value(QStringLiteral("DISPLAY")).isEmpty() ||
        !env.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty())
        return {};
    return QStringLiteral("vellora: no display; use a command (vellora --help) or set DISPLAY");
}

QStringList argumentsFrom(int argc, char** argv)
{
    QStringList list;
    for (int i = 1; i < argc; ++i)
        list.append(decodeFileName(QByteArray(argv[i])));
    return list;
}

QString commandDatabasePath(const CommandContext& ctx)
{
    const QString path = ctx.dbPath.isEmpty() ? GetRegistryString(QString::fromLatin1(kProgramKey),
                                                                  QStringLiteral("fdbPath"), QStringLiteral("Unset"))
                                              : ctx.dbPath;
    if (path == QLatin1String("Unset"))
        throw std::runtime_error("no database is configured: run 'vellora setup' or give --db PATH");
    refuseRawBytes(path);
    if (!address::isServer(path) && !QFileInfo(path).isFile())
        throw std::runtime_error(("no database file at '" + path + "'").toStdString());
    return path;
}

QList<qint64> idsOption(const QString& text)
{
    QList<qint64> ids;
    for (const QString& part : text.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 id = part.trimmed().toLongLong(&ok);
        if (!ok)
            throw UsageError(("'" + part + "' in --ids is not a record number").toStdString());
        ids << id;
    }
    return ids;
}

void bindCommandDatabase(CommandContext& ctx)
{
    const QString path = commandDatabasePath(ctx);
    const AppConfig config = AppConfig::load();
    // On a server whose accounts are its logins, the account of --user is the login: the server is asked
    // first as that login, and as the address's own only when it does not know it (an older database).
    if (address::isServer(path) && !ctx.userName.isEmpty()) {
        const QString password = ctx.password();
        if (!password.isEmpty() && serverlogin::admits(path, ctx.userName, password))
            serverlogin::use(path, ctx.userName, password);
        else if (!serverlogin::mayFallBack(path))
            throw std::runtime_error(SignIn::message(SignInStatus::InvalidLogin).toStdString());
    }
    maintenance::verifyDatabase(path, config.dbName, config.dbVersion);
    startup().connectionString = ConnectionString::forPath(path);
    if (ctx.db.isOpen())
        ctx.db.close();
    ctx.db.open(startup().connectionString);
}

QString passwordInAddressMessage()
{
    return QStringLiteral("Do not put the password in the address: it is visible to every user of this machine. "
                          "Use PGPASSWORD, a ~/.pgpass line or the terminal prompt.");
}

void refusePasswordInAddress(const QString& location)
{
    if (address::carriesPassword(location))
        throw std::runtime_error(passwordInAddressMessage().toStdString());
}

void refuseRawBytes(const QString& path)
{
    if (hasRawBytes(path))
        throw std::runtime_error(
            ("the file name '" + path.toStdString() + "' is not UTF-8, and the database engine opens UTF-8 names only")
                .c_str());
}

void applyConditionTimeout(const CommandContext& ctx)
{
    int seconds = 30;
    if (ctx.options.contains(QStringLiteral("--timeout"))) {
        bool ok = false;
        seconds = ctx.options.value(QStringLiteral("--timeout")).trimmed().toInt(&ok);
        if (!ok || seconds < 1 || seconds > 24 * 3600)
            throw UsageError("--timeout takes a number of seconds from 1 to 86400");
    }
    Session::setOperatorTimeLimit(std::chrono::seconds(seconds));
}

void addAllCommands(CommandLine& commandLine)
{
    addFoundationCommands(commandLine);
    addPrintingCommands(commandLine);
    addRegisterCommands(commandLine);
    addSecurityCommands(commandLine);
    addTransferCommands(commandLine);
    addExportCommands(commandLine);
    addDepositCommands(commandLine);
}

void addFoundationCommands(CommandLine& commandLine)
{
    commandLine.add(
        QStringLiteral("db create"), QStringLiteral("db create PATH"),
        QStringLiteral("make a new, empty database file (admin password from VELLORA_PASSWORD)"),
        [](CommandContext& ctx) {
            if (ctx.args.size() != 1)
                throw UsageError("db create takes exactly one PATH");
            const QString path = ctx.args.first();
            refusePasswordInAddress(path);
            // A server's database is made in place (it must exist, empty); a file is made new.
            const bool server = address::isServer(path);
            if (!server && (path.trimmed().isEmpty() || QFileInfo(path).fileName().trimmed().isEmpty()))
                throw UsageError("db create needs a file name");
            // Every start and every command opens a file by its configured name only: a file of another name
            // would be made and then refused.
            if (const QString fault = maintenance::fileNameFault(path, AppConfig::load().dbName); !fault.isEmpty())
                throw UsageError(fault.toStdString());
            // The engine opens UTF-8 names only; the file's own name is the configured one, so only a folder
            // can hold other bytes.
            refuseRawBytes(path);
            if (!server && fileExists(path))
                throw std::runtime_error(("'" + path + "' already exists; choose a new file name").toStdString());
            const bool adminHasPassword = FirstRun::createDatabase(path);
            if (server) {
                Connection made;
                made.openFile(path, AppConfig::load().dbPassword);
                *ctx.out << "Created " << address::shown(path) << ": its admin account is the server login "
                         << made.scalar(QStringLiteral("SELECT session_user")).toString()
                         << ", which signs in with its own password\n";
                return 0;
            }
            *ctx.out << "Created " << address::shown(path)
                     << (adminHasPassword ? "" : " (admin chooses a password at the first sign-in)") << "\n";
            return 0;
        });

    commandLine.add(
        QStringLiteral("db copy"), QStringLiteral("db copy FROM TO"),
        QStringLiteral("copy every table of a database to a new file or an empty server database, then compare "
                       "them row for row (exit 0 when equal)"),
        [](CommandContext& ctx) {
            if (ctx.args.size() != 2)
                throw UsageError("db copy takes FROM and TO");
            const QString from = ctx.args[0];
            const QString to = ctx.args[1];
            for (const QString& path : {from, to}) {
                refusePasswordInAddress(path);
                refuseRawBytes(path);
            }
            if (!address::isServer(from) && !QFileInfo(from).isFile())
                throw std::runtime_error(("no database file at '" + from + "'").toStdString());
            if (!address::isServer(to) && fileExists(to))
                throw std::runtime_error(("'" + to + "' already exists; choose a new file name").toStdString());
            const CopyReport report = copyDatabase(from, to, AppConfig::load().dbPassword);
            *ctx.out << "Copied " << report.tables << " tables, " << report.rows << " rows, from "
                     << address::shown(from) << " to " << address::shown(to) << "\n";
            if (report.differences.isEmpty()) {
                *ctx.out << "Every row of the copy equals the original.\n";
                return 0;
            }
            for (const QString& d : report.differences)
                *ctx.out << d << "\n";
            return 1;
        });

    commandLine.add(QStringLiteral("db check"), QStringLiteral("db check [PATH]"),
                    QStringLiteral("check a database file for damage: prints ok or the problems (exit 0 or 1)"),
                    [](CommandContext& ctx) {
                        if (ctx.args.size() > 1)
                            throw UsageError("db check takes at most one PATH");
                        QString path;
                        if (ctx.args.isEmpty()) {
                            path = commandDatabasePath(ctx);
                        } else {
                            path = ctx.args.first();
                            refusePasswordInAddress(path);
                            refuseRawBytes(path);
                            if (!address::isServer(path) && !QFileInfo(path).isFile())
                                throw std::runtime_error(("no database file at '" + path + "'").toStdString());
                        }
                        const QStringList problems = maintenance::integrityProblems(path);
                        if (problems.isEmpty()) {
                            *ctx.out << "ok\n";
                            return 0;
                        }
                        for (const QString& p : problems)
                            *ctx.out << p << "\n";
                        return 1;
                    });

    commandLine.add(QStringLiteral("db backup"), QStringLiteral("db backup DEST"),
                    QStringLiteral("copy the database safely, even while it is in use (--yes replaces DEST)"),
                    [](CommandContext& ctx) {
                        if (ctx.args.size() != 1)
                            throw UsageError("db backup takes exactly one DEST");
                        const QString dest = ctx.args.first();
                        if (dest.trimmed().isEmpty() || QFileInfo(dest).fileName().trimmed().isEmpty())
                            throw UsageError("db backup needs a file name");
                        const QString source = commandDatabasePath(ctx);
                        maintenance::backupDatabase(source, dest, ctx.assumeYes);
                        maintenance::recordLastBackup(dest, nowToSecond());
                        *ctx.out << "Backed up " << address::shown(source) << " to " << dest << "\n";
                        return 0;
                    });

    commandLine.add(QStringLiteral("setup"), QStringLiteral("setup"),
                    QStringLiteral("first run: create a database in the user's data folder unless one is configured"),
                    [](CommandContext& ctx) {
                        if (!ctx.args.isEmpty())
                            throw UsageError("setup takes no arguments");
                        const QString path = FirstRun::ensureDatabase();
                        *ctx.out << "Database: " << path << "\n";
                        if (QFileInfo(path).isFile()) {
                            try {
                                Connection db;
                                db.open(ConnectionString::forPath(path));
                                if (const QString notice = firstSignInNotice(db); !notice.isEmpty())
                                    *ctx.out << notice << "\n";
                            } catch (const DbError&) {
                                // A configured file this build cannot read: the sign-in says why.
                            }
                        }
                        return 0;
                    });
}

} // namespace vellora
