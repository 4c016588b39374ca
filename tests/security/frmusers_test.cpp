/*
 * Exercises the users dialog: the account list, the name, hidden ID and password fields, and one
 * check box per right, grouped under captioned frames. Tests add accounts through the fixture,
 * build frmUsers on the environment's context and act on its children by object name. What is
 * enabled follows the selected account: admin's name and rights are locked, and the signed-in
 * account cannot delete itself. Save checks the name and the password through prompts, then
 * inserts a new account or updates the shown one. Delete asks first through the prompter, whose
 * scripted answer decides whether the row goes.
 */
#include "security/rightcaptions.h"
#include "security/ui/frmusers.h"
#include "securityfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

using namespace vellora;

namespace {

// The users dialog over a fresh database, opened by admin (UserID 1) unless a test signs in another.
class UsersDialogTest : public test::SecurityTest {
protected:
    void SetUp() override
    {
        SecurityTest::SetUp();
        signInAs(QStringLiteral("1"), QStringLiteral("admin"));
    }
    // Replaces the session's ID and name and applies set() to its rights. A test calls it again
    // before building the dialog when it needs to act as another account.
    void signInAs(const QString& id, const QString& name)
    {
        UserSession::Rights all;
        all.set();
        env.account().set(id, name, all);
    }
    // Static and given the parent explicitly, since each test builds its own dialog. On a missing
    // child it records a failure and still returns the null pointer.
    template <typename W> static W* child(QWidget& parent, const QString& name)
    {
        W* w = parent.findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    static QLineEdit* field(QWidget& d, const char* name) { return child<QLineEdit>(d, QString::fromLatin1(name)); }
    static void click(QWidget& d, const char* name)
    {
        QTest::mouseClick(child<QPushButton>(d, QString::fromLatin1(name)), Qt::LeftButton);
    }
    // One box per entry of rightCaptions, in that order. The groups test indexes this list by
    // Permission value, so it relies on that order following the enum.
    static QList<QCheckBox*> rightBoxes(QWidget& d)
    {
        QList<QCheckBox*> boxes;
        for (const RightCaption& r : rightCaptions())
            boxes.append(child<QCheckBox>(d, rightCheckBoxName(r.right)));
        return boxes;
    }
    // Selecting sets the current item, which makes the dialog load that account. The ASSERT
    // returns only from this helper, so the calling test goes on after a failure.
    static void select(QWidget& d, const QString& name)
    {
        auto* list = child<QListWidget>(d, QStringLiteral("lstUsers"));
        const auto items = list->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << name.toStdString();
        list->setCurrentItem(items.first());
    }
};

TEST_F(UsersDialogTest, OpensOnAdminWithItsNameRightsAndDeleteGreyed)
{
    // The clerk's only right is PrintCheck.
    addUser({QStringLiteral("clerk"), QStringLiteral("pw"), {QStringLiteral("PrintCheck")}});
    frmUsers dialog(env.context());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Users"));
    auto* list = child<QListWidget>(dialog, QStringLiteral("lstUsers"));
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->currentItem()->text(), QStringLiteral("admin"));
    EXPECT_EQ(field(dialog, "txtUserName")->text(), QStringLiteral("admin"));
    EXPECT_EQ(field(dialog, "txtUserID")->text(), QStringLiteral("1"));
    EXPECT_TRUE(field(dialog, "txtUserID")->isHidden());
    // An existing account's password is never shown back; the field stays empty.
    EXPECT_TRUE(field(dialog, "txtPassword")->text().isEmpty());
    EXPECT_EQ(field(dialog, "txtPassword")->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(field(dialog, "txtUserName")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(dialog, QStringLiteral("btnDelete"))->isEnabled());
    for (QCheckBox* box : rightBoxes(dialog)) {
        EXPECT_TRUE(box->isChecked()) << box->objectName().toStdString();
        EXPECT_FALSE(box->isEnabled()) << box->objectName().toStdString();
    }

    // Another account: everything editable, its own rights shown.
    select(dialog, QStringLiteral("clerk"));
    EXPECT_TRUE(field(dialog, "txtUserName")->isEnabled());
    EXPECT_TRUE(child<QPushButton>(dialog, QStringLiteral("btnDelete"))->isEnabled());
    for (QCheckBox* box : rightBoxes(dialog)) {
        EXPECT_TRUE(box->isEnabled());
        // Box names are compared as "chk" plus the right, so chkPrintCheck must be the clerk's
        // only checked box.
        EXPECT_EQ(box->isChecked(), box->objectName() == QLatin1String("chkPrintCheck"));
    }
}

TEST_F(UsersDialogTest, BoxesSitInTheirGroupsWithTheirCaptions)
{
    frmUsers dialog(env.context());
    const QList<QCheckBox*> boxes = rightBoxes(dialog);
    ASSERT_EQ(boxes.size(), kPermissionCount);
    // Reads the title of the box's direct parent, so each box must sit straight inside its
    // QGroupBox.
    const auto group = [](const QCheckBox* box) { return qobject_cast<QGroupBox*>(box->parentWidget())->title(); };
    const struct {
        Permission right;
        const char* group;
        const char* caption;
    } samples[] = {
        {Permission::FileImport, "- File -", "Import"},
        {Permission::PrintBlank, "- Print -", "Blank Check"},
        {Permission::CheckReissue, "- Check -", "Reissue Draft"},
        {Permission::CustContact, "- Customer Information -", "Contact name"},
        {Permission::DraftCheckNum, "- Draft Information -", "Draft #"},
        {Permission::TransactCustomCheck, "- Transaction Type -", "Custom Draft"},
        {Permission::BankFraction, "- Bank Information -", "Fraction Code"},
    };
    for (const auto& s : samples) {
        const QCheckBox* box = boxes[static_cast<int>(s.right)];
        EXPECT_EQ(box->text(), QLatin1String(s.caption));
        EXPECT_EQ(group(box), QLatin1String(s.group));
    }
    // Seven inner frames under the security settings frame, one for each group sampled above.
    EXPECT_EQ(child<QGroupBox>(dialog, QStringLiteral("fraSecuritySettings"))->findChildren<QGroupBox*>().size(), 7);
}

TEST_F(UsersDialogTest, OwnAccountCannotBeDeleted)
{
    // Signed in as the clerk, the clerk's own row keeps its name editable but cannot be deleted,
    // while another account can.
    const qint64 clerk = addUser({QStringLiteral("clerk"), QStringLiteral("pw")});
    addUser({QStringLiteral("temp"), QStringLiteral("pw")});
    signInAs(QString::number(clerk), QStringLiteral("clerk"));
    frmUsers dialog(env.context());
    select(dialog, QStringLiteral("clerk"));
    EXPECT_TRUE(field(dialog, "txtUserName")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(dialog, QStringLiteral("btnDelete"))->isEnabled());
    select(dialog, QStringLiteral("temp"));
    EXPECT_TRUE(child<QPushButton>(dialog, QStringLiteral("btnDelete"))->isEnabled());
}

TEST_F(UsersDialogTest, NewUserStartsWithNoRightsOrAnotherAccountsAndSaveInsertsThenUpdates)
{
    frmUsers dialog(env.context());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    click(dialog, "btnAddNew");
    EXPECT_TRUE(field(dialog, "txtUserName")->text().isEmpty());
    EXPECT_TRUE(field(dialog, "txtUserID")->text().isEmpty());
    EXPECT_TRUE(field(dialog, "txtUserName")->isEnabled());
    // Delete is enabled for an account that is not saved yet; clicking it is harmless, as checked
    // below.
    EXPECT_TRUE(child<QPushButton>(dialog, QStringLiteral("btnDelete"))->isEnabled());
    for (QCheckBox* box : rightBoxes(dialog))
        EXPECT_TRUE(!box->isChecked() && box->isEnabled());
    // The rights of an account chosen under "Rights like:" are a start: here admin's, every one.
    auto* like = child<QComboBox>(dialog, QStringLiteral("cmbRightsLike"));
    // admin sits at index 1 of the Rights like combo.
    ASSERT_EQ(like->findText(QStringLiteral("admin")), 1);
    like->setCurrentIndex(1);
    // setCurrentIndex alone does not emit activated, so the signal is raised by hand to copy
    // admin's rights into the boxes.
    emit like->activated(1);
    for (QCheckBox* box : rightBoxes(dialog))
        EXPECT_TRUE(box->isChecked()) << box->objectName().toStdString();
    EXPECT_TRUE(field(dialog, "txtUserID")->text().isEmpty()) << "still a new account";

    // Delete with nothing saved shown asks nothing and runs nothing.
    click(dialog, "btnDelete");
    EXPECT_TRUE(env.prompter().shown().isEmpty());

    QTest::keyClicks(field(dialog, "txtUserName"), QStringLiteral("d'Arcy"));
    click(dialog, "btnSave");
    // A new account must have a password, and focus goes to that field.
    EXPECT_EQ(env.prompter().last().text, QStringLiteral("Password is required."));
    EXPECT_TRUE(field(dialog, "txtPassword")->hasFocus());

    QTest::keyClicks(field(dialog, "txtPassword"), QStringLiteral("pw"));
    child<QCheckBox>(dialog, QStringLiteral("chkFileUsers"))->setChecked(false);
    click(dialog, "btnSave");
    EXPECT_EQ(env.prompter().last().text, QStringLiteral("User information has been saved successfully."));
    const QString id = scalar(QStringLiteral("select UserID from Users where UserName = 'd''Arcy'")).toString();
    EXPECT_EQ(field(dialog, "txtUserID")->text(), id);
    EXPECT_TRUE(field(dialog, "txtPassword")->text().isEmpty());
    // The stored flag reads 0 for a cleared box and -1 for a checked one, as the second Save
    // shows.
    EXPECT_EQ(scalar(QStringLiteral("select FileUsers from Users where UserID = ?"), {id}).toInt(), 0);
    auto* list = child<QListWidget>(dialog, QStringLiteral("lstUsers"));
    // The list gains the new account and selects it.
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(list->currentItem()->text(), QStringLiteral("d'Arcy"));

    // The second Save updates the same row, keeping its password.
    child<QCheckBox>(dialog, QStringLiteral("chkFileUsers"))->setChecked(true);
    click(dialog, "btnSave");
    // The count stays at 2, so the second Save updated the row instead of inserting another. An
    // empty password field keeps the stored hash.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from Users")).toInt(), 2);
    EXPECT_EQ(scalar(QStringLiteral("select FileUsers from Users where UserID = ?"), {id}).toInt(), -1);
    EXPECT_TRUE(
        PasswordHash::verify(scalar(QStringLiteral("select [Password] from Users where UserID = ?"), {id}).toString(),
                             QStringLiteral("pw")));

    // New User leaves no account highlighted: a click on the one that was loads it again.
    click(dialog, "btnAddNew");
    EXPECT_EQ(list->currentItem(), nullptr);
    EXPECT_TRUE(list->selectedItems().isEmpty());
    // Clicks at each item's centre must load the account, and must load it again when the same
    // item is clicked after New User cleared the selection.
    for (const QString& name : {QStringLiteral("d'Arcy"), QStringLiteral("admin")}) {
        const auto items = list->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(items.first()).center());
        EXPECT_EQ(field(dialog, "txtUserName")->text(), name);
        click(dialog, "btnAddNew");
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(items.first()).center());
        EXPECT_EQ(field(dialog, "txtUserName")->text(), name) << "clicked again after New User";
    }
}

TEST_F(UsersDialogTest, TakenNameOrOneWithAControlCharacterIsRefusedAndDeleteAsksFirst)
{
    addUser({QStringLiteral("clerk"), QStringLiteral("pw")});
    frmUsers dialog(env.context());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    // addNew() is called directly rather than through its button.
    dialog.addNew();
    // "Clerk" is refused against "clerk", so the taken-name check ignores case. The typed name is
    // kept and focus returns to it.
    QTest::keyClicks(field(dialog, "txtUserName"), QStringLiteral("Clerk"));
    QTest::keyClicks(field(dialog, "txtPassword"), QStringLiteral("pw"));
    click(dialog, "btnSave");
    EXPECT_EQ(env.prompter().last().text, QStringLiteral("Username is already in use, please choose a different one."));
    EXPECT_TRUE(field(dialog, "txtUserName")->hasFocus());
    EXPECT_EQ(field(dialog, "txtUserName")->text(), QStringLiteral("Clerk"));
    // Pasted, as it cannot be typed.
    field(dialog, "txtUserName")->setText(QStringLiteral("Clerk\x1b[2J"));
    click(dialog, "btnSave");
    EXPECT_EQ(env.prompter().last().text,
              QStringLiteral("The user name may not hold a control character, such as a tab, a line break or an "
                             "escape."));
    EXPECT_TRUE(field(dialog, "txtUserName")->hasFocus());

    select(dialog, QStringLiteral("clerk"));
    // The scripted No leaves both accounts in place, and the question defaults to No.
    env.prompter().answer(Answer::No);
    click(dialog, "btnDelete");
    EXPECT_EQ(env.prompter().last().text, QStringLiteral("Are you sure you want to delete this user?"));
    EXPECT_EQ(env.prompter().last().buttons, Buttons::YesNoDefaultNo);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from Users")).toInt(), 2);

    env.prompter().answer(Answer::Yes);
    // A Yes removes the row, shrinks the list and empties the shown fields.
    click(dialog, "btnDelete");
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from Users")).toInt(), 1);
    EXPECT_EQ(child<QListWidget>(dialog, QStringLiteral("lstUsers"))->count(), 1);
    EXPECT_TRUE(field(dialog, "txtUserID")->text().isEmpty());
    EXPECT_TRUE(field(dialog, "txtUserName")->text().isEmpty());
}

} // namespace
