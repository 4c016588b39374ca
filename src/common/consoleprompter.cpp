#include "common/consoleprompter.h"

#include <cstdio>

namespace vellora {

namespace {

// One line per message: the console has no dialog frame, so line breaks become " / ".
QString oneLine(const QString& text)
{
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String(" / "));
    t.replace(u'\n', QLatin1String(" / "));
    t.replace(u'\r', QLatin1String(" / "));
    return t;
}

void printLine(const QString& text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

} // namespace

Answer ConsolePrompter::message(const QString& text, const QString& title, Icon, Buttons buttons)
{
    const QString shownTitle = title.isEmpty() ? programTitle() : title;
    printLine(shownTitle + QLatin1String(": ") + oneLine(text));
    switch (buttons) {
    case Buttons::Ok:
        return Answer::Ok;
    case Buttons::YesNo:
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
