/*
 * Drives the login dialog and the new-password dialog through their named child widgets, checking
 * captions, validation prompts, the sign-in result and the account state left behind. Each
 * LoginDialogTest builds a frmLogin on the environment's database and account, and the helpers
 * find children by object name, type into line edits and click buttons with QTest, so the dialog's
 * own handlers run as they would for a user. Messages go to the environment's prompter, so a test
 * reads back the last one and counts how many were shown. The first-sign-in tests clear admin's
 * password before the dialog opens, and answer the new-password dialog from a zero-delay timer
 * because that dialog runs modally inside the OK click.
 */
#include "common/startupvalues.h"
#include "data/connectionstring.h"
#include "security/signin.h"
#include "security/ui/frmlogin.h"
#include "security/ui/newpassworddialog.h"
#include "securityfixture.h"

#include <chrono>
#include <functional>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <vector>

using namespace vellora;

namespace {

class LoginDialogTest : public test::SecurityTest {
protected:
    // Records a non-fatal failure naming the widget when no child has that object name, and
    // returns the pointer either way.
    template <typename W> W* child(QWidget& parent, const char* name)
    {
        W* w = parent.findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Clears first so the typed text replaces whatever an earlier step left there. Passing an
    // empty string leaves the field blank. keyClicks sends real key events, so the dialog's edit
    // handlers fire.
    void type(const char* field, const QString& text)
    {
        QLineEdit* edit = child<QLineEdit>(dialog, field);
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    // A real mouse click rather than a direct slot call, so a disabled button ignores it; the wait
    // test relies on that.
    void click(const char* button) { QTest::mouseClick(child<QPushButton>(dialog, button), Qt::LeftButton); }

    // Built when the fixture is constructed, before SetUp runs, so database changes made in SetUp
    // reach the dialog only through what it reads afterwards, such as on show or when a name is
    // typed.
    frmLogin dialog{env.db(), env.account()};
};

TEST_F(LoginDialogTest, ShowsTheProgramsCaptionsAndHidesThePassword)
{
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Vellora - Login"));
    // Object names paired with the captions they must carry; the cancel button reads Exit.
    const struct {
        const char* name;
        const char* text;
    } buttons[] = {{"cmdOK", "OK"}, {"cmdCancel", "Exit"}, {"btnClear", "Clear Sessions"}};
    for (const auto& b : buttons)
        EXPECT_EQ(child<QPushButton>(dialog, b.name)->text(), QString::fromLatin1(b.text));
    const QLineEdit* name = child<QLineEdit>(dialog, "txtUserName");
    const QLineEdit* password = child<QLineEdit>(dialog, "txtPassword");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    // Collects only the labels bound as buddies to the two edits, then sorts them so the order in
    // which the dialog creates them does not matter.
    QStringList labels;
    for (const QLabel* l : dialog.findChildren<QLabel*>()) {
        if (l->buddy() == name || l->buddy() == password)
            labels.append(l->text());
    }
    labels.sort();
    EXPECT_EQ(labels, (QStringList{QStringLiteral("&Password:"), QStringLiteral("&User Name:")}));
    // The default button is the one that Enter presses.
    EXPECT_TRUE(child<QPushButton>(dialog, "cmdOK")->isDefault());
}

TEST_F(LoginDialogTest, EmptyFieldsAreAskedForAndFocused)
{
    dialog.show();
    EXPECT_FALSE(child<QLabel>(dialog, "lblFirstSignIn")->isVisible()); // admin has a password
    // Focus checks below mean nothing until the window is active, because the application has no
    // focus widget before then.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    // The user name is checked first even when a password is filled in, and focus moves to the
    // field that was empty.
    type("txtPassword", QStringLiteral("admin-pass"));
    click("cmdOK");
    EXPECT_EQ(env.prompter().last().text, QStringLiteral("Please enter User Name."));
    EXPECT_EQ(QApplication::focusWidget(), child<QLineEdit>(dialog, "txtUserName"));

    type("txtUserName", QStringLiteral("admin"));
    // An empty QString clears the password and keeps the user name, so the second check is
    // reached.
    type("txtPassword", {});
    click("cmdOK");
    EXPECT_EQ(env.prompter().last().text, QStringLiteral("Please enter Password."));
    EXPECT_EQ(QApplication::focusWidget(), child<QLineEdit>(dialog, "txtPassword"));
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(LoginDialogTest, WrongPasswordStaysOpenForAnotherTryThenOkCloses)
{
    dialog.show();
    type("txtUserName", QStringLiteral("admin"));
    type("txtPassword", QStringLiteral("guess"));
    click("cmdOK");
    // A wrong password is reported under the program's title and the dialog stays open for another
    // try.
    EXPECT_EQ(env.prompter().last().text, QStringLiteral("Invalid login."));
    EXPECT_EQ(env.prompter().last().title, QStringLiteral("Vellora"));
    EXPECT_TRUE(dialog.isVisible());

    type("txtPassword", QStringLiteral("admin-pass"));
    click("cmdOK");
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(env.account().userName(), QStringLiteral("admin"));
    // Only the earlier failure was shown, so a successful sign-in adds no message of its own.
    EXPECT_EQ(env.prompter().shown().size(), 1);
}

TEST_F(LoginDialogTest, AfterManyFailuresTheWindowShowsTheWaitAndStaysUsable)
{
    // Six failed sign-ins through SignIn build up the count that makes the next try wait; by the
    // assertion below, that wait is 2 seconds.
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(SignIn::signIn(env.db(), env.account(), QStringLiteral("admin"), QStringLiteral("wrong")),
                  SignInStatus::InvalidLogin);
    // Cleared so the later check that nothing slept sees only what the dialog does.
    env.sleeper().clear();
    std::vector<std::chrono::milliseconds> asked;
    std::function<void()> resume;
    // Replaces the dialog's timer with a stub that records each requested wait and keeps the
    // continuation, so the test decides when the wait ends.
    dialog.setWaiter([&](std::chrono::milliseconds wait, std::function<void()> then) {
        asked.push_back(wait);
        resume = std::move(then);
    });
    dialog.show();
    type("txtUserName", QStringLiteral("admin"));
    type("txtPassword", QStringLiteral("admin-pass"));
    click("cmdOK");

    // The wait is shown and runs on the window's timer: nothing is checked yet and the window answers.
    ASSERT_EQ(asked, std::vector<std::chrono::milliseconds>{std::chrono::seconds(2)});
    const QLabel* wait = child<QLabel>(dialog, "lblWait");
    EXPECT_TRUE(wait->isVisible());
    EXPECT_EQ(wait->text(), QStringLiteral("Too many failed sign-ins: the next try waits 2 seconds."));
    EXPECT_FALSE(child<QPushButton>(dialog, "cmdOK")->isEnabled());
    EXPECT_FALSE(env.account().isSignedIn());
    click("cmdOK"); // refused while it waits: still one wait
    EXPECT_EQ(asked.size(), 1u);
    type("txtPassword", QStringLiteral("admin-pass")); // the fields still take typing

    // Once the time has passed the sign-in goes on without waiting again.
    env.clock().set(env.clock().now().addSecs(2));
    resume();
    EXPECT_TRUE(env.sleeper().waits().empty());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(env.account().isSignedIn());
    EXPECT_FALSE(wait->isVisible());
}

TEST_F(LoginDialogTest, ExitClosesWithNobodySignedIn)
{
    dialog.show();
    type("txtUserName", QStringLiteral("admin"));
    type("txtPassword", QStringLiteral("admin-pass"));
    click("cmdCancel");
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(env.account().isSignedIn());
    // Valid credentials were typed, yet Exit writes no log row and signs nobody in.
    EXPECT_EQ(logRows(), 0);
}

TEST_F(LoginDialogTest, ClearSessionsFreesLockedAccountsAndStaysOpen)
{
    // Marks every account as logged in so that Clear Sessions has something to free.
    execute(QStringLiteral("update Users set LoggedIn = 1"));
    dialog.show();
    click("btnClear");
    EXPECT_EQ(env.prompter().last().text, QStringLiteral("Sessions cleared."));
    EXPECT_FALSE(lockedOut(QStringLiteral("admin")));
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(LoginDialogTest, EngineErrorsAreShownAndTheDialogStays)
{
    // A connection that could not be opened: the sign-in's engine error is told.
    env.db().close();
    dialog.show();
    type("txtUserName", QStringLiteral("admin"));
    type("txtPassword", QStringLiteral("admin-pass"));
    click("cmdOK");
    EXPECT_TRUE(env.prompter().last().text.startsWith(QLatin1String("3704 - ")))
        << env.prompter().last().text.toStdString();
    EXPECT_TRUE(dialog.isVisible());

    // Given where the database is, a sign-in tries it again and tells the file's own trouble.
    dialog.setDatabaseLocation(ConnectionString::forPath(env.root() + QStringLiteral("/gone/VL50.mdb")));
    click("cmdOK");
    EXPECT_TRUE(env.prompter().last().text.startsWith(QLatin1String("3024 - ")))
        << env.prompter().last().text.toStdString();
    EXPECT_TRUE(dialog.isVisible());
}

// Acts on the new-password dialog once it is up (it runs modally inside OK).
void whenNewPasswordDialogShows(std::function<void(NewPasswordDialog&)> act)
{
    // A zero-delay single shot runs only once the event loop spins, which here happens inside the
    // modal dialog opened by the OK click. That is why it must be queued before the click. It acts
    // on the first visible NewPasswordDialog among the top-level widgets and adds a failure if
    // none is up.
    QTimer::singleShot(0, [act = std::move(act)] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<NewPasswordDialog*>(w); d != nullptr && d->isVisible()) {
                act(*d);
                return;
            }
        }
        ADD_FAILURE() << "no new-password dialog";
    });
}

// Clears admin's password (UserID 1), shows the dialog and types the name, so OK takes the
// first-sign-in path.
class FirstSignInDialogTest : public LoginDialogTest {
protected:
    void SetUp() override
    {
        LoginDialogTest::SetUp();
        execute(QStringLiteral("update Users set Password = NULL where UserID = 1"));
        dialog.show();
        type("txtUserName", QStringLiteral("admin"));
    }
};

TEST_F(FirstSignInDialogTest, ChoosingAPasswordSignsIn)
{
    const QLabel* notice = child<QLabel>(dialog, "lblFirstSignIn");
    EXPECT_TRUE(notice->isVisible());
    // The notice names the account whose name was typed.
    EXPECT_EQ(notice->text(), QStringLiteral("First sign-in: account admin, choose a password"));
    whenNewPasswordDialogShows([](NewPasswordDialog& d) {
        QTest::keyClicks(d.findChild<QLineEdit*>(QStringLiteral("txtNewPassword")), QStringLiteral("n3w-pass"));
        QTest::keyClicks(d.findChild<QLineEdit*>(QStringLiteral("txtConfirmPassword")), QStringLiteral("n3w-pass"));
        QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);
    });
    click("cmdOK");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(env.account().isSignedIn());
    // The stored value must verify as a hash of the chosen password, and no prompt is shown on
    // success.
    EXPECT_TRUE(PasswordHash::verify(scalar(QStringLiteral("select Password from Users where UserID = 1")).toString(),
                                     QStringLiteral("n3w-pass")));
    EXPECT_TRUE(env.prompter().shown().isEmpty());
}

TEST_F(FirstSignInDialogTest, CancellingTheNewPasswordSignsNobodyIn)
{
    whenNewPasswordDialogShows([](NewPasswordDialog& d) { d.reject(); });
    click("cmdOK");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(env.account().isSignedIn());
    // A cancelled choice leaves the password NULL, so the next sign-in is still a first sign-in.
    EXPECT_TRUE(scalar(QStringLiteral("select Password from Users where UserID = 1")).isNull());
}

TEST(NewPasswordDialog, OkIsRefusedUntilBothEntriesAgree)
{
    // Gives the dialog a prompter to report to, which the assertions then read.
    test::TestEnv env;
    NewPasswordDialog d(QStringLiteral("admin"));
    d.show();
    auto* first = d.findChild<QLineEdit*>(QStringLiteral("txtNewPassword"));
    auto* second = d.findChild<QLineEdit*>(QStringLiteral("txtConfirmPassword"));
    ASSERT_TRUE(first != nullptr && second != nullptr);
    EXPECT_EQ(first->echoMode(), QLineEdit::Password);
    EXPECT_EQ(second->echoMode(), QLineEdit::Password);

    // confirm() is called directly: with both fields empty it asks for a password and does not
    // accept.
    d.confirm();
    EXPECT_EQ(env.prompter().last().text, QStringLiteral("Please enter a new password."));
    first->setText(QStringLiteral("abc"));
    second->setText(QStringLiteral("abd"));
    d.confirm();
    EXPECT_TRUE(env.prompter().last().text.contains(QLatin1String("do not match")));
    // A mismatch empties both fields so both must be typed again, and the dialog stays up.
    EXPECT_TRUE(first->text().isEmpty() && second->text().isEmpty());
    EXPECT_TRUE(d.isVisible());

    first->setText(QStringLiteral("abc"));
    second->setText(QStringLiteral("abc"));
    d.confirm();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.newPassword(), QStringLiteral("abc"));
    // Two prompts for the two refusals; the accepted confirm shows none.
    EXPECT_EQ(env.prompter().shown().size(), 2);
}

} // namespace
