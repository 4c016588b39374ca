/*
 * Checks that rights removed from an account when it is created in the users window are enforced
 * both in the main window and on the command line. SetUp gives each test a fresh database holding
 * one draft, plus a separate connection for checks. adminCreatesClerk drives frmUsers as the
 * administrator. The test then signs in as the clerk and compares every menu entry's state with
 * the command rights table. It runs a refused command in the window and two on the command line,
 * then runs one command as admin to see the draft change.
 */
#include "app/commandline.h"
#include "app/ui/mainwindow.h"
#include "commandrun.h"
#include "common/startupvalues.h"
#include "data/connection.h"
#include "data/connectionstring.h"
#include "options/systemsettings.h"
#include "security/commandrights.h"
#include "security/signin.h"
#include "security/ui/frmusers.h"
#include "security/userlog.h"
#include "security/usersession.h"
#include "testenv.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace vellora;

namespace {

// An administrator makes an account with some rights taken away; signed in with it later, exactly those
// menu entries are greyed, and the same commands are refused by the window and by the command line.
class AccountRightsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Global state is reset before each test: the signed-in account, the startup values and
        // the live settings.
        m_env.account().clear();
        m_path = m_env.createDatabase();
        startup() = StartupValues{};
        startup().dbPath = m_path;
        startup().connectionString = ConnectionString::forPath(m_path);
        startup().connectionString = startup().connectionString;
        liveSettings() = SystemSettings{};
        m_db.open(startup().connectionString);
        // This one draft, id 1000 with number 1041 and ReIssue 2, is what drafts() reports as
        // "1000:1041:2".
        m_db.execute(QStringLiteral("insert into Checks (CheckID, CompanyName, ReIssue, ReIssueDay, Printed, "
                                    "CheckNumber) values (1000, 'Hartwell Supply Co', 2, 10, -1, 1041)"));
    }
    void TearDown() override
    {
        // The window is destroyed first, before the password variable and the account it uses are
        // cleared.
        m_window.reset();
        qunsetenv("VELLORA_PASSWORD");
        m_env.account().clear();
    }

    // What the administrator does in File > Users: New User, a name and password, the rights of admin copied
    // ("Rights like:"), some boxes cleared, Save.
    void adminCreatesClerk()
    {
        ASSERT_EQ(SignIn::signIn(m_env.db(), m_env.account(), QStringLiteral("admin"), QStringLiteral("admin-pass")),
                  SignInStatus::SignedIn);
        {
            frmUsers users(m_env.context());
            QTest::mouseClick(users.findChild<QPushButton*>(QStringLiteral("btnAddNew")), Qt::LeftButton);
            users.findChild<QLineEdit*>(QStringLiteral("txtUserName"))->setText(QStringLiteral("clerk"));
            users.findChild<QLineEdit*>(QStringLiteral("txtPassword"))->setText(QStringLiteral("clerk-pass"));
            auto* like = users.findChild<QComboBox*>(QStringLiteral("cmbRightsLike"));
            const int admin = like->findText(QStringLiteral("admin"));
            // ASSERT_GT rather than GE: a hit at index 0 fails too, so "admin" must come after the
            // combo's first entry.
            ASSERT_GT(admin, 0);
            like->setCurrentIndex(admin);
            // setCurrentIndex does not emit activated, so the signal is sent by hand to copy
            // admin's rights.
            emit like->activated(admin);
            for (const QString& right : removed())
                users.findChild<QCheckBox*>(QLatin1String("chk") + right)->setChecked(false);
            QTest::mouseClick(users.findChild<QPushButton*>(QStringLiteral("btnSave")), Qt::LeftButton);
            EXPECT_EQ(m_env.prompter().last().text, QStringLiteral("User information has been saved successfully."));
        }
        // The administrator signs out so the clerk can sign in on the same account object.
        SignIn::logout(m_env.db(), m_env.account());
    }
    static QStringList removed()
    {
        return {QStringLiteral("FileUsers"), QStringLiteral("FileLogs"), QStringLiteral("CheckDelete"),
                QStringLiteral("CheckReissue"), QStringLiteral("PrintInvoice")};
    }
    QString drafts()
    {
        // Every draft is joined as id:number:reissue with commas, so one string shows whether any
        // draft changed.
        return m_db
            .scalar(QStringLiteral("select group_concat(CheckID || ':' || CheckNumber || ':' || ReIssue) from "
                                   "Checks"))
            .toString();
    }

    test::TestEnv m_env;
    QString m_path;
    Connection m_db;
    std::unique_ptr<MainWindow> m_window;
};

TEST_F(AccountRightsTest, AnAccountMadeWithoutSomeRightsFindsExactlyThoseRefused)
{
    adminCreatesClerk();
    ASSERT_EQ(SignIn::signIn(m_env.db(), m_env.account(), QStringLiteral("clerk"), QStringLiteral("clerk-pass")),
              SignInStatus::SignedIn);
    m_window = std::make_unique<MainWindow>(m_env.account(), m_env.prompter());
    // A fixed screen height is supplied before create.
    m_window->setScreenHeightTwips([] { return 20000; });
    m_window->create();
    m_window->load();

    for (const CommandRight& command : commandRights()) {
        if (command.menuEntry == nullptr)
            continue;
        const auto* entry = m_window->findChild<QAction*>(QString::fromLatin1(command.menuEntry));
        ASSERT_NE(entry, nullptr) << command.menuEntry;
        // An entry is expected to be enabled only when its command is built and its right, if any,
        // is not among those removed.
        const bool refused = command.right && removed().contains(permissionName(*command.right));
        EXPECT_EQ(entry->isEnabled(), command.built && !refused) << command.menuEntry;
    }
    EXPECT_TRUE(m_window->findChild<QAction*>(QStringLiteral("mnuCheckSave"))->isEnabled());
    EXPECT_FALSE(m_window->findChild<QAction*>(QStringLiteral("mnuUsers"))->isEnabled());

    // A greyed entry run all the same is refused, and the draft stays.
    m_env.prompter().clear();
    // run bypasses the greyed menu entry.
    m_window->run(CommandId::CheckDelete);
    EXPECT_EQ(m_env.prompter().last().text,
              QStringLiteral("Not allowed: the account \"clerk\" does not have the right CheckDelete."));
    EXPECT_EQ(drafts(), QStringLiteral("1000:1041:2"));
    m_window->close();
    m_window.reset();
    // Closing the window signs the account out.
    EXPECT_FALSE(m_env.account().isSignedIn());

    // The command line refuses the same account the same commands, and changes nothing.
    qputenv("VELLORA_PASSWORD", "clerk-pass");
    // The password comes from VELLORA_PASSWORD, so the arguments carry only the database and the
    // user.
    const QStringList signIn{QStringLiteral("--db"), m_path, QStringLiteral("--user"), QStringLiteral("clerk")};
    const struct {
        QStringList args;
        const char* right;
    } refusedCommands[] = {
        {{QStringLiteral("reissue"), QStringLiteral("--from"), QStringLiteral("1"), QStringLiteral("--to"),
          QStringLiteral("31")},
         "CheckReissue"},
        {{QStringLiteral("print"), QStringLiteral("--kind"), QStringLiteral("invoice"), QStringLiteral("--pdf"),
          m_env.file(QStringLiteral("invoice.pdf"))},
         "PrintInvoice"},
    };
    for (const auto& c : refusedCommands) {
        testing::internal::CaptureStderr();
        // Each refused command must exit with code 1 and print exactly the one refusal line on
        // stderr.
        const int code = test::runCommand(addAllCommands, c.args + signIn);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, 1) << c.right;
        EXPECT_EQ(said, std::string("vellora: Not allowed: the account \"clerk\" does not have the right ") + c.right +
                            ".\n");
    }
    // Apart from the exit codes nothing happened: no PDF was written, the draft is unchanged, no
    // PRINT log entry exists and no account is left signed in.
    EXPECT_FALSE(QFile::exists(m_env.file(QStringLiteral("invoice.pdf"))));
    EXPECT_EQ(drafts(), QStringLiteral("1000:1041:2"));
    EXPECT_EQ(m_db.scalar(QStringLiteral("select count(*) from UserLogs where LogAction = 'PRINT'")).toInt(), 0);
    EXPECT_EQ(m_db.scalar(QStringLiteral("select count(*) from Users where LoggedIn <> 0")).toInt(), 0);

    // A right the account kept is not refused.
    qputenv("VELLORA_PASSWORD", "admin-pass");
    // This run signs in as admin with admin's password.
    EXPECT_EQ(test::runCommand(addAllCommands,
                               QStringList{QStringLiteral("reissue"), QStringLiteral("--from"), QStringLiteral("1"),
                                           QStringLiteral("--to"), QStringLiteral("31"), QStringLiteral("--db"), m_path,
                                           QStringLiteral("--user"), QStringLiteral("admin")}),
              0);
    // The reissue moves the draft from number 1041 to 1042 and from ReIssue 2 to 1.
    EXPECT_EQ(drafts(), QStringLiteral("1000:1042:1"));
}

} // namespace
