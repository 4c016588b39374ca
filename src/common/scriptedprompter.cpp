#include "common/scriptedprompter.h"

namespace vellora {

void ScriptedPrompter::answerFont(const FontChoice& font)
{
    m_fonts.append(font);
    m_answers.push_back(QVariant::fromValue(static_cast<int>(m_fonts.size() - 1)));
}

QStringList ScriptedPrompter::texts() const
{
    QStringList all;
    for (const Shown& s : m_shown)
        all.append(s.text);
    return all;
}

const ScriptedPrompter::Shown& ScriptedPrompter::last() const
{
    if (m_shown.isEmpty())
        throw Unexpected("nothing was shown");
    return m_shown.last();
}

QVariant ScriptedPrompter::take(const QString& what)
{
    if (m_answers.empty())
        throw Unexpected(("no scripted answer for: " + what).toStdString());
    QVariant v = m_answers.front();
    m_answers.pop_front();
    return v;
}

Answer ScriptedPrompter::message(const QString& text, const QString& title, Icon icon, Buttons buttons)
{
    m_shown.append({Kind::Message, text, title, icon, buttons, {}, {}});
    if (buttons == Buttons::Ok)
        return Answer::Ok;
    const QVariant v = take(text);
    if (!v.isValid())
        return Answer::Cancel;
    return static_cast<Answer>(v.toInt());
}

Answer ScriptedPrompter::cautious(const QString& text, const QString& title, Icon icon, Buttons buttons)
{
    const Answer answer = message(text, title, icon, buttons);
    m_shown.last().cautious = true;
    return answer;
}

int ScriptedPrompter::choose(const QString& text, const QString& title, Icon icon, const QStringList& choices)
{
    m_shown.append({Kind::Message, text, title, icon, Buttons::YesNoCancel, {}, choices});
    const QVariant v = take(text);
    if (!v.isValid())
        return -1;
    if (v.typeId() == QMetaType::QString)
        return static_cast<int>(choices.indexOf(v.toString()));
    switch (static_cast<Answer>(v.toInt())) {
    case Answer::Yes:
        return 0;
    case Answer::No:
        return 1;
    case Answer::Cancel:
        return 2;
    default:
        return -1;
    }
}

std::optional<QString> ScriptedPrompter::input(const QString& prompt, const QString& title, const QString&)
{
    m_shown.append({Kind::Input, prompt, title, Icon::None, Buttons::OkCancel, {}, {}});
    const QVariant v = take(prompt);
    if (!v.isValid())
        return std::nullopt;
    return v.toString();
}

std::optional<QString> ScriptedPrompter::openFile(const FileRequest& request)
{
    m_shown.append({Kind::OpenFile, request.title, request.title, Icon::None, Buttons::OkCancel, request, {}});
    const QVariant v = take(request.title);
    if (!v.isValid())
        return std::nullopt;
    return v.toString();
}

std::optional<QString> ScriptedPrompter::saveFile(const FileRequest& request)
{
    m_shown.append({Kind::SaveFile, request.title, request.title, Icon::None, Buttons::OkCancel, request, {}});
    const QVariant v = take(request.title);
    if (!v.isValid())
        return std::nullopt;
    // The dialog gives a name without an ending the chosen filter's, as the widget dialog does.
    if (v.typeId() == QMetaType::QVariantList) {
        const QVariantList typed = v.toList();
        return withFilterEnding(typed.value(0).toString(), request.filter, typed.value(1).toInt());
    }
    return withFilterEnding(v.toString(), request.filter, request.filterIndex);
}

std::optional<FontChoice> ScriptedPrompter::chooseFont(const QString& title, const FontChoice&)
{
    m_shown.append({Kind::Font, title, title, Icon::None, Buttons::OkCancel, {}, {}});
    const QVariant v = take(title);
    if (!v.isValid())
        return std::nullopt;
    return m_fonts.value(v.toInt());
}

std::optional<ColorNumber> ScriptedPrompter::chooseColor(const QString& title, ColorNumber)
{
    m_shown.append({Kind::Color, title, title, Icon::None, Buttons::OkCancel, {}, {}});
    const QVariant v = take(title);
    if (!v.isValid())
        return std::nullopt;
    return v.value<ColorNumber>();
}

} // namespace vellora
