#include "common/prompter.h"

#include "common/consoleprompter.h"

#include <QFileInfo>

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

std::optional<QString> Prompter::secret(const QString& prompt, const QString& title)
{
    return input(prompt, title);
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

QString withFilterEnding(const QString& file, const QString& filter, int chosen)
{
    const QString name = QFileInfo(file).fileName();
    const auto pairs = splitFileFilter(filter);
    if (name.isEmpty() || name.contains(u'.') || chosen < 1 || chosen > pairs.size())
        return file;
    // The entry's first pattern.
    const QString pattern = pairs[chosen - 1].second.section(u';', 0, 0).trimmed();
    if (!pattern.startsWith(QLatin1String("*.")) || pattern.size() < 3 || pattern.indexOf(u'*', 1) >= 0 ||
        pattern.contains(u'?'))
        return file;
    return file + pattern.mid(1);
}

} // namespace vellora
