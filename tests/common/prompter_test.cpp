#include "common/consoleprompter.h"
#include "common/scriptedprompter.h"

#include <gtest/gtest.h>

using namespace vellora;

namespace {

TEST(ScriptedPrompter, RecordsExactlyWhatWasShownAndAnswersInOrder)
{
    ScriptedPrompter script;
    Prompter& p = script;
    script.answer(Answer::No);
    script.answerText(QStringLiteral("JO"));
    script.answerCancel();
    p.inform(QStringLiteral("Invalid login."));
    EXPECT_FALSE(p.askYesNo(QStringLiteral("Exit Vellora now?"), QStringLiteral("Confirm Application Close")));
    EXPECT_EQ(p.input(QStringLiteral("Enter city to search for."), QStringLiteral("Search Criterea")),
              std::optional<QString>(QStringLiteral("JO")));
    EXPECT_FALSE(p.openFile({QStringLiteral("Please Find Database Path"), {}, 2, {}}).has_value());
    ASSERT_EQ(script.shown().size(), 4);
    EXPECT_EQ(script.shown()[0].text, QStringLiteral("Invalid login."));
    EXPECT_EQ(script.shown()[0].buttons, Buttons::Ok);
    EXPECT_EQ(script.shown()[1].title, QStringLiteral("Confirm Application Close"));
    EXPECT_EQ(script.shown()[1].icon, Icon::Question);
    EXPECT_EQ(script.shown()[3].file.filterIndex, 2);
    EXPECT_TRUE(script.allAnswersUsed());
}

TEST(ScriptedPrompter, UnscriptedQuestionFailsLoudly)
{
    ScriptedPrompter p;
    EXPECT_THROW(p.askYesNo(QStringLiteral("Locate database?")), ScriptedPrompter::Unexpected);
}

TEST(ConsolePrompter, RefusesQuestionsUnlessGivenAStandingAnswer)
{
    ConsolePrompter console;
    Prompter& p = console;
    EXPECT_EQ(p.message(QStringLiteral("Done."), {}, Icon::None, Buttons::Ok), Answer::Ok);
    EXPECT_THROW(p.askYesNo(QStringLiteral("Continue anyway?")), PromptRefused);
    EXPECT_THROW(p.openFile({}), PromptRefused);
    console.setStandingAnswer(Answer::Yes);
    EXPECT_TRUE(p.askYesNo(QStringLiteral("Continue anyway?")));
}

// A message may quote a stored name: its control characters are shown on the terminal, not acted on.
TEST(ConsolePrompter, ShowsControlCharactersInsteadOfSendingThem)
{
    ConsolePrompter console;
    testing::internal::CaptureStderr();
    console.message(QStringLiteral("Bank\x1b[2J\u009b31m\tdone\r\nnext\x7f"), QStringLiteral("Deposit"), Icon::None,
                    Buttons::Ok);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Deposit: Bank\\x1B[2J\\u009B31m\\x09done / next\\x7F\n");
}

TEST(FileFilter, SplitsCaptionPatternPairs)
{
    const auto pairs = splitFileFilter(QStringLiteral("All Files (*.*)|*.*|MS Access Files (*.mdb)|*.mdb"));
    ASSERT_EQ(pairs.size(), 2);
    EXPECT_EQ(pairs[1].first, QStringLiteral("MS Access Files (*.mdb)"));
    EXPECT_EQ(pairs[1].second, QStringLiteral("*.mdb"));
}

} // namespace
