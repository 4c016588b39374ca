#pragma once

#include "common/prompter.h"

#include <QLineEdit>

class QWidget;

namespace vellora {

// The desktop program's prompter: Qt's message boxes and standard dialogs.
class WidgetPrompter final : public Prompter {
public:
    Answer message(const QString& text, const QString& title, Icon icon, Buttons buttons) override;
    Answer cautious(const QString& text, const QString& title, Icon icon, Buttons buttons) override;
    int choose(const QString& text, const QString& title, Icon icon, const QStringList& choices) override;
    std::optional<QString> input(const QString& prompt, const QString& title, const QString& initialText) override;
    std::optional<QString> secret(const QString& prompt, const QString& title) override;
    std::optional<QString> openFile(const FileRequest& request) override;
    std::optional<QString> saveFile(const FileRequest& request) override;
    std::optional<FontChoice> chooseFont(const QString& title, const FontChoice& current) override;
    std::optional<ColorNumber> chooseColor(const QString& title, ColorNumber current) override;

private:
    static QWidget* parent();
    static Answer messageBox(const QString& text, const QString& title, Icon icon, Buttons buttons, bool cautious);
    static std::optional<QString> textBox(const QString& prompt, const QString& title, const QString& initialText,
                                          QLineEdit::EchoMode echo);
};

} // namespace vellora
