#include "common/ui/widgetprompter.h"

#include <functional>
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace vellora;

namespace {

// Acts on the modal box once it is up and settled (it runs its own loop inside the call).
void whenModalShows(std::function<void(QWidget&)> act)
{
    QTimer::singleShot(0, [act = std::move(act)] {
        QTimer::singleShot(0, [act] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr) {
                ADD_FAILURE() << "no box";
                return;
            }
            act(*modal);
        });
    });
}

// Room a window manager's frame takes beside the title: the window's icon and its three buttons.
constexpr int kFrameButtons = 120;

int titleWidth(const QString& title)
{
    return QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(title);
}

TEST(WidgetPrompter, BoxesAreWideEnoughForTheirWholeTitle)
{
    WidgetPrompter prompter;
    for (const QString& title : {QString(), QStringLiteral("Confirm Deletion"), QStringLiteral("Search Criterea")}) {
        const QString shown = title.isEmpty() ? programTitle() : title;
        int width = 0;
        whenModalShows([&](QWidget& box) {
            width = box.width();
            EXPECT_EQ(box.windowTitle(), shown);
            static_cast<QDialog&>(box).reject();
        });
        prompter.message(QStringLiteral("Ok."), title, Icon::None, Buttons::Ok);
        EXPECT_GE(width, titleWidth(shown) + kFrameButtons) << shown.toStdString();

        whenModalShows([&](QWidget& box) {
            width = box.width();
            static_cast<QDialog&>(box).reject();
        });
        EXPECT_FALSE(prompter.input(QStringLiteral("Find:"), title, {}).has_value());
        EXPECT_GE(width, titleWidth(shown) + kFrameButtons) << shown.toStdString();
    }
}

TEST(WidgetPrompter, ChooseShowsTheCallersButtonsAndSaysWhichWasPressed)
{
    WidgetPrompter prompter;
    const QStringList choices{QStringLiteral("Yes"), QStringLiteral("No"),
                              QStringLiteral("Create a new database here")};
    QStringList captions;
    whenModalShows([&](QWidget& box) {
        QAbstractButton* pressed = nullptr;
        for (QAbstractButton* b : static_cast<QMessageBox&>(box).buttons()) {
            captions << b->text();
            if (b->text() == choices[2])
                pressed = b;
        }
        ASSERT_NE(pressed, nullptr);
        pressed->click();
    });
    EXPECT_EQ(prompter.choose(QStringLiteral("Locate database?"), QStringLiteral("Locate System db"), Icon::Question,
                              choices),
              2);
    captions.sort();
    QStringList expected = choices;
    expected.sort();
    EXPECT_EQ(captions, expected);
}

// Enter in a risky question answers No; the text and icon are the caller's.
TEST(WidgetPrompter, EnterInARiskyQuestionAnswersNo)
{
    WidgetPrompter prompter;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    whenModalShows([&](QWidget& box) {
        auto& shown = static_cast<QMessageBox&>(box);
        text = shown.text();
        icon = shown.icon();
        QTest::keyClick(&shown, Qt::Key_Return);
    });
    EXPECT_EQ(prompter.message(QStringLiteral("Continue anyway?"), QStringLiteral("Invalid Routing Number"),
                               Icon::Information, Buttons::YesNoDefaultNo),
              Answer::No);
    EXPECT_EQ(text, QStringLiteral("Continue anyway?"));
    EXPECT_EQ(icon, QMessageBox::Information);

    whenModalShows([](QWidget& box) { QTest::keyClick(&box, Qt::Key_Return); });
    EXPECT_FALSE(prompter.askRisky(QStringLiteral("Delete this record?"), QStringLiteral("Confirm Deletion")));
}

} // namespace

// A risky question starts on its safe answer: Enter alone answers No, or Cancel where there is no No.
TEST(WidgetPrompter, ACautiousQuestionStartsOnItsSafeAnswer)
{
    WidgetPrompter prompter;
    const auto defaultOf = [](QWidget& modal) {
        auto& box = static_cast<QMessageBox&>(modal);
        return box.defaultButton() == nullptr ? QMessageBox::NoButton : box.standardButton(box.defaultButton());
    };
    struct Case {
        Buttons buttons;
        QMessageBox::StandardButton expected;
    };
    const Case cases[] = {
        {Buttons::YesNo, QMessageBox::No},
        {Buttons::YesNoCancel, QMessageBox::No},
        {Buttons::OkCancel, QMessageBox::Cancel},
    };
    for (const Case& c : cases) {
        QMessageBox::StandardButton shown = QMessageBox::NoButton;
        whenModalShows([&](QWidget& box) {
            shown = defaultOf(box);
            static_cast<QMessageBox&>(box).defaultButton()->click();
        });
        const Answer answer = prompter.cautious(QStringLiteral("Print it again?"), {}, Icon::Question, c.buttons);
        EXPECT_EQ(shown, c.expected) << int(c.buttons);
        EXPECT_EQ(answer, c.expected == QMessageBox::No ? Answer::No : Answer::Cancel);
    }
}
