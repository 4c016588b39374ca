#include "app/commandline.h"

#include "app/firstrun.h"
#include "app/version.h"
#include "common/consoleprompter.h"
#include "common/places.h"
#include "data/dberror.h"

#include <cstdio>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <termios.h>
#include <unistd.h>

namespace vellora {

namespace {

QString readHiddenLine(const char* prompt)
{
    if (isatty(STDIN_FILENO) == 0)
        throw std::runtime_error("no password: set VELLORA_PASSWORD or run the command on a terminal");
    std::fprintf(stderr, "%s", prompt);
    std::fflush(stderr);
    termios old{};
    tcgetattr(STDIN_FILENO, &old);
    termios quiet = old;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    char buffer[512];
    const char* got = std::fgets(buffer, sizeof buffer, stdin);
    tcsetattr(STDIN_FILENO, TCSANOW, &old);
    std::fprintf(stderr, "\n");
    if (got == nullptr)
        return {};
    QString line = QString::fromLocal8Bit(buffer);
    while (line.endsWith(u'\n') || line.endsWith(u'\r'))
        line.chop(1);
    return line;
}

} // namespace

QString CommandContext::password() const
{
    const auto env = QProcessEnvironment::systemEnvironment();
    if (env.contains(QStringLiteral("VELLORA_PASSWORD")))
        return env.value(QStringLiteral("VELLORA_PASSWORD"));
    return readHiddenLine("Password: ");
}

void CommandLine::add(const QString& name, const QString& usage, const QString& summary, Handler handler)
{
    m_commands.append({name, usage, summary, std::move(handler)});
}

QString CommandLine::help() const
{
    QString text = QStringLiteral("Usage: vellora [COMMAND] [--db PATH] [--user NAME] [--yes]\n"
                                  "Without a command the desktop program starts.\n\nCommands:\n"
                                  "  --version                        print the version and build\n");
    for (const Command& c : m_commands)
        text += QLatin1String("  ") + c.usage.leftJustified(32) + u' ' + c.summary + u'\n';
    text += QStringLiteral("\nCommands that use a database sign in with --user; the password comes from\n"
                           "VELLORA_PASSWORD or is asked for on the terminal.\n");
    return text;
}

int CommandLine::run(const QStringList& arguments, QTextStream& out)
{
    CommandContext ctx;
    ConsolePrompter prompter;
    ctx.prompter = &prompter;
    ctx.out = &out;
    QStringList rest;
    try {
        for (qsizetype i = 0; i < arguments.size(); ++i) {
            const QString& a = arguments[i];
            auto valueOf = [&](const QString& option) -> QString {
                if (a.startsWith(option + u'='))
                    return a.mid(option.size() + 1);
                if (i + 1 >= arguments.size())
                    throw UsageError((option + QLatin1String(" needs a value")).toStdString());
                return arguments[++i];
            };
            if (a == QLatin1String("--db") || a.startsWith(QLatin1String("--db=")))
                ctx.dbPath = valueOf(QStringLiteral("--db"));
            else if (a == QLatin1String("--user") || a.startsWith(QLatin1String("--user=")))
                ctx.userName = valueOf(QStringLiteral("--user"));
            else if (a == QLatin1String("--yes"))
                ctx.assumeYes = true;
            else
                rest.append(a);
        }
        if (rest.isEmpty() || rest.first() == QLatin1String("--help") || rest.first() == QLatin1String("help")) {
            out << help();
            out.flush();
            return rest.isEmpty() ? 2 : 0;
        }
        if (rest.first() == QLatin1String("--version")) {
            out << "Vellora " << versionText() << " (build " << buildText() << ")\n";
            out.flush();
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
        ctx.args = rest.mid(words);
        try {
            const int code = chosen->handler(ctx);
            out.flush();
            return code;
        } catch (const UsageError& e) {
            std::fprintf(stderr, "vellora: %s\nusage: vellora %s\n", e.what(), chosen->usage.toLocal8Bit().constData());
            return 2;
        }
    } catch (const UsageError& e) {
        std::fprintf(stderr, "vellora: %s\n", e.what());
        return 2;
    } catch (const DbError& e) {
        std::fprintf(stderr, "vellora: %d - %s\n", e.number(), e.description().toLocal8Bit().constData());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vellora: %s\n", e.what());
        return 1;
    }
}

void addAllCommands(CommandLine& commandLine)
{
    addFoundationCommands(commandLine);
    addPrintingCommands(commandLine);
    addRegisterCommands(commandLine);
    addSecurityCommands(commandLine);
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
            if (QFileInfo::exists(path))
                throw std::runtime_error(("'" + path + "' already exists; choose a new file name").toStdString());
            const bool adminHasPassword = FirstRun::createDatabase(path);
            *ctx.out << "Created " << path
                     << (adminHasPassword ? "" : " (admin chooses a password at the first sign-in)") << "\n";
            return 0;
        });

    commandLine.add(QStringLiteral("setup"), QStringLiteral("setup"),
                    QStringLiteral("first run: create a database in the user's data folder unless one is configured"),
                    [](CommandContext& ctx) {
                        if (!ctx.args.isEmpty())
                            throw UsageError("setup takes no arguments");
                        const QString path = FirstRun::ensureDatabase();
                        *ctx.out << "Database: " << path << "\n";
                        return 0;
                    });
}

} // namespace vellora
