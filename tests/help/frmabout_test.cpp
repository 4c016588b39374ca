/*
 * Tests the About dialog against a launcher that records what it is asked to run. The fixture puts
 * a version and build into the process-wide startup values and installs its launcher, and TearDown
 * puts both back so later tests start clean. The cases check the labels and that OK closes the
 * modal dialog, the double click that swaps the logo frame for a hidden panel, and the system-info
 * button. That button starts the program stored in the machine store or, while none is stored,
 * shows one notice through the test environment's prompter.
 */
#include "common/machinestore.h"
#include "common/startupvalues.h"
#include "help/launcher.h"
#include "help/sysinfo.h"
#include "help/ui/frmabout.h"
#include "testenv.h"
#include "widgetlookup.h"

#include <gtest/gtest.h>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSysInfo>
#include <QTest>

using namespace vellora;

namespace {

// Records each program it is asked to start and reports success, so a test sees what the dialog
// would have run without running anything; openExternal refuses every URL.
class AboutLauncher final : public Launcher {
public:
    QStringList started;
    bool startProgram(const QString& program) override
    {
        started << program;
        return true;
    }
    bool openExternal(const QUrl&) override { return false; }
};

using test::child;

class FrmAboutTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Reset first, so values left by an earlier test cannot reach the labels checked below.
        startup() = StartupValues{};
        startup().versionText = QStringLiteral("6.3");
        startup().buildText = QStringLiteral("63031");
        // The launcher is passed by address; TearDown clears it before m_launcher is destroyed
        // with the fixture.
        setLauncher(&m_launcher);
    }
    void TearDown() override
    {
        setLauncher(nullptr);
        startup() = StartupValues{};
    }

    test::TestEnv m_env;
    AboutLauncher m_launcher;
};

TEST_F(FrmAboutTest, ShowsVersionBuildAndTheRunningPlatform)
{
    frmAbout about;
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About Vellora"));
    EXPECT_TRUE(about.isModal());
    EXPECT_EQ(child<QLabel>(about, "lblVersion")->text(), QStringLiteral("Version 6.3"));
    EXPECT_EQ(child<QLabel>(about, "lblBuild")->text(), QStringLiteral("Build 63031"));
    EXPECT_EQ(child<QLabel>(about, "lblPlatform")->text(), QSysInfo::prettyProductName());
    EXPECT_EQ(child<QPushButton>(about, "cmdSysInfo")->text(), QStringLiteral("&System Info..."));

    about.show();
    child<QPushButton>(about, "cmdOK")->click();
    EXPECT_FALSE(about.isVisible());
    EXPECT_EQ(about.result(), QDialog::Accepted);
}

TEST_F(FrmAboutTest, ADoubleClickOnTheLogoRevealsTheHiddenPanel)
{
    // Both the frame and the image must answer the double click, so each is tried on a fresh
    // dialog whose hidden panel has not been revealed yet.
    for (const char* where : {"Frame1", "Image2"}) {
        frmAbout about;
        about.show();
        // Child visibility can only be checked once the window is shown and exposed; before that
        // every child reports not visible.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
        for (const char* hidden : {"Picture1", "Image3", "Label1"})
            EXPECT_FALSE(child<QWidget>(about, hidden)->isVisible()) << hidden;
        // A single click does nothing.
        QTest::mouseClick(child<QWidget>(about, where), Qt::LeftButton);
        EXPECT_TRUE(child<QFrame>(about, "Frame1")->isVisible());
        QTest::mouseDClick(child<QWidget>(about, where), Qt::LeftButton);
        for (const char* shown : {"Picture1", "Image3", "Label1"})
            EXPECT_TRUE(child<QWidget>(about, shown)->isVisible()) << where << ": " << shown;
        EXPECT_FALSE(child<QFrame>(about, "Frame1")->isVisible()) << where;
    }
}

TEST_F(FrmAboutTest, SystemInfoStartsTheConfiguredToolOrSaysItIsUnavailable)
{
    frmAbout about;
    // Nothing is stored in the machine store yet, so the click must start nothing and show exactly
    // one notice.
    child<QPushButton>(about, "cmdSysInfo")->click();
    EXPECT_TRUE(m_launcher.started.isEmpty());
    ASSERT_EQ(m_env.prompter().shown().size(), 1);
    EXPECT_EQ(m_env.prompter().last().text, QStringLiteral("System Information Is Unavailable At This Time"));

    // Storing a path under the system-info key makes the next click start that path; the prompt
    // count staying at one shows no second notice appeared.
    MachineStore(m_env.places().machineStoreFile)
        .setValue(MachineStore::Root::LocalMachine, QLatin1String(kSysInfoKey), QLatin1String(kSysInfoValue),
                  {MachineStore::Type::String, QStringLiteral("/usr/bin/hardinfo"), 0});
    child<QPushButton>(about, "cmdSysInfo")->click();
    EXPECT_EQ(m_launcher.started, QStringList{QStringLiteral("/usr/bin/hardinfo")});
    EXPECT_EQ(m_env.prompter().shown().size(), 1);
}

} // namespace
