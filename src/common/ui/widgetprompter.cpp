#include "common/ui/widgetprompter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QTimer>

namespace vellora {

namespace {

QString qtFilter(const QString& filter, int index, QString* selected)
{
    QStringList parts;
    const auto pairs = splitFileFilter(filter);
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        QString patterns = pairs[i].second;
        patterns.replace(u';', u' ');
        // "*.*" means every file; Qt spells that "*".
        if (patterns.trimmed() == QLatin1String("*.*"))
            patterns = QStringLiteral("*");
        QString caption = pairs[i].first;
        const qsizetype paren = caption.indexOf(u'(');
        if (paren > 0)
            caption = caption.left(paren).trimmed();
        const QString entry = caption + QLatin1String(" (") + patterns + u')';
        parts.append(entry);
        if (i + 1 == index && selected != nullptr)
            *selected = entry;
    }
    return parts.join(QLatin1String(";;"));
}

// The window manager draws the title beside its own buttons and icon, and a box made as narrow as a short
// text leaves it room for "V…" only: the box is made wide enough for the whole title and that frame.
constexpr int kTitleFrame = 180;

int titleRoom(const QString& title)
{
    return QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(title) + kTitleFrame;
}

void keepTitleWhole(QMessageBox& box)
{
    const int wanted = titleRoom(box.windowTitle());
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                      grid->columnCount());
}

QMessageBox::Icon qtIcon(Icon icon)
{
    switch (icon) {
    case Icon::Information:
        return QMessageBox::Information;
    case Icon::Question:
        return QMessageBox::Question;
    case Icon::Exclamation:
        return QMessageBox::Warning;
    case Icon::Critical:
        return QMessageBox::Critical;
    case Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

QWidget* WidgetPrompter::parent()
{
    return QApplication::activeWindow();
}

int WidgetPrompter::choose(const QString& text, const QString& title, Icon icon, const QStringList& choices)
{
    QMessageBox box(parent());
    box.setWindowTitle(title.isEmpty() ? programTitle() : title);
    box.setText(text);
    box.setIcon(qtIcon(icon));
    QList<QAbstractButton*> buttons;
    for (const QString& caption : choices)
        buttons.append(static_cast<QAbstractButton*>(
            box.addButton(caption, buttons.isEmpty() ? QMessageBox::AcceptRole : QMessageBox::ActionRole)));
    keepTitleWhole(box);
    box.exec();
    return static_cast<int>(buttons.indexOf(box.clickedButton()));
}

Answer WidgetPrompter::message(const QString& text, const QString& title, Icon icon, Buttons buttons)
{
    return messageBox(text, title, icon, buttons, false);
}

Answer WidgetPrompter::cautious(const QString& text, const QString& title, Icon icon, Buttons buttons)
{
    return messageBox(text, title, icon, buttons, true);
}

Answer WidgetPrompter::messageBox(const QString& text, const QString& title, Icon icon, Buttons buttons, bool cautious)
{
    QMessageBox box(parent());
    box.setWindowTitle(title.isEmpty() ? programTitle() : title);
    box.setText(text);
    box.setIcon(qtIcon(icon));
    QMessageBox::StandardButtons set;
    switch (buttons) {
    case Buttons::Ok:
        set = QMessageBox::Ok;
        break;
    case Buttons::OkCancel:
        set = QMessageBox::Ok | QMessageBox::Cancel;
        break;
    case Buttons::YesNo:
    case Buttons::YesNoDefaultNo:
        set = QMessageBox::Yes | QMessageBox::No;
        break;
    case Buttons::YesNoCancel:
        set = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        break;
    case Buttons::RetryCancel:
        set = QMessageBox::Retry | QMessageBox::Cancel;
        break;
    case Buttons::AbortRetryIgnore:
        set = QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
        break;
    }
    box.setStandardButtons(set);
    if (buttons == Buttons::YesNoDefaultNo)
        box.setDefaultButton(QMessageBox::No);
    if (cautious) {
        const QMessageBox::StandardButton safe = set.testFlag(QMessageBox::No) ? QMessageBox::No : QMessageBox::Cancel;
        if (set.testFlag(safe)) {
            box.setDefaultButton(safe);
            box.setEscapeButton(safe);
        }
    }
    keepTitleWhole(box);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    case QMessageBox::Cancel:
        return Answer::Cancel;
    case QMessageBox::Retry:
        return Answer::Retry;
    case QMessageBox::Abort:
        return Answer::Abort;
    case QMessageBox::Ignore:
        return Answer::Ignore;
    default:
        return buttons == Buttons::YesNo || buttons == Buttons::YesNoDefaultNo ? Answer::No : Answer::Ok;
    }
}

std::optional<QString> WidgetPrompter::input(const QString& prompt, const QString& title, const QString& initialText)
{
    return textBox(prompt, title, initialText, QLineEdit::Normal);
}

std::optional<QString> WidgetPrompter::secret(const QString& prompt, const QString& title)
{
    return textBox(prompt, title, {}, QLineEdit::Password);
}

std::optional<QString> WidgetPrompter::textBox(const QString& prompt, const QString& title, const QString& initialText,
                                               QLineEdit::EchoMode echo)
{
    QInputDialog dialog(parent());
    dialog.setWindowTitle(title.isEmpty() ? programTitle() : title);
    dialog.setLabelText(prompt);
    dialog.setTextEchoMode(echo);
    dialog.setTextValue(initialText);
    // Its layout, made as it shows, sets its size: the room for the title goes into that layout.
    QTimer::singleShot(0, &dialog, [&dialog] {
        if (QLayout* layout = dialog.layout()) {
            layout->addItem(
                new QSpacerItem(titleRoom(dialog.windowTitle()), 0, QSizePolicy::Minimum, QSizePolicy::Minimum));
            dialog.adjustSize();
        }
    });
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

std::optional<QString> WidgetPrompter::openFile(const FileRequest& request)
{
    QString selected;
    const QString filter = qtFilter(request.filter, request.filterIndex, &selected);
    const QString file = QFileDialog::getOpenFileName(parent(), request.title, request.initialPath, filter, &selected);
    if (file.isEmpty())
        return std::nullopt;
    return file;
}

std::optional<QString> WidgetPrompter::saveFile(const FileRequest& request)
{
    QString selected;
    const QString filter = qtFilter(request.filter, request.filterIndex, &selected);
    // The program asks its own question before it replaces a file.
    const QString file = QFileDialog::getSaveFileName(parent(), request.title, request.initialPath, filter, &selected,
                                                      QFileDialog::DontConfirmOverwrite);
    if (file.isEmpty())
        return std::nullopt;
    return withFilterEnding(file, request.filter,
                            static_cast<int>(filter.split(QLatin1String(";;")).indexOf(selected)) + 1);
}

std::optional<FontChoice> WidgetPrompter::chooseFont(const QString& title, const FontChoice& current)
{
    QFont initial(current.family);
    initial.setPointSizeF(current.pointSize > 0 ? current.pointSize : 10.0);
    initial.setBold(current.bold);
    initial.setItalic(current.italic);
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, initial, parent(), title);
    if (!ok)
        return std::nullopt;
    return FontChoice{font.family(), font.pointSizeF(), font.bold(), font.italic()};
}

std::optional<ColorNumber> WidgetPrompter::chooseColor(const QString& title, ColorNumber current)
{
    const QColor initial(current & 0xff, (current >> 8) & 0xff, (current >> 16) & 0xff);
    const QColor color = QColorDialog::getColor(initial, parent(), title);
    if (!color.isValid())
        return std::nullopt;
    return static_cast<ColorNumber>(color.red() | (color.green() << 8) | (color.blue() << 16));
}

} // namespace vellora
