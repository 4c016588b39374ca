#pragma once

#include "common/prompter.h"

#include <deque>
#include <QList>
#include <QVariant>
#include <stdexcept>

namespace vellora {

// A prompter for tests: answers come from a queue, and everything shown is recorded with its exact
// text, title, icon and buttons.
class ScriptedPrompter final : public Prompter {
public:
    enum class Kind { Message, Input, OpenFile, SaveFile, Font, Color };
    struct Shown {
        Kind kind = Kind::Message;
        QString text; // message text, input prompt, or dialog title for the choosers
        QString title;
        Icon icon = Icon::None;
        Buttons buttons = Buttons::Ok;
        FileRequest file;
        QStringList choices;   // the buttons of a choose()
        bool cautious = false; // asked with the safe answer as the default
    };

    // Thrown when a question arrives that the script has no answer for: a test should say what it expects.
    class Unexpected : public std::logic_error {
    public:
        using std::logic_error::logic_error;
    };

    // Queue answers in the order the questions will come. A message with only an OK button needs none.
    void answer(Answer a) { m_answers.push_back(QVariant::fromValue(static_cast<int>(a))); }
    void answerText(const QString& text) { m_answers.push_back(text); }
    // A save dialog's answer: the name as typed and the filter entry chosen (from 1). answerText leaves the
    // preselected entry chosen.
    void answerFile(const QString& typed, int filterIndex) { m_answers.push_back(QVariantList{typed, filterIndex}); }
    void answerCancel() { m_answers.push_back(QVariant()); }
    void answerFont(const FontChoice& font);
    void answerColor(ColorNumber color) { m_answers.push_back(QVariant::fromValue(color)); }

    const QList<Shown>& shown() const { return m_shown; }
    QStringList texts() const;
    const Shown& last() const;
    void clear() { m_shown.clear(); }
    bool allAnswersUsed() const { return m_answers.empty(); }

    Answer message(const QString& text, const QString& title, Icon icon, Buttons buttons) override;
    Answer cautious(const QString& text, const QString& title, Icon icon, Buttons buttons) override;
    // Answered by answerText(the button's caption), or by an Answer standing for its place (Yes the first,
    // No the second, Cancel the third); answerCancel() closes the box.
    int choose(const QString& text, const QString& title, Icon icon, const QStringList& choices) override;
    std::optional<QString> input(const QString& prompt, const QString& title, const QString& initialText) override;
    std::optional<QString> openFile(const FileRequest& request) override;
    std::optional<QString> saveFile(const FileRequest& request) override;
    std::optional<FontChoice> chooseFont(const QString& title, const FontChoice& current) override;
    std::optional<ColorNumber> chooseColor(const QString& title, ColorNumber current) override;

private:
    QVariant take(const QString& what);

    std::deque<QVariant> m_answers;
    QList<Shown> m_shown;
    QList<FontChoice> m_fonts;
};

} // namespace vellora
