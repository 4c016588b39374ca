#include "common/prompter.h"

#include "common/consoleprompter.h"

namespace vellora {

namespace {
Prompter* g_prompter = nullptr;
}

Prompter& prompter()
{
    if (g_prompter == nullptr) {
        // Nothing installed yet (a core routine run on its own): answer on the console.
        static ConsolePrompter fallback;
        return fallback;
    }
    return *g_prompter;
}

void setPrompter(Prompter* p)
{
    g_prompter = p;
}

int Prompter::choose(const QString& text, const QString& title, Icon icon, const QStringList& choices)
{
    switch (message(text, title, icon, choices.size() > 2 ? Buttons::YesNoCancel : Buttons::YesNo)) {
    case Answer::Yes:
        return 0;
    case Answer::No:
        return 1;
    case Answer::Cancel:
        return choices.size() > 2 ? 2 : -1;
    default:
        return -1;
    }
}

QString programTitle()
{
    return QStringLiteral("Vellora");
}

QList<QPair<QString, QString>> splitFileFilter(const QString& filter)
{
    QList<QPair<QString, QString>> pairs;
    const QStringList parts = filter.split(u'|');
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        pairs.append({parts[i], parts[i + 1]});
    return pairs;
}

} // namespace vellora
