#pragma once

#include <optional>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <stdexcept>

namespace vellora {

// Every message box, question, input box and file/font/colour choice goes through a Prompter, so the
// windows, the command line and the tests each answer them their own way.
enum class Icon { None, Information, Question, Exclamation, Critical };
// YesNoDefaultNo is Yes and No with No as the default: for a question whose Yes risks money or data, so
// that Enter alone never accepts the risk.
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore, YesNoDefaultNo };
enum class Answer { Ok, Cancel, Yes, No, Retry, Abort, Ignore };

struct FileRequest {
    QString title;
    QString filter;      // "All Files (*.*)|*.*|MS Access Files (*.mdb)|*.mdb" style: caption|patterns pairs
    int filterIndex = 1; // 1-based entry of the filter preselected
    QString initialPath; // a folder or a file
};

struct FontChoice {
    QString family;
    double pointSize = 10.0;
    bool bold = false;
    bool italic = false;
    bool operator==(const FontChoice&) const = default;
};

// Raised by a prompter that meets a question nobody is there to answer (the command line). It ends the
// work that asked: a handler that reports errors by asking must let it through, not ask again.
class PromptRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Colours are kept as the program stores them: 0x00BBGGRR colour numbers.
using ColorNumber = qint32;

class Prompter {
public:
    virtual ~Prompter() = default;

    // An empty title means the program's own title.
    virtual Answer message(const QString& text, const QString& title = {}, Icon icon = Icon::None,
                           Buttons buttons = Buttons::Ok) = 0;
    // Returns nothing when the box is cancelled.
    virtual std::optional<QString> input(const QString& prompt, const QString& title,
                                         const QString& initialText = {}) = 0;
    // Like input, for a password: what is typed is not shown. By default an ordinary input box.
    virtual std::optional<QString> secret(const QString& prompt, const QString& title);
    virtual std::optional<QString> openFile(const FileRequest& request) = 0;
    virtual std::optional<QString> saveFile(const FileRequest& request) = 0;
    virtual std::optional<FontChoice> chooseFont(const QString& title, const FontChoice& current) = 0;
    virtual std::optional<ColorNumber> chooseColor(const QString& title, ColorNumber current) = 0;

    // A question whose answers are named by the caller, one button each; returns the index of the one
    // chosen, or -1 when the box is closed without one. By default the choices stand on Yes, No and
    // Cancel, in that order.
    virtual int choose(const QString& text, const QString& title, Icon icon, const QStringList& choices);

    // A question whose safe answer is No (or Cancel): the box starts on it, so Enter alone does not take
    // the risk. By default an ordinary question.
    virtual Answer cautious(const QString& text, const QString& title, Icon icon, Buttons buttons)
    {
        return message(text, title, icon, buttons);
    }

    // Shorthand for the many OK-only messages.
    void inform(const QString& text, const QString& title = {}, Icon icon = Icon::None)
    {
        message(text, title, icon, Buttons::Ok);
    }
    bool askYesNo(const QString& text, const QString& title = {}, Icon icon = Icon::Question)
    {
        return message(text, title, icon, Buttons::YesNo) == Answer::Yes;
    }
    // A question whose Yes risks money or data: No is the default.
    bool askRisky(const QString& text, const QString& title = {}, Icon icon = Icon::Question)
    {
        return message(text, title, icon, Buttons::YesNoDefaultNo) == Answer::Yes;
    }
};

// The prompter the running program uses (widgets, console or a test's script).
Prompter& prompter();
void setPrompter(Prompter* prompter);

// The title shown when a message gives none.
QString programTitle();

// Splits a "caption|patterns|caption|patterns" filter into its (caption, patterns) pairs.
QList<QPair<QString, QString>> splitFileFilter(const QString& filter);
// A name typed in a save dialog without an ending gets the ending of the filter entry chosen (from 1),
// when that entry names one ("*.csv"; not "*.*"), as the platform's dialogs do.
QString withFilterEnding(const QString& file, const QString& filter, int chosen);

} // namespace vellora
