#include "register/routingnumber.h"
#include "testenv.h"

#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>

using namespace vellora;

namespace {

TEST(ValidateRTN, AcceptsOnlyNineDigitsWithTheAbaCheckDigit)
{
    const std::pair<const char*, bool> cases[] = {
        {"011000015", true},  {"021000021", true},   {"122105278", true},
        {"026009593", true},  {"000000000", true},  // the sum 0 is a multiple of 10
        {"011000016", false}, {"021000012", false}, // two digits swapped
        {"12345678", false},  {"0110000150", false}, {"", false},
        {"01100001X", false}, {"1.2345678", false},  {"12345678-", false},
        {"+11000015", false}, {" 11000015", false},  {"1e1000000", false},
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(ValidateRTN(QString::fromLatin1(text)), valid) << text;
}

TEST(ValidateRTN, RefusesDigitsOfOtherScripts)
{
    // Both count as digits to QChar::isDigit; the check digit rule knows only 0-9.
    EXPECT_FALSE(ValidateRTN(QStringLiteral("01100001\uFF15"))); // fullwidth 5
    EXPECT_FALSE(ValidateRTN(QStringLiteral("\u0660\u0661\u0661\u0660\u0660\u0660\u0660\u0661\u0665")));
}

TEST(ValidateRTN, DetectsEverySingleDigitChange)
{
    // The weights 3, 7 and 1 are prime to 10, so any one wrong digit must fail: a wrong weight at any
    // position lets some change through.
    const QString valid = QStringLiteral("122105278");
    ASSERT_TRUE(ValidateRTN(valid));
    for (int pos = 0; pos < 9; ++pos) {
        for (char d = '0'; d <= '9'; ++d) {
            QString changed = valid;
            if (changed[pos] == QLatin1Char(d))
                continue;
            changed[pos] = QLatin1Char(d);
            EXPECT_FALSE(ValidateRTN(changed)) << changed.toStdString();
        }
    }
}

struct LeaveCase {
    const char* name;
    const char* text;
    std::optional<Answer> answer; // to the "Continue anyway?" question, when it is asked
    const char* message;          // nullptr: nothing shown
    bool focusBack;
};

class RoutingLeave : public ::testing::TestWithParam<LeaveCase> {};

TEST_P(RoutingLeave, ShowsTheRightMessageAndDecidesTheFocus)
{
    const LeaveCase& c = GetParam();
    test::TestEnv env;
    if (c.answer)
        env.prompter().answer(*c.answer);
    EXPECT_EQ(checkRoutingFieldOnLeave(env.prompter(), QString::fromLatin1(c.text)), c.focusBack);
    const auto& shown = env.prompter().shown();
    if (c.message == nullptr) {
        EXPECT_TRUE(shown.isEmpty());
        return;
    }
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].text, QString::fromLatin1(c.message));
    if (c.answer) {
        EXPECT_EQ(shown[0].title, QStringLiteral("Invalid Routing Number"));
        EXPECT_EQ(shown[0].icon, Icon::Information);
        EXPECT_EQ(shown[0].buttons, Buttons::YesNoDefaultNo) << "Enter alone must not accept the number";
    } else {
        EXPECT_TRUE(shown[0].title.isEmpty());
        EXPECT_EQ(shown[0].icon, Icon::None);
        EXPECT_EQ(shown[0].buttons, Buttons::Ok);
    }
    EXPECT_TRUE(env.prompter().allAnswersUsed());
}

constexpr const char* kQuestion = "Routing Number does NOT appear to be valid.  Continue anyway?";

INSTANTIATE_TEST_SUITE_P(
    Cases, RoutingLeave,
    ::testing::Values(LeaveCase{"Empty", "", std::nullopt, nullptr, false},
                      LeaveCase{"Valid", "011000015", std::nullopt, nullptr, false},
                      LeaveCase{"BadCheckDigitKept", "011000016", Answer::Yes, kQuestion, false},
                      LeaveCase{"BadCheckDigitRefused", "011000016", Answer::No, kQuestion, true},
                      LeaveCase{"EightDigits", "12345678", std::nullopt, "Wrong number of characters in RTN", true},
                      LeaveCase{"TenDigits", "0110000150", std::nullopt, "Wrong number of characters in RTN", true},
                      LeaveCase{"Letter", "12345678X", std::nullopt, "Invalid characters in RTN", true},
                      LeaveCase{"Blank", "0110 0015", std::nullopt, "Invalid characters in RTN", true},
                      // Numeric to the number test and nine long: only the checksum catches these.
                      LeaveCase{"DecimalPoint", "1.2345678", Answer::No, kQuestion, true},
                      LeaveCase{"TrailingMinus", "12345678-", Answer::Yes, kQuestion, false},
                      LeaveCase{"LeadingBlank", " 11000015", Answer::No, kQuestion, true},
                      LeaveCase{"GroupComma", "1,100,001", Answer::No, kQuestion, true}),
    [](const ::testing::TestParamInfo<LeaveCase>& info) { return std::string(info.param.name); });

// A prompter that cannot ask: the question fails as a run-time error would.
class FailingQuestions final : public Prompter {
public:
    QStringList texts;
    Answer message(const QString& text, const QString& title, Icon, Buttons buttons) override
    {
        if (buttons != Buttons::Ok)
            throw std::runtime_error("Permission denied");
        EXPECT_TRUE(title.isEmpty());
        texts.append(text);
        return Answer::Ok;
    }
    std::optional<QString> input(const QString&, const QString&, const QString&) override { return {}; }
    std::optional<QString> openFile(const FileRequest&) override { return {}; }
    std::optional<QString> saveFile(const FileRequest&) override { return {}; }
    std::optional<FontChoice> chooseFont(const QString&, const FontChoice&) override { return {}; }
    std::optional<ColorNumber> chooseColor(const QString&, ColorNumber) override { return {}; }
};

TEST(RoutingLeave, RunTimeErrorIsReportedAndKeepsTheFocus)
{
    test::TestEnv env;
    FailingQuestions failing;
    EXPECT_TRUE(checkRoutingFieldOnLeave(failing, QStringLiteral("011000016")));
    EXPECT_EQ(failing.texts, QStringList{QStringLiteral("Could not parse RTN: Permission denied")});
}

} // namespace
