#include "common/consoleprompter.h"

#include "common/controlchars.h"
#include "common/termination.h"

#include <cstdio>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace vellora {

namespace {

// One line per message: the console has no dialog frame, so line breaks become " / ". Any other control
// character (a stored name's escape, say) is shown, never sent to the terminal to act on.
QString oneLine(const QString& text)
{
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String(" / "));
    t.replace(u'\n', QLatin1String(" / "));
    t.replace(u'\r', QLatin1String(" / "));
    return visibleControls(t);
}

void printLine(const QString& text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

} // namespace

QString readHiddenLine(const QString& prompt, const QString& whereElse)
{
    if (isatty(STDIN_FILENO) == 0)
        throw std::runtime_error(("no password: " + whereElse + " or run the command on a terminal").toStdString());
    std::fprintf(stderr, "%s", prompt.toLocal8Bit().constData());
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
    if (Termination::requested())
        throw std::runtime_error("stopped at the password prompt");
    if (got == nullptr)
        return {};
    QString line = QString::fromLocal8Bit(buffer);
    while (line.endsWith(u'\n') || line.endsWith(u'\r'))
        line.chop(1);
    return line;
}

Answer ConsolePrompter::message(const QString& text, const QString& title, Icon, Buttons buttons)
{
    const QString shownTitle = title.isEmpty() ? programTitle() : title;
    printLine(shownTitle + QLatin1String(": ") + oneLine(text));
    switch (buttons) {
    case Buttons::Ok:
        return Answer::Ok;
    case Buttons::YesNo:
    case Buttons::YesNoDefaultNo:
    case Buttons::YesNoCancel:
        if (m_standing)
            return *m_standing;
        break;
    default:
        break;
    }
    throw PromptRefused(("this needs an answer that the command line cannot give: " + oneLine(text)).toStdString());
}

std::optional<QString> ConsolePrompter::input(const QString& prompt, const QString&, const QString&)
{
    throw PromptRefused(("this needs typed input that the command line cannot give: " + oneLine(prompt)).toStdString());
}

std::optional<QString> ConsolePrompter::secret(const QString& prompt, const QString&)
{
    return readHiddenLine(oneLine(prompt) + QLatin1String(" "),
                          QStringLiteral("put it in PGPASSWORD or a PGPASSFILE (~/.pgpass) line"));
}

std::optional<QString> ConsolePrompter::openFile(const FileRequest& request)
{
    throw PromptRefused(("give the file on the command line instead of choosing it: " + request.title).toStdString());
}

std::optional<QString> ConsolePrompter::saveFile(const FileRequest& request)
{
    throw PromptRefused(("give the file on the command line instead of choosing it: " + request.title).toStdString());
}

std::optional<FontChoice> ConsolePrompter::chooseFont(const QString& title, const FontChoice&)
{
    throw PromptRefused(("fonts are chosen in the Options window: " + title).toStdString());
}

std::optional<ColorNumber> ConsolePrompter::chooseColor(const QString& title, ColorNumber)
{
    throw PromptRefused(("colours are chosen in the Options window: " + title).toStdString());
}

} // namespace vellora
