/*
 * Tests loading and saving the System row that holds the program's settings. Each test gets a
 * fresh database file, and the scalar and execute helpers open their own Connection to it, so raw
 * reads and sabotage SQL bypass the settings code. changed() gives every key a value unlike the
 * new database's, so a save-then-load round trip proves each key was written. The failure cases
 * break the file or table before saving and check the single warning that names the stage where
 * saving stopped.
 */
#include "common/passwordhash.h"
#include "common/startupvalues.h"
#include "data/connection.h"
#include "options/systemsettings.h"
#include "security/commandrights.h"
#include "signedin.h"
#include "testenv.h"

#include <gtest/gtest.h>
#include <QFile>

using namespace vellora;

namespace {

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override { m_path = m_env.createDatabase(); }

    // Each helper opens a separate Connection with the test password, which closes when c leaves
    // scope.
    QVariant scalar(const QString& sql)
    {
        Connection c;
        c.openFile(m_path, test::TestEnv::password());
        return c.scalar(sql);
    }
    void execute(const QString& sql)
    {
        Connection c;
        c.openFile(m_path, test::TestEnv::password());
        c.executeScript(sql);
    }

    // Every key with a value of its own, none of them the new database's.
    static SystemSettings changed()
    {
        SystemSettings s;
        s.userName = QStringLiteral("boss");
        // Passwords are kept as hashes, the form the options rules store.
        s.password = PasswordHash::hash(QStringLiteral("secret"));
        s.dusn = QStringLiteral("clerk");
        s.dePwd = PasswordHash::hash(QStringLiteral("typing"));
        s.sigFontBold = true;
        s.sigFontItalic = false;
        s.sigFontName = QStringLiteral("Sig Face");
        s.sigFontSize = 22.5;
        s.sigColor = 0x00112233;
        s.defaultAcctNum = QStringLiteral("5550001");
        s.micrFont = QStringLiteral("MICR Other");
        s.micrSize = 30;
        s.defaultPayee = QStringLiteral("O'Brien & Sons");
        s.reportFontBold = true;
        s.reportFontItalic = true;
        s.reportFontName = QStringLiteral("Report Face");
        s.reportFontSize = 11;
        s.reportFontColor = 0x00445566;
        s.defaultRoutingNum = QStringLiteral("011000015");
        s.useAccountDefaults = true;
        s.user1Label = QStringLiteral("Region");
        s.user2Label = QStringLiteral("Agent");
        s.batchCheckFile = QStringLiteral("/srv/t/register.rpt");
        s.singleCheckFile = QStringLiteral("/srv/t/check50.rpt");
        return s;
    }

    test::TestEnv m_env;
    test::SignedIn m_signedIn{m_env.account()}; // every right: the rights checks are tested on their own
    QString m_path;
};

TEST_F(SettingsTest, LoadReadsTheNewDatabaseRow)
{
    // These are the defaults of a newly created database file.
    const SystemSettings s = SystemSettings::load(m_env.db());
    EXPECT_TRUE(s.userName.isEmpty());
    EXPECT_FALSE(s.sigFontBold);
    EXPECT_TRUE(s.sigFontItalic); // stored as -1
    // The default font names, sizes and colour are compared with the values this schema writes, so
    // a change to those defaults fails here.
    EXPECT_EQ(s.sigFontName, QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(s.sigFontSize, 14);
    EXPECT_EQ(s.sigColor, 8388608);
    EXPECT_EQ(s.micrFont, QStringLiteral("MICR E13B"));
    EXPECT_EQ(s.micrSize, 12);
    EXPECT_EQ(s.reportFontName, QStringLiteral("DejaVu Sans"));
    EXPECT_TRUE(s.batchCheckFile.endsWith(QStringLiteral("/register.rpt")));
    EXPECT_TRUE(s.singleCheckFile.endsWith(QStringLiteral("/check50.rpt")));
    EXPECT_FALSE(s.useAccountDefaults);
    // The shared connection is left as it was found.
}

TEST_F(SettingsTest, SaveThenLoadGivesBackEveryKeyButTheMicrSize)
{
    const SystemSettings written = changed();
    ASSERT_TRUE(written.save(m_env.context()));
    EXPECT_TRUE(m_env.prompter().shown().isEmpty());

    SystemSettings expected = written;
    expected.micrSize = 12; // never written back: the print job takes it from vl.ini
    // Every other key comes back unchanged, compared through SystemSettings equality.
    EXPECT_EQ(SystemSettings::load(m_env.db()), expected);
    // Yes/no keys are stored as the engine's -1 and 0.
    EXPECT_EQ(scalar(QStringLiteral("select SigFontBold from System")).toInt(), -1);
    EXPECT_EQ(scalar(QStringLiteral("select SigFontItalic from System")).toInt(), 0);
    EXPECT_EQ(scalar(QStringLiteral("select UseAccountDefaults from System")).toInt(), -1);
    EXPECT_EQ(scalar(QStringLiteral("select dbVersion from System")).toString(), QStringLiteral("VL5103"));
}

TEST_F(SettingsTest, SaveRefusesAnAccountWithoutTheOptionsRight)
{
    const SystemSettings stored = SystemSettings::load(m_env.db());
    // Signed in as a clerk with only FileLogs, save throws RightRefused before changing anything,
    // so the row loads back as before.
    const test::SignedIn clerk(m_env.account(), QStringLiteral("2"), QStringLiteral("clerk"), {Permission::FileLogs});
    EXPECT_THROW(changed().save(m_env.context()), RightRefused);
    EXPECT_EQ(SystemSettings::load(m_env.db()), stored);
}

TEST_F(SettingsTest, NullTextsLoadAsEmptyAndReachTheStartupCopies)
{
    startup().dusn = QStringLiteral("stale");
    startup().dePwd = QStringLiteral("stale");
    // NULL texts are written straight into the row, past the settings code, to test how load
    // treats them.
    execute(QStringLiteral("UPDATE System SET UserName = 'boss', Password = 'h', DUSN = NULL, DEPwd = NULL, "
                           "DefaultPayee = NULL, User2Label = NULL"));
    // loadLive also updates the live settings and the startup copies; NULL columns load as empty
    // strings and overwrite the stale startup values.
    const SystemSettings s = SystemSettings::loadLive(m_env.db());
    EXPECT_TRUE(s.dusn.isEmpty());
    EXPECT_TRUE(s.defaultPayee.isEmpty());
    EXPECT_TRUE(s.user2Label.isEmpty());
    EXPECT_EQ(liveSettings(), s);
    EXPECT_EQ(startup().userName, QStringLiteral("boss"));
    EXPECT_EQ(startup().password, QStringLiteral("h"));
    EXPECT_TRUE(startup().dusn.isEmpty());
    EXPECT_TRUE(startup().dePwd.isEmpty());
}

// One failure case: how the database is broken, the payee length to save, and the expected start
// of the warning's second part.
struct SaveFailure {
    const char* name;
    const char* sabotage; // engine SQL run on the file first; "remove" deletes the file
    int payeeLength;      // the column holds 100
    const char* message;  // what follows the warning's first line
};

class SettingsSaveFailure : public SettingsTest, public ::testing::WithParamInterface<SaveFailure> {};

TEST_P(SettingsSaveFailure, ReportsTheStageItStoppedAt)
{
    const SaveFailure& f = GetParam();
    SystemSettings s = SystemSettings::load(m_env.db());
    // "remove" deletes the file; any other text runs as SQL, and "SELECT 1" changes nothing, so in
    // that case only the payee length can fail.
    if (QByteArray(f.sabotage) == "remove")
        ASSERT_TRUE(QFile::remove(m_path));
    else
        execute(QString::fromLatin1(f.sabotage));
    s.sigFontSize = 18;
    s.reportFontSize = 9.5;
    // Five characters fit the column; 101 is one over its limit.
    s.defaultPayee = QString(f.payeeLength, u'x');

    // A failed save returns false and shows exactly one warning rather than throwing.
    EXPECT_FALSE(s.save(m_env.context()));
    ASSERT_EQ(m_env.prompter().shown().size(), 1);
    const auto& shown = m_env.prompter().last();
    EXPECT_EQ(shown.text.section(u'\n', 0, 0),
              QStringLiteral("Warning: Some changes to the database may not have been saved."));
    // The second part begins with the case's stage text; in the font stage that includes 18 and
    // 9.5 set above and 12, the MICR size as loaded.
    EXPECT_TRUE(shown.text.section(u'\n', 1).startsWith(QString::fromLatin1(f.message))) << shown.text.toStdString();
    EXPECT_EQ(shown.title, QStringLiteral("Database Error"));
    EXPECT_EQ(shown.icon, Icon::Exclamation);
    EXPECT_EQ(shown.buttons, Buttons::Ok);
}

// Each case names the stage where saving stops, from the missing file to a payee too long for its
// column.
INSTANTIATE_TEST_SUITE_P(Stages, SettingsSaveFailure,
                         ::testing::Values(SaveFailure{"FileGone", "remove", 5, "1:3024-"},
                                           SaveFailure{"NoRow", "DELETE FROM System", 5, "4:3021-"},
                                           // The font stage names the three sizes, the MICR one included.
                                           SaveFailure{"NoMicrFontColumn", "ALTER TABLE System DROP COLUMN MICRFont", 5,
                                                       "10 - 18 - 9.5 - 12:3265-"},
                                           SaveFailure{"NoSingleCheckFileColumn",
                                                       "ALTER TABLE System DROP COLUMN SingleCheckFile", 5, "26:3265-"},
                                           // Values are checked against their columns when the row is written.
                                           SaveFailure{"PayeeTooLong", "SELECT 1", 101, "27:3163-"}),
                         [](const ::testing::TestParamInfo<SaveFailure>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
