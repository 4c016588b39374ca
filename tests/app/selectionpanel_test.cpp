/*
 * Tests the main window's selection frame, the Search and All Records buttons, the Search menu
 * entry and the F3/F4 keys. The fixture seeds four drafts through its own Connection and labels
 * User1 "Region". It then shows and activates the window so that focus and key clicks reach its
 * widgets. Each test reads the data control's record source and record count, plus the test
 * prompter's shown messages and queued answers. Those answers stand in for the operator's typing,
 * and the prompter records each message and title it is asked to show.
 */
#include "app/ui/mainwindow.h"
#include "common/startupvalues.h"
#include "data/connection.h"
#include "data/connectionstring.h"
#include "data/recordset.h"
#include "data/schema.h"
#include "options/systemsettings.h"
#include "register/datacontrol.h"
#include "register/selection.h"
#include "security/userlog.h"
#include "security/usersession.h"
#include "testenv.h"

#include <chrono>
#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace vellora;

namespace {

// The main window's selection frame, Search / All Records and the F3 and F4 keys, on a few drafts.
class SelectionPanelTest : public testing::Test {
protected:
    void SetUp() override
    {
        const QString path = m_env.createDatabase();
        startup() = StartupValues{};
        startup().dbPath = path;
        startup().connectionString = ConnectionString::forPath(path);
        liveSettings() = SystemSettings{};
        // The renamed label is what the field list shows as its last entry, "Region".
        liveSettings().user1Label = QStringLiteral("Region");
        UserSession::Rights rights;
        rights.set();
        m_env.account().set(QStringLiteral("1"), QStringLiteral("admin"), rights);
        // A connection separate from the window's, used to seed rows and to count the table
        // independently of the window's selection.
        m_db.open(startup().connectionString);
        // "O'Brien" holds an apostrophe, so searching "o'b" exercises quoting inside the built
        // statement.
        const char* const names[] = {"Johnson", "O'Brien", "Joseph", "Adams"};
        // Traced for each i: 1000 Johnson Printed -1 North; 1001 O'Brien 0 North; 1002 Joseph -1
        // South; 1003 Adams 0 South. The payees are "Payee 0" to "Payee 3".
        for (int i = 0; i < 4; ++i)
            m_db.execute(
                QStringLiteral("insert into Checks (CheckID, CompanyName, Payee, Printed, User1) values (?, ?, "
                               "?, ?, ?)"),
                {1000 + i, QString::fromLatin1(names[i]), QStringLiteral("Payee %1").arg(i), i % 2 == 0 ? -1 : 0,
                 i < 2 ? QStringLiteral("North") : QStringLiteral("South")});
        m_window = std::make_unique<MainWindow>(m_env.account(), m_env.prompter());
        m_window->setScreenHeightTwips([] { return 20000; });
        m_window->create();
        m_window->load();
        // Showing and activating the window lets setFocus and QTest key clicks take effect.
        m_window->show();
        QApplication::setActiveWindow(m_window.get());
    }
    void TearDown() override
    {
        m_window.reset();
        m_env.account().clear();
    }
    template <typename T> T* child(const char* name) { return m_window->findChild<T*>(QString::fromLatin1(name)); }
    QString statement() { return m_window->dataControl()->recordSource(); }
    int shownDrafts() { return m_window->dataControl()->recordset()->recordCount(); }
    // processEvents delivers the focus change before the caller's next step, which depends on the
    // focused field.
    void focus(const char* field)
    {
        child<QWidget>(field)->setFocus();
        QApplication::processEvents();
    }

    test::TestEnv m_env;
    Connection m_db;
    std::unique_ptr<MainWindow> m_window;
};

// Clicking an option changes the statement only in the table view. In the record view the same
// click leaves it alone.
TEST_F(SelectionPanelTest, OptionsSetTheModeInTheTableViewOnly)
{
    const QString opening = statement();
    child<QRadioButton>("optUnPrint")->click();
    EXPECT_EQ(statement(), opening) << "the record view has no selection frame";

    m_window->switchToTableView();
    child<QRadioButton>("optUnPrint")->click();
    // Only rows 1001 and 1003 have Printed 0, which gives the count of 2.
    EXPECT_EQ(statement(), QStringLiteral("SELECT * FROM checks WHERE Printed <> TRUE;"));
    EXPECT_EQ(shownDrafts(), 2);
    EXPECT_TRUE(child<QWidget>("cmbSelby")->isHidden());
    EXPECT_TRUE(child<QWidget>("cmbOperator")->isHidden());

    child<QRadioButton>("optName")->click();
    EXPECT_FALSE(child<QWidget>("cmbSelby")->isHidden());
    EXPECT_FALSE(child<QWidget>("cmbOperator")->isHidden());
    EXPECT_TRUE(child<QWidget>("txtStartDate")->isHidden());
    EXPECT_EQ(child<QLabel>("Label13")->text(), QStringLiteral("Enter characters from start of field"));
    EXPECT_EQ(child<QComboBox>("cmbOperator")->currentText(), QStringLiteral("Like"));
    auto* fields = child<QComboBox>("cmbSelby");
    // 24 entries: index 22 is Deposit, and index 23 carries the user1Label set in SetUp.
    ASSERT_EQ(fields->count(), 24);
    EXPECT_EQ(fields->itemText(22), QStringLiteral("Deposit"));
    EXPECT_EQ(fields->itemText(23), QStringLiteral("Region"));

    fields->setCurrentText(QStringLiteral("Region"));
    child<QLineEdit>("txtSearchName")->setText(QStringLiteral("north"));
    QTest::keyClick(child<QLineEdit>("txtSearchName"), Qt::Key_Return); // Enter runs it, as Refresh does
    // "north" matches the two North rows even though their stored value is capitalised, so the
    // database's Like is case-insensitive here. The caption then reads "1 of 2".
    EXPECT_EQ(statement(), QStringLiteral("SELECT * FROM checks WHERE [User1] Like 'north%' ORDER BY [User1];"));
    EXPECT_EQ(shownDrafts(), 2);
    EXPECT_EQ(m_window->dataControl()->caption(), QStringLiteral("      1 of 2"));

    // Choosing SQL takes the box's text as a free condition and hides the operator.
    fields->setCurrentText(QStringLiteral("SQL"));
    EXPECT_TRUE(child<QWidget>("cmbOperator")->isHidden());
    child<QLineEdit>("txtSearchName")->setText(QStringLiteral("1=1; DELETE FROM Checks"));
    // A statement with a second command is refused with one message. The shown selection stays at
    // the previous 2 rows, and m_db still counts all 4.
    child<QPushButton>("cmdNameRefresh")->click();
    EXPECT_EQ(m_env.prompter().texts(), QStringList{QStringLiteral("SQL Syntax Error.")});
    EXPECT_EQ(shownDrafts(), 2);
    EXPECT_EQ(m_db.scalar(QStringLiteral("select count(*) from Checks")).toInt(), 4);

    // The date option swaps the field and operator boxes for the date box and its own Refresh
    // button.
    child<QRadioButton>("optDate")->click();
    EXPECT_TRUE(child<QWidget>("cmbSelby")->isHidden());
    EXPECT_FALSE(child<QWidget>("txtStartDate")->isHidden());
    EXPECT_FALSE(child<QWidget>("cmdDateRefresh")->isHidden());
}

TEST_F(SelectionPanelTest, SearchAndAllRecordsTakeTurns)
{
    EXPECT_TRUE(child<QPushButton>("cmdBinoc")->isEnabled());
    EXPECT_TRUE(child<QWidget>("cmdAllRecs")->isHidden());
    focus("txtCompany");
    // The answer is queued before the click, and the prompt it answers is worded after the focused
    // field.
    m_env.prompter().answerText(QStringLiteral("o'b"));
    child<QPushButton>("cmdBinoc")->click();
    EXPECT_EQ(m_env.prompter().last().text, QStringLiteral("Enter company name to search for."));
    EXPECT_EQ(m_env.prompter().last().title, QStringLiteral("Search Criterea"));
    // Only O'Brien contains "o'b", which gives the count of 1.
    EXPECT_EQ(shownDrafts(), 1);
    EXPECT_TRUE(child<QWidget>("cmdBinoc")->isHidden());
    EXPECT_FALSE(child<QWidget>("cmdAllRecs")->isHidden());

    child<QPushButton>("cmdAllRecs")->click();
    EXPECT_EQ(statement(), QStringLiteral("SELECT * FROM checks;"));
    EXPECT_EQ(shownDrafts(), 4);
    EXPECT_FALSE(child<QWidget>("cmdBinoc")->isHidden());
    EXPECT_TRUE(child<QWidget>("cmdAllRecs")->isHidden());

    // The custom MICR line is not searched: nothing is asked and the pair stays.
    focus("txtCustom");
    // The count of 1 is the company prompt from earlier, so this click showed no prompt at all.
    child<QPushButton>("cmdBinoc")->click();
    EXPECT_EQ(m_env.prompter().shown().size(), 1);
    EXPECT_FALSE(child<QWidget>("cmdBinoc")->isHidden());
}

// The table view has no focused field: Search looks in the column of the current cell, or says why not.
TEST_F(SelectionPanelTest, SearchInTheTableLooksInTheCurrentColumn)
{
    m_window->switchToTableView();
    auto* grid = child<QTableView>("tdbGrid");
    // An empty index leaves no current column, so Search shows a message instead of a prompt.
    grid->setCurrentIndex({});
    child<QAction>("mnuSearch")->trigger();
    EXPECT_EQ(m_env.prompter().last().text, selection::noSearchColumnMessage());
    EXPECT_EQ(m_env.prompter().last().title, QStringLiteral("Search"));
    EXPECT_EQ(shownDrafts(), 4);

    // Finds a column by its header caption, or returns -1 when no header matches.
    const auto column = [grid](const QString& caption) {
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            if (grid->model()->headerData(c, Qt::Horizontal).toString() == caption)
                return c;
        return -1;
    };
    grid->setCurrentIndex(grid->model()->index(0, column(QStringLiteral("Prt?"))));
    child<QPushButton>("cmdBinoc")->click();
    EXPECT_EQ(m_env.prompter().last().text,
              QStringLiteral("The column \"Prt?\" cannot be searched: click a cell of another column, then Search."));

    // "Payee 2" belongs to row 1002, whose company is Joseph.
    grid->setCurrentIndex(grid->model()->index(0, column(QStringLiteral("Payee"))));
    m_env.prompter().answerText(QStringLiteral("Payee 2"));
    child<QAction>("mnuSearch")->trigger();
    EXPECT_EQ(m_env.prompter().last().text, QStringLiteral("Enter payee to search for."));
    EXPECT_EQ(shownDrafts(), 1);
    EXPECT_EQ(m_window->dataControl()->recordset()->value(QStringLiteral("CompanyName")).toString(),
              QStringLiteral("Joseph"));
    EXPECT_FALSE(child<QWidget>("cmdAllRecs")->isHidden());
    // Shows that the queued answer was taken by the Payee prompt.
    EXPECT_TRUE(m_env.prompter().allAnswersUsed());
}

TEST_F(SelectionPanelTest, F3SearchesByTheFocusedBoundFieldAndF4ShowsAll)
{
    focus("txtPayee");
    m_env.prompter().answerText(QStringLiteral("Payee 2"));
    QTest::keyClick(child<QWidget>("txtPayee"), Qt::Key_F3);
    ASSERT_EQ(m_env.prompter().shown().size(), 1);
    EXPECT_EQ(m_env.prompter().last().title, QStringLiteral("Search Payee"));
    // F3 builds the same kind of starts-with condition the panel builds, ordered by the searched
    // field.
    EXPECT_EQ(statement(), QStringLiteral("SELECT * FROM checks WHERE [Payee] like 'Payee 2%' ORDER BY Payee;"));
    EXPECT_EQ(shownDrafts(), 1);

    // With a shift state, or from a box bound to no column, F3 asks nothing.
    QTest::keyClick(child<QWidget>("txtPayee"), Qt::Key_F3, Qt::ShiftModifier);
    // txtSearchName is bound to no column, so F3 there must leave the shown prompts at 1.
    m_window->switchToTableView();
    child<QRadioButton>("optName")->click();
    focus("txtSearchName");
    QTest::keyClick(child<QWidget>("txtSearchName"), Qt::Key_F3);
    EXPECT_EQ(m_env.prompter().shown().size(), 1);

    // Alt+F4 leaves the 1-row search in place. Only plain F4 restores the unfiltered statement.
    QTest::keyClick(child<QWidget>("txtSearchName"), Qt::Key_F4, Qt::AltModifier);
    EXPECT_EQ(shownDrafts(), 1);
    QTest::keyClick(child<QWidget>("txtSearchName"), Qt::Key_F4);
    EXPECT_EQ(statement(), QStringLiteral("SELECT * FROM checks;"));
    EXPECT_EQ(shownDrafts(), 4);
}

} // namespace

namespace {

// The operator's own condition may run far longer than meant: while it runs, a box with a Cancel shows
// within a second, and Cancel stops it at once, leaving the selection as it was and saying nothing.
TEST_F(SelectionPanelTest, AFreeConditionThatRunsLongCanBeCancelled)
{
    m_window->switchToTableView();
    child<QRadioButton>("optName")->click();
    child<QComboBox>("cmbSelby")->setCurrentText(QStringLiteral("SQL"));
    const QString before = statement();
    QStringList tables;
    // Sixteen copies of the 4-row table in one FROM make a cross join of 4^16 rows to count.
    for (int i = 0; i < 16; ++i)
        tables << QStringLiteral("Checks t%1").arg(i); // 4 to the 16th rows: hours of counting
    child<QLineEdit>("txtSearchName")->setText(QStringLiteral("(SELECT count(*) FROM %1) > 0").arg(tables.join(u',')));

    bool boxShown = false;
    // With the window as its context, the timer can only fire if the running condition keeps the
    // event loop turning. After one second the box must already be visible.
    QTimer::singleShot(1000, m_window.get(), [&] {
        auto* box = m_window->findChild<QProgressDialog*>(QStringLiteral("frmConditionRunning"));
        boxShown = box != nullptr && box->isVisible();
        if (box != nullptr)
            box->cancel();
    });
    const auto started = std::chrono::steady_clock::now();
    child<QPushButton>("cmdNameRefresh")->click();
    EXPECT_TRUE(boxShown);
    // Cancel has to end the run well before the count could finish, or this bound fails.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_TRUE(m_env.prompter().texts().isEmpty());
    // After a cancel the statement and the 4 shown drafts stay as they were, and no message is
    // shown.
    EXPECT_EQ(statement(), before);
    EXPECT_EQ(shownDrafts(), 4);
}

} // namespace
