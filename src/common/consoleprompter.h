#pragma once

#include "common/prompter.h"

namespace vellora {

// The command line's prompter: messages go to standard error, questions are answered from the
// command's options or refused with a clear error, never guessed.
class ConsolePrompter final : public Prompter {
public:
    // The answer given to Yes/No questions (for example from --yes); none means refuse.
    void setStandingAnswer(std::optional<Answer> answer) { m_standing = answer; }

    Answer message(const QString& text, const QString& title, Icon icon, Buttons buttons) override;
    std::optional<QString> input(const QString& prompt, const QString& title, const QString& initialText) override;
    // Read from the terminal with echo off; refused when standard input is not a terminal.
    std::optional<QString> secret(const QString& prompt, const QString& title) override;
    std::optional<QString> openFile(const FileRequest& request) override;
    std::optional<QString> saveFile(const FileRequest& request) override;
    std::optional<FontChoice> chooseFont(const QString& title, const FontChoice& current) override;
    std::optional<ColorNumber> chooseColor(const QString& title, ColorNumber current) override;

private:
    std::optional<Answer> m_standing;
};

// A line typed on the terminal without echo, after the prompt on standard error. Throws, saying what
// else gives it (the text of whereElse), when standard input is not a terminal.
QString readHiddenLine(const QString& prompt, const QString& whereElse);

} // namespace vellora
