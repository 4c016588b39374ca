/*
 * Tests for the deposit profiles dialog, the deposit preview and the deposit window, run against a
 * fresh database on the environment's prompter. The fixture creates and opens the database before
 * each test, and it looks up dialog widgets by object name so each test can type into the form.
 * Tests 1 and 3 build a profile through the profiles dialog, either to check what it refuses or as
 * the bank that deposits go to. Prompter answers are queued before each call that asks, and the
 * last message shown is then compared with the expected text.
 */
#include "data/connection.h"
#include "deposit/depositprofile.h"
#include "deposit/iclreader.h"
#include "deposit/ui/depositdialog.h"
#include "deposit/ui/depositprofilesdialog.h"
#include "signedin.h"
#include "testenv.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTimeEdit>

using namespace vellora;

namespace {

class DepositDialogsTest : public testing::Test {
protected:
    // Each test gets a database file made by the environment and opened with the environment's
    // password, so nothing is carried over between tests.
    void SetUp() override
    {
        m_path = m_env.createDatabase();
        m_db.openFile(m_path, test::TestEnv::password());
    }
    // A widget that cannot be found is recorded as a test failure whose message names the object.
    template <class T> static T* child(QWidget& w, const char* name)
    {
        auto* found = w.findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Fills every field a profile needs except the destination, which is passed in so a test can
    // give a routing number that fails or passes the check digit. The bundle size is set to 2.
    static void fill(DepositProfilesDialog& dialog, const QString& destination)
    {
        child<QLineEdit>(dialog, "txtProfileName")->setText(QStringLiteral("First Test"));
        child<QLineEdit>(dialog, "txtDestination")->setText(destination);
        child<QLineEdit>(dialog, "txtDestinationName")->setText(QStringLiteral("First Test Bank"));
        child<QLineEdit>(dialog, "txtOrigin")->setText(QStringLiteral("267084131"));
        child<QLineEdit>(dialog, "txtEce")->setText(QStringLiteral("011000015"));
        child<QLineEdit>(dialog, "txtDepositAccount")->setText(QStringLiteral("55500123"));
        child<QLineEdit>(dialog, "txtBusinessName")->setText(QStringLiteral("Hartwell Supply"));
        child<QSpinBox>(dialog, "spnBundleSize")->setValue(2);
    }

    // Declared before m_db, so the environment is built before the connection and destroyed after
    // it.
    test::TestEnv m_env;
    QString m_path;
    Connection m_db;
};

TEST_F(DepositDialogsTest, TheProfilesPageKeepsRefusesAndRemovesProfiles)
{
    // Kept alive for the whole test body, so the dialog's actions below run while this account is
    // signed in.
    test::SignedIn admin(m_env.account());
    DepositProfilesDialog dialog(m_env.contextOn(m_db));
    fill(dialog, QStringLiteral("091000018"));
    // The refused save leaves the profile table empty and explains why through the prompter.
    EXPECT_FALSE(dialog.saveProfile());
    EXPECT_EQ(m_env.prompter().last().text,
              QStringLiteral("The destination routing number \"091000018\" is not a valid routing number: it needs "
                             "nine digits that pass the check digit."));
    EXPECT_TRUE(depositprofiles::list(m_db).isEmpty());

    child<QLineEdit>(dialog, "txtDestination")->setText(QStringLiteral("091000019"));
    // The escape character inside the name must be refused even though the destination is now
    // valid.
    child<QLineEdit>(dialog, "txtBusinessName")->setText(QStringLiteral("Hartwell\x1b[2J Supply"));
    EXPECT_FALSE(dialog.saveProfile());
    EXPECT_EQ(m_env.prompter().last().text,
              QStringLiteral("The business name may not hold a control character, such as a tab, a line break or an "
                             "escape."));
    EXPECT_TRUE(depositprofiles::list(m_db).isEmpty());

    child<QLineEdit>(dialog, "txtBusinessName")->setText(QStringLiteral("Hartwell Supply"));
    child<QCheckBox>(dialog, "chkAscii")->setChecked(true);
    // A new profile shows the receivers' usual rules; a zone the system does not know is refused.
    EXPECT_EQ(child<QComboBox>(dialog, "cmbStandardLevel")->currentText(), QStringLiteral("03"));
    // The zone is refused by name before any other field is checked again.
    child<QLineEdit>(dialog, "txtTimeZone")->setText(QStringLiteral("Mars/Olympus"));
    EXPECT_FALSE(dialog.saveProfile());
    EXPECT_TRUE(m_env.prompter().last().text.startsWith(QStringLiteral("The time zone \"Mars/Olympus\" is not one")));
    child<QLineEdit>(dialog, "txtTimeZone")->setText(QStringLiteral("America/Chicago"));
    child<QTimeEdit>(dialog, "timCutoff")->setTime(QTime(15, 30));
    child<QComboBox>(dialog, "cmbStandardLevel")->setCurrentText(QStringLiteral("35"));
    child<QLineEdit>(dialog, "txtEceName")->setText(QStringLiteral("First Test Bank"));
    child<QLineEdit>(dialog, "txtContactName")->setText(QStringLiteral("Dana Ohlsson"));
    child<QLineEdit>(dialog, "txtContactPhone")->setText(QStringLiteral("(937) 555-0142"));
    ASSERT_TRUE(dialog.saveProfile());
    const std::optional<DepositProfile> saved = depositprofiles::find(m_db, QStringLiteral("First Test"));
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->destinationRouting, QStringLiteral("091000019"));
    EXPECT_EQ(saved->bundleSize, 2);
    EXPECT_EQ(saved->encoding, IclEncoding::Ascii);
    EXPECT_EQ(saved->timeZone, QStringLiteral("America/Chicago"));
    EXPECT_EQ(saved->cutoff, QTime(15, 30));
    EXPECT_EQ(saved->standardLevel, QStringLiteral("35"));
    // The phone comes back as digits only: "(937) 555-0142" is stored as 9375550142.
    EXPECT_EQ(saved->eceName + u'|' + saved->contactName + u'|' + saved->contactPhone,
              QStringLiteral("First Test Bank|Dana Ohlsson|9375550142"));
    EXPECT_EQ(child<QListWidget>(dialog, "lstProfiles")->count(), 1);

    // The removal asks first, so Yes is queued before the call.
    m_env.prompter().answer(Answer::Yes);
    EXPECT_TRUE(dialog.removeProfile());
    EXPECT_TRUE(depositprofiles::list(m_db).isEmpty());
}

TEST_F(DepositDialogsTest, ThePreviewCountsWhatGoesAndWhatDeservesALook)
{
    m_db.execute(QStringLiteral("INSERT INTO Checks (CheckID, CompanyName, Amount, CheckNumber, Printed) VALUES "
                                "(1, 'A', 10.5, 1001, TRUE), (2, 'B', 20, 0, FALSE), (3, 'C', 30, NULL, TRUE)"));
    // Ids 3, 1, 2, 1 and 99 give count 3 because 1 is counted once and 99 has no row. The total is
    // 10.5 + 20 + 30 = 60.50, stored as 605000.
    const DepositPreview preview = previewDeposit(m_db, {3, 1, 2, 1, 99});
    EXPECT_EQ(preview.count, 3) << "a draft named twice goes once, one that is gone not at all";
    EXPECT_EQ(preview.total, 605000);
    // Only check 2 is unprinted. Check 2 has number 0 and check 3 has NULL, so both count as
    // having no number.
    EXPECT_EQ(preview.text(QStringLiteral("First")),
              QStringLiteral("3 drafts, total $60.50, go to the bank of First.\n1 of them is not printed.\n"
                             "2 of them have no check number."));
}

TEST_F(DepositDialogsTest, TheDepositWindowWritesTheSelectionOnTheJobAndRefusesItTwice)
{
    test::SignedIn admin(m_env.account());
    {
        // The profile is saved, and its dialog is closed before the deposit window opens.
        DepositProfilesDialog profiles(m_env.contextOn(m_db));
        fill(profiles, QStringLiteral("091000019"));
        ASSERT_TRUE(profiles.saveProfile());
    }
    // The system table and the print settings point at the same check layout.
    m_db.execute(QStringLiteral("UPDATE System SET SingleCheckFile = ?"),
                 {QStringLiteral(VELLORA_TEMPLATES "/check50.rpt")});
    m_db.execute(QStringLiteral(
        "INSERT INTO Checks (CheckID, CompanyName, PrintOnCheck, Format, RoutingNumber, AccountNumber, Amount, "
        "CheckNumber, SigReq, Printed) VALUES "
        "(1, 'Hartwell Supply Co', 'Company', 0, '091000019', '1234567', 250.75, 1001, 'Not Required', 0), "
        "(2, 'Ostrander Farms', 'Company', 0, '267084131', '7654321', 99, 1002, 'Not Required', 0)"));
    PrintSettings settings;
    settings.checkReportPath = QStringLiteral(VELLORA_TEMPLATES "/check50.rpt");
    const QString file = m_env.file(QStringLiteral("window.icl"));
    {
        // The window is given ids 1 and 2, and their amounts add up to 250.75 + 99 = 349.75.
        DepositDialog dialog(m_env.contextOn(m_db), settings, {1, 2});
        child<QLineEdit>(dialog, "txtFile")->setText(file);
        // What goes is shown first; No writes nothing.
        m_env.prompter().answer(Answer::No);
        EXPECT_FALSE(dialog.deposit().has_value());
        EXPECT_EQ(m_env.prompter().last().text,
                  QStringLiteral("2 drafts, total $349.75, go to the bank of First Test.\n2 of them are not "
                                 "printed.\nWrite the deposit file?"));
        EXPECT_FALSE(QFile::exists(file));
        m_env.prompter().answer(Answer::Yes);
        const std::optional<DepositOutcome> outcome = dialog.deposit();
        ASSERT_TRUE(outcome.has_value()) << m_env.prompter().last().text.toStdString();
        EXPECT_EQ(outcome->deposited, (QList<qint64>{1, 2}));
        EXPECT_TRUE(m_env.prompter().last().text.startsWith(QStringLiteral("2 drafts deposited to ") + file));
    }
    // The file is read back after the window is gone. Its items and cents match the two drafts:
    // 25075 + 9900 = 34975.
    const IclSummary summary = readIclFile(file);
    EXPECT_TRUE(summary.ok());
    EXPECT_EQ(summary.items, 2);
    EXPECT_EQ(summary.cents, 34975);

    const QString again = m_env.file(QStringLiteral("again.icl"));
    // Check 2 was deposited above, so a second deposit of it must be refused unless chkAgain is
    // ticked.
    DepositDialog dialog(m_env.contextOn(m_db), settings, {2});
    child<QLineEdit>(dialog, "txtFile")->setText(again);
    m_env.prompter().answer(Answer::Yes);
    EXPECT_FALSE(dialog.deposit().has_value());
    // The last message is the refusal, so the preview is the one shown before it.
    EXPECT_EQ(m_env.prompter().shown().at(m_env.prompter().shown().size() - 2).text,
              QStringLiteral("1 draft, total $99.00, goes to the bank of First Test.\n1 of them is not printed.\n"
                             "1 of them was deposited before.\nWrite the deposit file?"));
    EXPECT_TRUE(m_env.prompter().last().text.startsWith(QStringLiteral("Record 2 was deposited on ")));
    EXPECT_FALSE(QFile::exists(again));
    child<QCheckBox>(dialog, "chkAgain")->setChecked(true);
    m_env.prompter().answer(Answer::Yes);
    EXPECT_TRUE(dialog.deposit().has_value());
    // Two rows for check 2: one from the first window and one from this forced deposit.
    EXPECT_EQ(m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM DepositedDrafts WHERE CheckID = 2")).toInt(), 2);
}

} // namespace
