/*
 * Tests the rules the options screen applies when a field is left: confirming or undoing a change
 * to the user name or password, refusing a report template that is not on disk, mapping template
 * paths to and from the program's folder, and passing the custom field captions to a registered
 * target. Each test builds a test::TestEnv, queues answers on its scripted prompter before calling
 * a rule, and then inspects what the prompter showed. The user-name and password rules are checked
 * both on the SystemSettings object and on the startup() copies, which must end up equal. The
 * template tests create real files, so each existence check goes to disk.
 */
#include "common/passwordhash.h"
#include "common/startupvalues.h"
#include "options/authenticationchange.h"
#include "options/systemsettings.h"
#include "options/templatefile.h"
#include "options/userfieldcaptions.h"
#include "testenv.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>

using namespace vellora;
using Outcome = AuthenticationChange::Outcome;

namespace {

// The confirmation texts are compared whole, so any change in wording or line breaks fails these
// tests.
const QString kChanged = QStringLiteral("You have changed the UserName.\nIf the new UserName is lost or forgotten\n"
                                        "THERE IS NO WAY TO ACCESS YOUR DATA!\nAre you SURE you want to do this?");
const QString kRemoved =
    QStringLiteral("You have removed the UserName.\nTHIS WILL REMOVE ALL SECURITY!\nAre you SURE you want to do this?");
const QString kPasswordChanged =
    QStringLiteral("You have changed the Password.\nIf the new Password is lost or forgotten\n"
                   "THERE IS NO WAY TO ACCESS YOUR DATA!\nAre you SURE you want to do this?");

// Requires exactly one message since the prompter was made or last cleared; ASSERT_EQ returns only
// from this helper, so the calling test goes on after a failure here.
void expectQuestion(const ScriptedPrompter& p, const QString& text)
{
    ASSERT_EQ(p.shown().size(), 1);
    EXPECT_EQ(p.last().text, text);
    EXPECT_EQ(p.last().title, QStringLiteral("Authentication Change"));
    EXPECT_EQ(p.last().icon, Icon::Critical);
    EXPECT_EQ(p.last().buttons, Buttons::YesNoDefaultNo);
}

// One row of the user-name table: the name before and after editing, the queued answer, the
// expected outcome, and the stored name and password state afterwards.
struct NameCase {
    const char* name;
    const char* previous;
    const char* current;
    // An empty answer means the rule must ask nothing, which the test checks by finding no shown
    // message.
    std::optional<Answer> answer;
    Outcome outcome;
    const char* userAfter;
    bool passwordCleared;
};

class UserNameLeave : public ::testing::TestWithParam<NameCase> {};

TEST_P(UserNameLeave, AsksAndAppliesTheAnswer)
{
    const NameCase& c = GetParam();
    test::TestEnv env;
    SystemSettings s;
    s.userName = QString::fromLatin1(c.previous);
    s.password = QStringLiteral("stored-hash");
    // The startup copies begin equal to the settings, so the closing checks prove that the rule
    // keeps both in step whatever it decides.
    startup().userName = s.userName;
    startup().password = s.password;
    if (c.answer)
        env.prompter().answer(*c.answer);

    EXPECT_EQ(AuthenticationChange::leaveUserName(env.prompter(), QString::fromLatin1(c.previous),
                                                  QString::fromLatin1(c.current), s),
              c.outcome);
    // Only the new name decides the wording: an empty one is a removal, anything else a change.
    if (c.answer)
        expectQuestion(env.prompter(), QString::fromLatin1(c.current).isEmpty() ? kRemoved : kChanged);
    else
        EXPECT_TRUE(env.prompter().shown().isEmpty());
    EXPECT_EQ(s.userName, QString::fromLatin1(c.userAfter));
    EXPECT_EQ(startup().userName, s.userName);
    // Per the table, only a confirmed removal clears the stored password; a declined removal or
    // any change keeps "stored-hash".
    EXPECT_EQ(s.password.isEmpty(), c.passwordCleared);
    EXPECT_EQ(startup().password, s.password);
}

// For example, "boss" to "" answered Yes gives Removed, an empty name and a cleared password,
// while the same answered No gives Restore and "boss" again; equal names, both empty included,
// give None without a question. The lambda names each instance after its name field, which gtest
// requires to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, UserNameLeave,
    ::testing::Values(NameCase{"ChangedKept", "boss", "chief", Answer::Yes, Outcome::Kept, "chief", false},
                      NameCase{"FirstNameKept", "", "chief", Answer::Yes, Outcome::Kept, "chief", false},
                      NameCase{"ChangedDeclined", "boss", "chief", Answer::No, Outcome::Restore, "boss", false},
                      NameCase{"RemovedKept", "boss", "", Answer::Yes, Outcome::Removed, "", true},
                      NameCase{"RemovedDeclined", "boss", "", Answer::No, Outcome::Restore, "boss", false},
                      NameCase{"Unchanged", "boss", "boss", std::nullopt, Outcome::None, "boss", false},
                      NameCase{"StillEmpty", "", "", std::nullopt, Outcome::None, "", false}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

TEST(PasswordLeave, ConfirmedPasswordIsKeptAsItsHashOnly)
{
    test::TestEnv env;
    SystemSettings s;
    s.password = QStringLiteral("old-hash");
    env.prompter().answer(Answer::Yes);
    // The previous value is empty; a confirmed new password is stored as a hash that
    // PasswordHash::verify accepts, never as the typed text, and the startup copy takes the same
    // hash.
    EXPECT_EQ(AuthenticationChange::leavePassword(env.prompter(), {}, QStringLiteral("n3w pass"), s), Outcome::Kept);
    expectQuestion(env.prompter(), kPasswordChanged);
    EXPECT_TRUE(PasswordHash::verify(s.password, QStringLiteral("n3w pass")));
    EXPECT_FALSE(s.password.contains(QStringLiteral("n3w pass")));
    EXPECT_EQ(startup().password, s.password);
}

TEST(PasswordLeave, DeclinedEmptiedOrUnchangedKeepsTheStoredHash)
{
    test::TestEnv env;
    SystemSettings s;
    s.password = QStringLiteral("old-hash");
    env.prompter().answer(Answer::No);
    // Declining gives Restore and leaves "old-hash" in place.
    EXPECT_EQ(AuthenticationChange::leavePassword(env.prompter(), {}, QStringLiteral("x"), s), Outcome::Restore);
    expectQuestion(env.prompter(), kPasswordChanged);
    // Clearing the shown list makes the later emptiness check cover only the next two calls.
    env.prompter().clear();
    // Emptying the field, or leaving it as it was, asks nothing.
    EXPECT_EQ(AuthenticationChange::leavePassword(env.prompter(), QStringLiteral("x"), {}, s), Outcome::None);
    EXPECT_EQ(AuthenticationChange::leavePassword(env.prompter(), QStringLiteral("x"), QStringLiteral("x"), s),
              Outcome::None);
    EXPECT_TRUE(env.prompter().shown().isEmpty());
    EXPECT_EQ(s.password, QStringLiteral("old-hash"));
}

TEST(TemplateFile, MissingTemplateIsNamedWithItsFolder)
{
    test::TestEnv env;
    const QString there = env.file(QStringLiteral("check50.rpt"));
    QFile f(there);
    // An empty file is enough: refuseOnLeave checks only that the file exists.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // A false result lets the user leave the field; true means leaving is refused after a message.
    EXPECT_FALSE(TemplateFile::refuseOnLeave(env.prompter(), there));
    EXPECT_TRUE(env.prompter().shown().isEmpty());

    const QString gone = env.file(QStringLiteral("register.rpt"));
    EXPECT_TRUE(TemplateFile::refuseOnLeave(env.prompter(), gone));
    // The message is the file name, " does not exist in ", then the folder with a trailing slash;
    // it has no title and only an Ok button.
    EXPECT_EQ(env.prompter().last().text, QStringLiteral("register.rpt does not exist in ") + env.root() + u'/');
    EXPECT_TRUE(env.prompter().last().title.isEmpty());
    EXPECT_EQ(env.prompter().last().buttons, Buttons::Ok);
    // A folder is not a template, and neither is an empty field.
    EXPECT_TRUE(TemplateFile::refuseOnLeave(env.prompter(), env.root()));
    EXPECT_TRUE(TemplateFile::refuseOnLeave(env.prompter(), QString()));
    // With an empty field, both the name and the folder parts come out empty, leaving only the
    // middle words.
    EXPECT_EQ(env.prompter().last().text, QStringLiteral(" does not exist in "));
}

TEST(TemplateFile, NamesInTheProgramsFolderAreStoredByNameAndFoundThereAtPrintTime)
{
    test::TestEnv env;
    const QString folder = TemplateFile::programFolder();
    // mkpath creates the program's template folder if it is missing, so the shipped file can be
    // written into it.
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString shipped = folder + QStringLiteral("/check50.rpt");
    const QString elsewhere = env.file(QStringLiteral("mine.rpt"));
    for (const QString& p : {shipped, elsewhere}) {
        // Opening for writing creates an empty file; each QFile closes it when it leaves scope at
        // the end of its pass.
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Per the table, a bare name resolves into the program folder, and so does an absolute path
    // whose file name exists there, even if its own folder is gone; an absolute path whose name is
    // not there stays as written, and empty stays empty.
    const struct {
        QString stored;
        QString resolved;
    } resolves[] = {
        {QStringLiteral("check50.rpt"), shipped},
        {QStringLiteral("/gone/build/templates/check50.rpt"), shipped}, // a database made by another build
        {QStringLiteral("/gone/build/templates/other.rpt"), QStringLiteral("/gone/build/templates/other.rpt")},
        {elsewhere, elsewhere},
        {QString(), QString()},
    };
    for (const auto& c : resolves)
        EXPECT_EQ(TemplateFile::resolve(c.stored), c.resolved) << c.stored.toStdString();
    // storedForm undoes resolve: a file inside the program folder is kept by bare name, any other
    // path whole.
    EXPECT_EQ(TemplateFile::storedForm(shipped), QStringLiteral("check50.rpt"));
    EXPECT_EQ(TemplateFile::storedForm(elsewhere), elsewhere);

    // A bare name is looked for in the program folder, and a missing one is reported with that
    // folder.
    EXPECT_FALSE(TemplateFile::refuseOnLeave(env.prompter(), QStringLiteral("check50.rpt")));
    EXPECT_TRUE(TemplateFile::refuseOnLeave(env.prompter(), QStringLiteral("register.rpt")));
    EXPECT_EQ(env.prompter().last().text, QStringLiteral("register.rpt does not exist in ") + folder + u'/');

    // The dialog opens at the resolved full path, but picking the shipped file returns only its
    // stored form, "check50.rpt".
    env.prompter().answerText(shipped);
    EXPECT_EQ(TemplateFile::browse(env.prompter(), QStringLiteral("check50.rpt")), QStringLiteral("check50.rpt"));
    EXPECT_EQ(env.prompter().last().file.initialPath, shipped);
}

TEST(TemplateFile, BrowseOffersReportFilesFromTheFieldsPath)
{
    test::TestEnv env;
    env.prompter().answerText(QStringLiteral("/srv/t/check50.rpt"));
    // This path lies outside the program folder, so the dialog opens at it unchanged and the
    // chosen path comes back whole.
    EXPECT_EQ(TemplateFile::browse(env.prompter(), QStringLiteral("/srv/old/check50.rpt")),
              QStringLiteral("/srv/t/check50.rpt"));
    const FileRequest& r = env.prompter().last().file;
    EXPECT_EQ(r.title, QStringLiteral("Locate Report"));
    // The filter holds description and pattern pairs separated by pipes.
    EXPECT_EQ(r.filter, QStringLiteral("All Files (*.*)|*.*|Report Files (*.rpt)|*.rpt"));
    EXPECT_EQ(r.initialPath, QStringLiteral("/srv/old/check50.rpt"));
    env.prompter().answerCancel();
    // A cancelled dialog returns no value at all, which is distinct from returning an empty path.
    EXPECT_FALSE(TemplateFile::browse(env.prompter(), {}).has_value());
}

// Records each caption pair it is handed, so the test can see what apply sent.
class RecordingCaptions final : public UserFieldCaptions {
public:
    QList<std::pair<UserFieldCaption, UserFieldCaption>> calls;
    void applyUserFieldCaptions(const UserFieldCaption& a, const UserFieldCaption& b) override { calls.append({a, b}); }
};

TEST(UserFieldCaptions, EmptyLabelGivesASingleBlankAndADisabledField)
{
    SystemSettings s;
    s.user1Label = QStringLiteral("Region");
    // With no target registered, apply must return without effect.
    UserFieldCaptions::apply(s); // nobody registered: nothing to do
    RecordingCaptions target;
    UserFieldCaptions::setCurrent(&target);
    UserFieldCaptions::apply(s);
    // Unregistering stops later tests from reaching this local target after it is destroyed.
    UserFieldCaptions::setCurrent(nullptr);
    ASSERT_EQ(target.calls.size(), 1);
    // A label is passed with its field enabled; the empty second label becomes a single blank with
    // the field disabled, and both arrive in one call.
    EXPECT_EQ(target.calls[0].first, (UserFieldCaption{QStringLiteral("Region"), true}));
    EXPECT_EQ(target.calls[0].second, (UserFieldCaption{QStringLiteral(" "), false}));
}

} // namespace
