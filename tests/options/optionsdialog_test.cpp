#include "common/machinestore.h"
#include "common/passwordhash.h"
#include "common/startupvalues.h"
#include "data/connection.h"
#include "help/ui/frmbrowser.h"
#include "options/stocksettings.h"
#include "options/systemsettings.h"
#include "options/ui/optionsdialog.h"
#include "options/userfieldcaptions.h"
#include "signedin.h"
#include "testenv.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace vellora;

namespace {

class RecordingCaptions final : public UserFieldCaptions {
public:
    QList<std::pair<UserFieldCaption, UserFieldCaption>> calls;
    void applyUserFieldCaptions(const UserFieldCaption& a, const UserFieldCaption& b) override { calls.append({a, b}); }
};

template <class W> W* child(QWidget* parent, const char* name)
{
    W* w = parent->findChild<W*>(QLatin1String(name));
    if (w == nullptr)
        ADD_FAILURE() << "no " << name;
    return w;
}

class OptionsDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        startup() = StartupValues();
        m_path = m_env.createDatabase();
        startup().dbPath = m_path;
    }
    void TearDown() override
    {
        UserFieldCaptions::setCurrent(nullptr);
        startup() = StartupValues();
    }

    // Start-up's way: made and loaded while hidden.
    void load(const QString& rowChanges = {})
    {
        if (!rowChanges.isEmpty())
            sql(QStringLiteral("UPDATE System SET ") + rowChanges);
        m_dialog = std::make_unique<OptionsDialog>(m_env.context());
        ASSERT_TRUE(m_dialog->loadSettings());
    }
    QVariant sql(const QString& text)
    {
        Connection c;
        c.openFile(m_path, test::TestEnv::password());
        return c.scalar(text);
    }
    QLineEdit* edit(const char* name) { return child<QLineEdit>(m_dialog.get(), name); }
    QPushButton* button(const char* name) { return child<QPushButton>(m_dialog.get(), name); }

    // Focus moves only inside an active window.
    void showActive()
    {
        m_dialog->show();
        m_dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_dialog.get()));
    }
    void enter(QWidget* field)
    {
        field->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
    }
    // Leaves the focused field for txtDefAccount, as a Tab or a click would.
    void leaveTo(QWidget* next = nullptr)
    {
        (next != nullptr ? next : edit("txtDefAccount"))->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    void retype(QLineEdit* field, const QString& text)
    {
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
    }

    test::TestEnv m_env;
    test::SignedIn m_signedIn{m_env.account()}; // every right: the rights checks are tested on their own
    QString m_path;
    std::unique_ptr<OptionsDialog> m_dialog;
};

TEST(OptionsDialogFresh, HasTheDesignerDefaultsAndEveryControlWithItsCaption)
{
    test::TestEnv env;
    OptionsDialog d{env.context()};
    EXPECT_EQ(d.objectName(), QStringLiteral("frmOptions"));
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Options"));
    EXPECT_FALSE(d.isModal());
    EXPECT_EQ(child<QLineEdit>(&d, "txtChecks")->font().family(), QStringLiteral("Brush Script MT"));
    EXPECT_EQ(child<QLineEdit>(&d, "txtMICR")->font().family(), QStringLiteral("MICR E13B"));
    EXPECT_EQ(child<QLineEdit>(&d, "txtMICR")->text(), QStringLiteral("A0123A B567C"));

    // Each field with the caption of its label.
    const std::pair<const char*, const char*> labelled[] = {
        {"txtUser", "Administrative User Login Name"},
        {"txtPassword", "Admin User Password"},
        {"txtDEUser", "Data Entry User Login Name"},
        {"txtDEPassword", "Data Entry User Password"},
        {"txtDefAccount", "Account Number"},
        {"txtPayee", "Payee:"},
        {"txtRTN", "Routing Number"},
        {"txtUser1", "Field 1"},
        {"txtUser2", "Field 2"},
        {"txtCheckReportFile", "Check Template File"},
        {"txtRegRptFile", "Register Template File"},
        {"txtChecks", "Signature Font"},
        {"txtReport", "Check Font"},
    };
    const auto labels = d.findChildren<QLabel*>();
    for (const auto& [field, caption] : labelled) {
        QWidget* w = child<QLineEdit>(&d, field);
        const bool found = std::any_of(labels.begin(), labels.end(), [&](QLabel* l) {
            return l->buddy() == w && l->text() == QLatin1String(caption);
        });
        EXPECT_TRUE(found) << field << " lacks its label " << caption;
    }
    // The frames, each holding its own controls.
    const std::pair<const char*, const char*> framed[] = {
        {"Database Path", "txtdbPath"}, {"Signature", "txtChecks"}, {"Check", "txtReport"}, {"MICR", "txtMICR"},
        {"User Fields", "txtUser2"},
    };
    const auto frames = d.findChildren<QGroupBox*>();
    for (const auto& [title, field] : framed) {
        const auto it = std::find_if(frames.begin(), frames.end(),
                                     [&](QGroupBox* g) { return g->title() == QLatin1String(title); });
        ASSERT_NE(it, frames.end()) << title;
        EXPECT_TRUE((*it)->isAncestorOf(child<QLineEdit>(&d, field))) << title;
    }
    EXPECT_EQ(child<QCheckBox>(&d, "Check1")->text(), QStringLiteral("Use Default Account Information"));
    for (const char* name : {"cmdSigFont", "cmdReportFont", "cmdMICRFont"})
        EXPECT_EQ(child<QPushButton>(&d, name)->text(), QStringLiteral("Change"));
    for (const char* name : {"Command1", "Command3", "cmdBrowseBatchCheckFile", "cmdBrowseSingleCheck", "cmdSigColor",
                             "cmdReportColor", "cmdPath"})
        EXPECT_TRUE(child<QPushButton>(&d, name)->isEnabled()) << name;
    EXPECT_EQ(child<QPushButton>(&d, "cmdPath")->text(), QStringLiteral("Browse"));
    EXPECT_EQ(child<QPushButton>(&d, "cmdServer")->text(), QStringLiteral("Server..."));
}

TEST_F(OptionsDialogTest, TheHelpButtonOpensTheHelpBrowserBesideTheDialog)
{
    load();
    m_dialog->show();
    child<QPushButton>(m_dialog.get(), "Command3")->click();
    QPointer<frmBrowser> browser;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<frmBrowser*>(w))
            browser = b;
    ASSERT_FALSE(browser.isNull());
    EXPECT_TRUE(browser->isVisible());
    EXPECT_TRUE(m_dialog->isVisible()); // it does not wait for the browser
    browser->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return browser.isNull(); }));
}

TEST_F(OptionsDialogTest, LoadShowsTheRowButNeverTheStoredPasswords)
{
    const QString adminHash = PasswordHash::hash(QStringLiteral("admin-secret"));
    const QString deHash = PasswordHash::hash(QStringLiteral("clerk-secret"));
    load(QStringLiteral("UserName = 'boss', Password = '%1', DUSN = 'clerk', DEPwd = '%2', DefaultPayee = 'ACME', "
                        "UseAccountDefaults = -1, User1Label = 'Region', DefaultRoutingNum = '011000015'")
             .arg(adminHash, deHash));
    EXPECT_FALSE(m_dialog->isVisible());
    EXPECT_EQ(edit("txtdbPath")->text(), m_path);
    EXPECT_EQ(edit("txtUser")->text(), QStringLiteral("boss"));
    EXPECT_TRUE(edit("txtPassword")->text().isEmpty());
    EXPECT_EQ(edit("txtDEUser")->text(), QStringLiteral("clerk"));
    EXPECT_TRUE(edit("txtDEPassword")->text().isEmpty());
    EXPECT_EQ(edit("txtPayee")->text(), QStringLiteral("ACME"));
    EXPECT_EQ(edit("txtRTN")->text(), QStringLiteral("011000015"));
    EXPECT_EQ(edit("txtUser1")->text(), QStringLiteral("Region"));
    EXPECT_TRUE(edit("txtRegRptFile")->text().endsWith(QStringLiteral("/register.rpt")));
    EXPECT_TRUE(edit("txtCheckReportFile")->text().endsWith(QStringLiteral("/check50.rpt")));
    EXPECT_TRUE(child<QCheckBox>(m_dialog.get(), "Check1")->isChecked());
    EXPECT_EQ(edit("txtChecks")->font().family(), QStringLiteral("DejaVu Serif"));
    EXPECT_TRUE(edit("txtChecks")->font().italic());
    EXPECT_EQ(edit("txtMICR")->font().pointSizeF(), 12);
    for (const char* name : {"txtPassword", "txtDEUser", "txtDEPassword"})
        EXPECT_TRUE(edit(name)->isEnabled()) << name;
    // The start-up copies hold the hashes.
    EXPECT_EQ(startup().password, adminHash);
    EXPECT_EQ(startup().dePwd, deHash);
    EXPECT_EQ(liveSettings().defaultPayee, QStringLiteral("ACME"));
}

TEST_F(OptionsDialogTest, WithoutAnAdministrativeLoginTheOtherLoginsAreGreyed)
{
    load();
    for (const char* name : {"txtPassword", "txtDEUser", "txtDEPassword"}) {
        EXPECT_FALSE(edit(name)->isEnabled()) << name;
        EXPECT_EQ(edit(name)->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Button)) << name;
    }
}

TEST_F(OptionsDialogTest, EditsReachTheLiveCopyAndSaveThenReloadShowsThem)
{
    load(QStringLiteral("UserName = 'boss'"));
    retype(edit("txtPayee"), QStringLiteral("O'Hara Supply"));
    retype(edit("txtDefAccount"), QStringLiteral("5550001"));
    retype(edit("txtRTN"), QStringLiteral("021000021"));
    retype(edit("txtUser1"), QStringLiteral("Region"));
    retype(edit("txtDEUser"), QStringLiteral("clerk"));
    retype(edit("txtDEPassword"), QStringLiteral("typing"));
    child<QCheckBox>(m_dialog.get(), "Check1")->click();
    // Read by the rest of the program before anything is saved.
    EXPECT_EQ(liveSettings().defaultPayee, QStringLiteral("O'Hara Supply"));
    EXPECT_EQ(liveSettings().defaultRoutingNum, QStringLiteral("021000021"));
    EXPECT_TRUE(liveSettings().useAccountDefaults);

    m_dialog->show();
    button("Command1")->click();
    EXPECT_FALSE(m_dialog->isVisible());
    EXPECT_TRUE(m_env.prompter().shown().isEmpty()) << m_env.prompter().texts().join(u'|').toStdString();
    EXPECT_TRUE(edit("txtDEPassword")->text().isEmpty());
    EXPECT_TRUE(
        PasswordHash::verify(sql(QStringLiteral("select DEPwd from System")).toString(), QStringLiteral("typing")));
    EXPECT_EQ(startup().dusn, QStringLiteral("clerk"));

    OptionsDialog again{m_env.context()};
    ASSERT_TRUE(again.loadSettings());
    EXPECT_EQ(child<QLineEdit>(&again, "txtPayee")->text(), QStringLiteral("O'Hara Supply"));
    EXPECT_EQ(child<QLineEdit>(&again, "txtDefAccount")->text(), QStringLiteral("5550001"));
    EXPECT_EQ(child<QLineEdit>(&again, "txtRTN")->text(), QStringLiteral("021000021"));
    EXPECT_EQ(child<QLineEdit>(&again, "txtUser1")->text(), QStringLiteral("Region"));
    EXPECT_EQ(child<QLineEdit>(&again, "txtDEUser")->text(), QStringLiteral("clerk"));
    EXPECT_TRUE(child<QLineEdit>(&again, "txtDEPassword")->text().isEmpty());
    EXPECT_TRUE(child<QCheckBox>(&again, "Check1")->isChecked());
}

TEST_F(OptionsDialogTest, SaveCommandRelabelsTheUserFieldsOnlyWhenTheSaveWorked)
{
    load(QStringLiteral("User1Label = 'Region', User2Label = 'Agent'"));
    RecordingCaptions captions;
    UserFieldCaptions::setCurrent(&captions);
    edit("txtUser2")->clear();
    button("Command1")->click();
    ASSERT_EQ(captions.calls.size(), 1);
    EXPECT_EQ(captions.calls[0].first, (UserFieldCaption{QStringLiteral("Region"), true}));
    EXPECT_EQ(captions.calls[0].second, (UserFieldCaption{QStringLiteral(" "), false}));
    EXPECT_EQ(sql(QStringLiteral("select User2Label from System")).toString(), QString());

    // A failed save is reported, and the dialog is hidden all the same.
    ASSERT_TRUE(QFile::remove(m_path));
    m_dialog->show();
    button("Command1")->click();
    EXPECT_FALSE(m_dialog->isVisible());
    EXPECT_EQ(captions.calls.size(), 1);
    EXPECT_EQ(m_env.prompter().last().title, QStringLiteral("Database Error"));
    EXPECT_TRUE(m_env.prompter().last().text.endsWith(QStringLiteral("\n1:3024-Could not find file '") + m_path +
                                                      QStringLiteral("'.")))
        << m_env.prompter().last().text.toStdString();
}

// Cancel drops every change made since the window showed, the administrative name included, and saves
// nothing; the main window's user fields go back to their stored captions.
TEST_F(OptionsDialogTest, CancelDropsTheChangesAndSavesNothing)
{
    load(QStringLiteral("DefaultPayee = 'Kept Co', User1Label = 'Region'"));
    RecordingCaptions captions;
    UserFieldCaptions::setCurrent(&captions);
    showActive();
    retype(edit("txtPayee"), QStringLiteral("Dropped Co"));
    retype(edit("txtUser1"), QStringLiteral("Agent"));
    QLineEdit* user = edit("txtUser");
    enter(user);
    QTest::keyClicks(user, QStringLiteral("boss"));
    m_env.prompter().answer(Answer::Yes);
    leaveTo();
    ASSERT_EQ(startup().userName, QStringLiteral("boss"));
    ASSERT_EQ(liveSettings().defaultPayee, QStringLiteral("Dropped Co"));

    button("cmdCancel")->click();
    EXPECT_FALSE(m_dialog->isVisible());
    EXPECT_EQ(liveSettings().defaultPayee, QStringLiteral("Kept Co"));
    EXPECT_EQ(liveSettings().user1Label, QStringLiteral("Region"));
    EXPECT_TRUE(startup().userName.isEmpty());
    EXPECT_EQ(edit("txtPayee")->text(), QStringLiteral("Kept Co"));
    EXPECT_EQ(sql(QStringLiteral("select DefaultPayee || '|' || User1Label || '|' || ifnull(UserName, '') from System"))
                  .toString(),
              QStringLiteral("Kept Co|Region|"));
    ASSERT_FALSE(captions.calls.isEmpty());
    EXPECT_EQ(captions.calls.last().first, (UserFieldCaption{QStringLiteral("Region"), true}));
}

// Typing stops at the length the settings' row holds: nothing typed is cut or refused at the save.
TEST_F(OptionsDialogTest, FieldsStopAtTheirColumnsLength)
{
    load();
    const std::pair<const char*, int> fields[] = {{"txtPayee", 100}, {"txtDefAccount", 20}, {"txtRTN", 20},
                                                  {"txtUser1", 50},  {"txtUser", 50},       {"txtRegRptFile", 255}};
    for (const auto& [name, length] : fields)
        EXPECT_EQ(edit(name)->maxLength(), length) << name;
    showActive();
    QLineEdit* payee = edit("txtPayee");
    enter(payee);
    payee->clear();
    QTest::keyClicks(payee, QString(101, u'P'));
    EXPECT_EQ(liveSettings().defaultPayee, QString(100, u'P'));
    button("Command1")->click();
    EXPECT_EQ(sql(QStringLiteral("select length(DefaultPayee) from System")).toInt(), 100);
}

TEST_F(OptionsDialogTest, ClosingRemembersTheDatabasePathAndSaves)
{
    load();
    retype(edit("txtPayee"), QStringLiteral("Closing Co"));
    m_dialog->show();
    ASSERT_TRUE(m_dialog->close());
    EXPECT_FALSE(m_dialog->isVisible());
    EXPECT_EQ(GetRegistryString(QString::fromLatin1(kProgramKey), QStringLiteral("fdbPath"), QStringLiteral("Unset")),
              m_path);
    EXPECT_EQ(sql(QStringLiteral("select DefaultPayee from System")).toString(), QStringLiteral("Closing Co"));
    // Kept for the life of the program: it can be shown again.
    m_dialog->show();
    EXPECT_TRUE(m_dialog->isVisible());

    // A server address (bound with a password by an older version) is shown without its password, and
    // closing keeps the address without it: the settings file is readable where the password must not be.
    const QString server = QStringLiteral("postgresql://clerk:s3cret@db.office/drafts?passw%6Frd=s3cret");
    startup().dbPath = server;
    ASSERT_TRUE(m_dialog->loadSettings());
    EXPECT_EQ(edit("txtdbPath")->text(), QStringLiteral("postgresql://clerk:***@db.office/drafts?passw%6Frd=***"));
    ASSERT_TRUE(m_dialog->close());
    EXPECT_EQ(GetRegistryString(QString::fromLatin1(kProgramKey), QStringLiteral("fdbPath"), QStringLiteral("Unset")),
              QStringLiteral("postgresql://clerk@db.office/drafts"));
}

// The hidden window is closed with the program whoever is signed in: an account without the Options
// right stores nothing then, and its Save is refused with the one refusal text.
TEST_F(OptionsDialogTest, AnAccountWithoutTheOptionsRightStoresNothing)
{
    load();
    const QString payee = sql(QStringLiteral("select DefaultPayee from System")).toString();
    const test::SignedIn clerk(m_env.account(), QStringLiteral("2"), QStringLiteral("clerk"), {Permission::FileLogs});
    retype(edit("txtPayee"), QStringLiteral("Sneaky Co"));
    m_dialog->show();
    ASSERT_TRUE(m_dialog->close());
    EXPECT_TRUE(m_env.prompter().shown().isEmpty());
    EXPECT_EQ(sql(QStringLiteral("select DefaultPayee from System")).toString(), payee);
    EXPECT_FALSE(m_dialog->save());
    EXPECT_EQ(m_env.prompter().last().text,
              QStringLiteral("Not allowed: the account \"clerk\" does not have the right FileOptions."));
    EXPECT_EQ(sql(QStringLiteral("select DefaultPayee from System")).toString(), payee);
}

TEST_F(OptionsDialogTest, DeletedTemplateIsRefusedEmptiedAndItsBrowseOpens)
{
    const QString file = m_env.file(QStringLiteral("mine.rpt"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    load(QStringLiteral("SingleCheckFile = '%1'").arg(file));
    showActive();
    QLineEdit* field = edit("txtCheckReportFile");
    enter(field);
    leaveTo();
    EXPECT_TRUE(m_env.prompter().shown().isEmpty());

    ASSERT_TRUE(QFile::remove(file));
    m_env.prompter().answerCancel();
    enter(field);
    leaveTo();
    ASSERT_EQ(m_env.prompter().shown().size(), 2);
    EXPECT_EQ(m_env.prompter().shown()[0].text, QStringLiteral("mine.rpt does not exist in ") + m_env.root() + u'/');
    EXPECT_EQ(m_env.prompter().shown()[1].kind, ScriptedPrompter::Kind::OpenFile);
    EXPECT_EQ(m_env.prompter().shown()[1].file.title, QStringLiteral("Locate Report"));
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(liveSettings().singleCheckFile.isEmpty());

    // Going to the field's own browse button asks nothing first: the button's dialog follows.
    m_env.prompter().clear();
    field->setText(file);
    enter(field);
    leaveTo(button("cmdBrowseBatchCheckFile"));
    EXPECT_TRUE(m_env.prompter().shown().isEmpty());
    EXPECT_EQ(field->text(), file);
}

TEST_F(OptionsDialogTest, BrowseButtonsFillTheirCrossedFieldsFromTheFieldsPath)
{
    load(QStringLiteral("SingleCheckFile = '/old/check50.rpt', BatchCheckFile = '/old/register.rpt'"));
    m_env.prompter().answerText(QStringLiteral("/new/check50.rpt"));
    button("cmdBrowseBatchCheckFile")->click();
    EXPECT_EQ(m_env.prompter().last().file.initialPath, QStringLiteral("/old/check50.rpt"));
    EXPECT_EQ(edit("txtCheckReportFile")->text(), QStringLiteral("/new/check50.rpt"));

    m_env.prompter().answerText(QStringLiteral("/new/register.rpt"));
    button("cmdBrowseSingleCheck")->click();
    EXPECT_EQ(m_env.prompter().last().file.initialPath, QStringLiteral("/old/register.rpt"));
    EXPECT_EQ(edit("txtRegRptFile")->text(), QStringLiteral("/new/register.rpt"));
    EXPECT_EQ(liveSettings().batchCheckFile, QStringLiteral("/new/register.rpt"));

    m_env.prompter().answerCancel();
    button("cmdBrowseSingleCheck")->click();
    EXPECT_EQ(edit("txtRegRptFile")->text(), QStringLiteral("/new/register.rpt"));
}

TEST_F(OptionsDialogTest, NewAdministrativeNameIsConfirmedAndOpensTheOtherLogins)
{
    load();
    showActive();
    QLineEdit* user = edit("txtUser");
    enter(user);
    QTest::keyClicks(user, QStringLiteral("boss"));
    m_env.prompter().answer(Answer::Yes);
    leaveTo();
    EXPECT_EQ(m_env.prompter().last().title, QStringLiteral("Authentication Change"));
    EXPECT_TRUE(m_env.prompter().last().text.startsWith(QStringLiteral("You have changed the UserName.")));
    EXPECT_EQ(startup().userName, QStringLiteral("boss"));
    for (const char* name : {"txtPassword", "txtDEUser", "txtDEPassword"})
        EXPECT_TRUE(edit(name)->isEnabled()) << name;

    // Declined: the name it had when it got the focus comes back.
    enter(user);
    retype(user, QStringLiteral("chief"));
    m_env.prompter().answer(Answer::No);
    leaveTo();
    EXPECT_EQ(user->text(), QStringLiteral("boss"));
    button("Command1")->click();
    EXPECT_EQ(sql(QStringLiteral("select UserName from System")).toString(), QStringLiteral("boss"));
    EXPECT_TRUE(m_env.prompter().allAnswersUsed());
}

TEST_F(OptionsDialogTest, RemovingTheAdministrativeNameClearsThePasswordToo)
{
    load(QStringLiteral("UserName = 'boss', Password = '%1'").arg(PasswordHash::hash(QStringLiteral("pw"))));
    showActive();
    QLineEdit* user = edit("txtUser");
    enter(user);
    user->clear();
    m_env.prompter().answer(Answer::Yes);
    leaveTo();
    EXPECT_TRUE(m_env.prompter().last().text.startsWith(QStringLiteral("You have removed the UserName.")));
    for (const char* name : {"txtPassword", "txtDEUser", "txtDEPassword"})
        EXPECT_FALSE(edit(name)->isEnabled()) << name;
    button("Command1")->click();
    EXPECT_EQ(sql(QStringLiteral("select UserName || '|' || Password from System")).toString(), QStringLiteral("|"));
    EXPECT_TRUE(startup().password.isEmpty());
}

TEST_F(OptionsDialogTest, TypedPasswordIsConfirmedThenStoredAsAHash)
{
    const QString oldHash = PasswordHash::hash(QStringLiteral("old"));
    load(QStringLiteral("UserName = 'boss', Password = '%1'").arg(oldHash));
    showActive();
    QLineEdit* password = edit("txtPassword");

    // Declined: the field empties again and the stored password stays.
    enter(password);
    QTest::keyClicks(password, QStringLiteral("oops"));
    m_env.prompter().answer(Answer::No);
    leaveTo();
    EXPECT_TRUE(password->text().isEmpty());
    EXPECT_EQ(startup().password, oldHash);

    enter(password);
    QTest::keyClicks(password, QStringLiteral("n3w pass"));
    m_env.prompter().answer(Answer::Yes);
    leaveTo();
    EXPECT_TRUE(m_env.prompter().last().text.startsWith(QStringLiteral("You have changed the Password.")));
    EXPECT_EQ(QApplication::focusWidget(), edit("txtdbPath"));
    button("Command1")->click();
    const QString stored = sql(QStringLiteral("select Password from System")).toString();
    EXPECT_TRUE(PasswordHash::verify(stored, QStringLiteral("n3w pass")));
    EXPECT_EQ(startup().password, stored);
    EXPECT_TRUE(password->text().isEmpty());
    EXPECT_TRUE(m_env.prompter().allAnswersUsed());

    // An empty field keeps what is stored.
    m_dialog->loadSettings();
    button("Command1")->click();
    EXPECT_EQ(sql(QStringLiteral("select Password from System")).toString(), stored);
}

TEST_F(OptionsDialogTest, RoutingFieldWarnsAndTakesTheFocusBackWhenRefused)
{
    load();
    showActive();
    QLineEdit* rtn = edit("txtRTN");
    enter(rtn);
    QTest::keyClicks(rtn, QStringLiteral("011000016"));
    m_env.prompter().answer(Answer::No);
    leaveTo();
    EXPECT_EQ(m_env.prompter().last().text,
              QStringLiteral("Routing Number does NOT appear to be valid.  Continue anyway?"));
    EXPECT_EQ(QApplication::focusWidget(), rtn);

    m_env.prompter().answer(Answer::Yes);
    leaveTo();
    EXPECT_EQ(QApplication::focusWidget(), edit("txtDefAccount"));
    EXPECT_EQ(rtn->text(), QStringLiteral("011000016"));

    retype(rtn, QStringLiteral("12345678"));
    enter(rtn);
    leaveTo();
    EXPECT_EQ(m_env.prompter().last().text, QStringLiteral("Wrong number of characters in RTN"));
    EXPECT_EQ(QApplication::focusWidget(), rtn);
}

TEST_F(OptionsDialogTest, FontAndColourChoicesReachTheSamplesButTheMicrSizeIsNotKept)
{
    load();
    m_env.prompter().answerFont({QStringLiteral("DejaVu Sans"), 20, true, false});
    button("cmdSigFont")->click();
    m_env.prompter().answerFont({QStringLiteral("DejaVu Serif"), 11, false, true});
    button("cmdReportFont")->click();
    m_env.prompter().answerFont({QStringLiteral("DejaVu Sans Mono"), 30, false, false});
    button("cmdMICRFont")->click();
    m_env.prompter().answerColor(0x000000FF);
    button("cmdSigColor")->click();
    m_env.prompter().answerColor(0x00FF0000);
    button("cmdReportColor")->click();
    EXPECT_EQ(m_env.prompter().texts(),
              (QStringList{QStringLiteral("Check Font"), QStringLiteral("Report Font"), QStringLiteral("MICR Font"),
                           QStringLiteral("Check Font Color"), QStringLiteral("Report Font Color")}));

    const QFont sig = edit("txtChecks")->font();
    EXPECT_EQ(sig.family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(sig.pointSizeF(), 20);
    EXPECT_TRUE(sig.bold());
    EXPECT_FALSE(sig.italic());
    EXPECT_TRUE(edit("txtReport")->font().italic());
    EXPECT_EQ(edit("txtMICR")->font().pointSizeF(), 30);
    EXPECT_EQ(edit("txtChecks")->palette().color(QPalette::Text), QColor(255, 0, 0));
    EXPECT_EQ(edit("txtReport")->palette().color(QPalette::Text), QColor(0, 0, 255));

    button("Command1")->click();
    m_dialog->loadSettings();
    EXPECT_EQ(edit("txtChecks")->font().family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(liveSettings().reportFontName, QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(liveSettings().sigColor, 0x000000FF);
    EXPECT_EQ(edit("txtMICR")->font().family(), QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(edit("txtMICR")->font().pointSizeF(), 12);
}

} // namespace

namespace {

// The check stock is this machine's: the dialog shows it from the machine store and saves it there.
TEST_F(OptionsDialogTest, CheckStockIsSavedToTheMachineStore)
{
    StockSettings{QStringLiteral("bottom"), false}.save();
    load();
    auto* layout = child<QComboBox>(m_dialog.get(), "cmbStockLayout");
    auto* code = child<QCheckBox>(m_dialog.get(), "chkProcessingCode");
    ASSERT_EQ(layout->count(), 5);
    EXPECT_EQ(layout->currentText(), QStringLiteral("One check at the bottom"));
    EXPECT_FALSE(code->isChecked());

    layout->setCurrentIndex(layout->findData(QStringLiteral("three")));
    code->click();
    m_dialog->show();
    button("Command1")->click();
    EXPECT_EQ(StockSettings::load(), (StockSettings{QStringLiteral("three"), true}));

    // A name this version does not offer shows as the template's own layout.
    StockSettings{QStringLiteral("sideways"), true}.save();
    OptionsDialog again{m_env.context()};
    ASSERT_TRUE(again.loadSettings());
    EXPECT_EQ(child<QComboBox>(&again, "cmbStockLayout")->currentIndex(), 0);
    EXPECT_TRUE(child<QCheckBox>(&again, "chkProcessingCode")->isChecked());
}

} // namespace
