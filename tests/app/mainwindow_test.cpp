/*
 * Drives the main window end to end against a fresh database for each test. Each test seeds Checks
 * rows through its own Connection, opens the window with a scripted prompter and an account whose
 * rights come from a predicate, then works the window through its named widgets and actions. It
 * checks both what the widgets show and what reached the database. MainWindowTest resets the
 * global start-up values and live settings before each test, so each window sees only what that
 * test sets. MainWindowPrintTest sends every print to a PDF file, and ImportJobTest holds a large
 * background import at one question to check what the window does meanwhile.
 */
#include "app/ui/mainwindow.h"
#include "app/ui/printrunner.h"
#include "app/ui/programicon.h"
#include "app/windowplacement.h"
#include "common/startupvalues.h"
#include "common/userstore.h"
#include "data/connection.h"
#include "data/connectionstring.h"
#include "data/newcheckid.h"
#include "data/recordset.h"
#include "data/schema.h"
#include "data/transaction.h"
#include "data/ui/jobrunner.h"
#include "options/databaselocation.h"
#include "options/systemsettings.h"
#include "printing/clearband.h"
#include "register/datacontrol.h"
#include "register/editorbindings.h"
#include "register/ui/draftgridmodel.h"
#include "register/ui/recordeditor.h"
#include "security/userlog.h"
#include "security/usersession.h"
#include "testenv.h"
#include "transfer/importer.h"
#include "transfer/ui/importmapdialog.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace vellora;

namespace {

// Fixture shared by every window test in this file; the print and import fixtures below extend its
// SetUp.
class MainWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The database comes first, because the start-up values below point at its path and both
        // the window and m_db open that same file.
        m_path = m_env.createDatabase();
        // Default StartupValues are assigned so a flag such as firstRecordCreated, set by one
        // test's window, starts cleared in the next.
        startup() = StartupValues{};
        startup().versionText = QStringLiteral("6.3");
        startup().dbPath = m_path;
        startup().connectionString = ConnectionString::forPath(m_path);
        // Live settings are reset the same way; tests change fields such as defaultPayee or
        // user1Label before open(), so the window reads them while loading.
        liveSettings() = SystemSettings{};
        // Every right is granted by default; a test that denies one calls signInWith again before
        // open().
        signInWith([](const QString&) { return true; });
        // m_db is the test's own connection, used to seed rows and to read back what the window
        // wrote.
        m_db.open(startup().connectionString);
    }
    void TearDown() override
    {
        // The account is cleared before the window is destroyed; m_window, declared last, would
        // also go before m_env by member order.
        m_env.account().clear();
        m_window.reset();
    }
    void signInWith(const std::function<bool(const QString&)>& grant)
    {
        UserSession::Rights rights;
        // One bit per permission index: grant receives the permission's name from
        // Schema::permissionFlags(), and its answer sets the bit, so a predicate such as right !=
        // "FileLogs" clears exactly that one.
        for (int i = 0; i < kPermissionCount; ++i)
            rights.set(static_cast<size_t>(i), grant(Schema::permissionFlags()[i]));
        // The id "1" is what later shows in EnteredBy and ModifiedBy, and "admin" is the name in
        // the refusal text and the print status.
        m_env.account().set(QStringLiteral("1"), QStringLiteral("admin"), rights);
    }
    void addDrafts(int n, int format = 0)
    {
        // Draft i gets CheckID 2000 + i, company "Company i" and amount 10 × (i + 1), all with the
        // same date literal; addDrafts(3) gives 2000/$10, 2001/$20 and 2002/$30, each with the
        // given Format.
        for (int i = 0; i < n; ++i)
            m_db.execute(QStringLiteral("insert into Checks (CheckID, CompanyName, Format, Amount, [Date]) values (?, "
                                        "?, ?, ?, #1/31/26#)"),
                         {2000 + i, QStringLiteral("Company %1").arg(i), format, 10 * (i + 1)});
    }
    MainWindow& open(int screenTwips = 20000)
    {
        // A new window for the current account and prompter; assigning m_window destroys any
        // earlier one first.
        m_window = std::make_unique<MainWindow>(m_env.account(), m_env.prompter());
        // Replaces the screen-height query, so layout depends only on screenTwips: the default of
        // 20000 leaves the scroll bar hidden, while 6000 forces the short-screen layout.
        m_window->setScreenHeightTwips([screenTwips] { return screenTwips; });
        m_window->create();
        m_window->load();
        m_window->show();
        // Made the active window so key clicks and shortcuts reach it.
        QApplication::setActiveWindow(m_window.get());
        // The reference lives only as long as m_window; after m_window.reset() or a second open(),
        // an older reference must not be used.
        return *m_window;
    }
    // Finds the child by its objectName and type; returns nullptr when none matches, which some
    // tests check for.
    template <typename T> T* child(const char* name) { return m_window->findChild<T*>(QString::fromLatin1(name)); }
    // The caption is padded with leading spaces, as in "      2 of 3", so expected strings must
    // keep them.
    QString counter() { return m_window->dataControl()->caption(); }
    int logCount(const QString& action)
    {
        // Counts the UserLogs rows with that action over all drafts, for example "MODIFY" or
        // "NEW".
        return m_db.scalar(QStringLiteral("select count(*) from UserLogs where LogAction = ?"), {action}).toInt();
    }

    test::TestEnv m_env;
    QString m_path;
    Connection m_db;
    std::unique_ptr<MainWindow> m_window;
};

// A database with no drafts gets one written while the window opens: CheckID 1000, entered by
// account "1", logged as NEW, and shown as 1 of 1.
TEST_F(MainWindowTest, EmptyDatabaseGetsItsFirstDraft)
{
    open();
    // SetUp resets this flag, so true here comes from this open.
    EXPECT_TRUE(startup().firstRecordCreated);
    EXPECT_EQ(m_db.scalar(QStringLiteral("select count(*) from Checks")).toInt(), 1);
    EXPECT_EQ(m_db.scalar(QStringLiteral("select CheckID from Checks")).toInt(), 1000);
    EXPECT_EQ(m_db.scalar(QStringLiteral("select PrintOnCheck from Checks")).toString(), QStringLiteral("Company"));
    EXPECT_EQ(m_db.scalar(QStringLiteral("select SigReq from Checks")).toString(), QStringLiteral("Not Required"));
    EXPECT_EQ(m_db.scalar(QStringLiteral("select EnteredBy from Checks")).toString(), QStringLiteral("1"));
    EXPECT_EQ(
        m_db.scalar(QStringLiteral("select count(*) from UserLogs where LogAction = 'NEW' and CheckID = 1000")).toInt(),
        1);
    EXPECT_EQ(child<QLineEdit>("txtCheckID")->text(), QStringLiteral("1000"));
    EXPECT_EQ(counter(), QStringLiteral("      1 of 1"));
}

TEST_F(MainWindowTest, FirstDraftTakesTheAccountDefaultsOnlyWhenTheyAreOn)
{
    liveSettings().defaultPayee = QStringLiteral("ACME Utilities");
    liveSettings().defaultRoutingNum = QStringLiteral("011000015");
    // With the switch off, the defaults are ignored and Payee is stored empty.
    liveSettings().useAccountDefaults = false;
    open();
    EXPECT_EQ(m_db.scalar(QStringLiteral("select Payee from Checks")).toString(), QString());
    // The window is destroyed and both Checks and Checks_Deleted are emptied, so the second open
    // again finds an empty database and writes a new first draft, this time with the defaults.
    m_window.reset();
    m_db.execute(QStringLiteral("delete from Checks"));
    m_db.execute(QStringLiteral("delete from Checks_Deleted"));
    liveSettings().useAccountDefaults = true;
    open();
    EXPECT_EQ(m_db.scalar(QStringLiteral("select Payee from Checks")).toString(), QStringLiteral("ACME Utilities"));
    EXPECT_EQ(m_db.scalar(QStringLiteral("select RoutingNumber from Checks")).toString(), QStringLiteral("011000015"));
    // The default reaches both the stored row and the record view's field.
    EXPECT_EQ(child<QLineEdit>("txtPayee")->text(), QStringLiteral("ACME Utilities"));
}

TEST_F(MainWindowTest, CaptionAndMenusFollowTheRights)
{
    addDrafts(1);
    // Every right except FileLogs, so only the Logs entry may be greyed while the other menus stay
    // enabled.
    signInWith([](const QString& right) { return right != QLatin1String("FileLogs"); });
    // Called before open(), so the window opens with the desktop entry and icon checked below.
    setProgramIdentity();
    open();
    EXPECT_FALSE(startup().firstRecordCreated);
    // Two spaces sit between the program's name and the versionText set in SetUp.
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("Vellora  6.3"));
    // The desktop knows the window by its entry, and shows the program's icon at every size it asks for.
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("vellora"));
    const QIcon icon = m_window->windowIcon();
    EXPECT_FALSE(icon.isNull());
    // The icon must offer both the smallest and the largest size the desktop may ask for.
    EXPECT_TRUE(icon.availableSizes().contains(QSize(16, 16)));
    EXPECT_TRUE(icon.availableSizes().contains(QSize(256, 256)));
    EXPECT_FALSE(child<QAction>("mnuLogs")->isEnabled());
    EXPECT_TRUE(child<QAction>("mnuOptions")->isEnabled());
    EXPECT_TRUE(child<QAction>("mnuFileExit")->isEnabled());
    EXPECT_TRUE(child<QAction>("mnuCheckNext")->isEnabled());
    EXPECT_TRUE(child<QAction>("mnuCheck")->isEnabled());
    EXPECT_TRUE(child<QAction>("mnuImport")->isEnabled());
}

TEST_F(MainWindowTest, FieldsAndGridColumnsFollowTheRights)
{
    addDrafts(1);
    signInWith([](const QString& right) {
        // Denies the amount and company rights; in the table, column 0 is Company Name and column
        // 7 Amount, so those two lock while Contact Name in column 1 stays editable.
        return right != QLatin1String("DraftAmt") && right != QLatin1String("CustCompany");
    });
    open();
    EXPECT_FALSE(child<QLineEdit>("txtAmount")->isEnabled());
    // The disabled amount field still shows the stored 10 as currency.
    EXPECT_EQ(child<QLineEdit>("txtAmount")->text(), QStringLiteral("$10.00")); // a disabled field still shows
    EXPECT_FALSE(child<QLineEdit>("txtCompany")->isEnabled());
    EXPECT_TRUE(child<QLineEdit>("txtPayee")->isEnabled());
    DraftGridModel* grid = m_window->gridModel();
    EXPECT_TRUE(grid->isColumnLocked(0));
    EXPECT_FALSE(grid->isColumnLocked(1));
    EXPECT_TRUE(grid->isColumnLocked(7));
    // A locked column also loses Qt::ItemIsEditable on its cells, so the table opens no editor
    // there.
    EXPECT_FALSE(grid->flags(grid->index(0, 7)).testFlag(Qt::ItemIsEditable));
    EXPECT_TRUE(grid->flags(grid->index(0, 1)).testFlag(Qt::ItemIsEditable));
}

TEST_F(MainWindowTest, PlacementIsRestoredAndStoredOnClose)
{
    addDrafts(1);
    UserStore store(m_env.places().userStoreDir);
    // Stores a last position in the per-user store, in the units WindowPlacement::toPixels
    // converts.
    store.set(QStringLiteral("Vellora"), QStringLiteral("Settings"), QStringLiteral("MainLeft"),
              QStringLiteral("1500"));
    store.set(QStringLiteral("Vellora"), QStringLiteral("Settings"), QStringLiteral("MainTop"), QStringLiteral("750"));
    MainWindow& w = open();
    // The conversions below use the window's own dpi, so the expected pixels match whatever the
    // test screen reports.
    const double dpi = w.dpi();
    // The stored place, moved up and left only as far as the whole window, frame included, needs to stay on
    // the test's small screen.
    const QRect available = w.screen()->availableGeometry();
    // The stored place is an upper bound: the window may be moved up and left from it to fit, but
    // stays right of and below the origin.
    EXPECT_LE(w.pos().x(), WindowPlacement::toPixels(1500, dpi));
    EXPECT_LE(w.pos().y(), WindowPlacement::toPixels(750, dpi));
    EXPECT_GT(w.pos().x(), 0);
    EXPECT_GT(w.pos().y(), 0);
    // grownBy adds the usual frame margins, so the check covers the window with its frame, not
    // only the client area.
    EXPECT_TRUE(available.contains(QRect(w.pos(), w.size().grownBy(WindowPlacement::usualFrame()))));
    // At the default screen height of 20000 the panels fit and the scroll bar stays hidden.
    EXPECT_FALSE(child<QScrollBar>("VScroll1")->isVisible());
    // Marks the account as signed in, so that closing can be seen to release it.
    m_db.execute(QStringLiteral("update Users set LoggedIn = -1 where UserID = 1"));
    // Moves to 2880 by 1440 in stored units; after close the left value comes back as the string
    // "2880".
    w.move(WindowPlacement::toPixels(2880, dpi), WindowPlacement::toPixels(1440, dpi));
    w.close();
    EXPECT_EQ(store.get(QStringLiteral("Vellora"), QStringLiteral("Settings"), QStringLiteral("MainLeft"), {}),
              QStringLiteral("2880"));
    EXPECT_EQ(m_db.scalar(QStringLiteral("select LoggedIn from Users where UserID = 1")).toInt(), 0);
    EXPECT_FALSE(m_env.account().isSignedIn());
}

TEST_F(MainWindowTest, ShortScreenMaximizesAndScrollsThePanels)
{
    addDrafts(1);
    // A screen of 6000 is too short for the panels, so the window maximizes and scrolls them.
    MainWindow& w = open(6000);
    auto* bar = child<QScrollBar>("VScroll1");
    EXPECT_TRUE(w.windowState().testFlag(Qt::WindowMaximized));
    EXPECT_TRUE(bar->isVisible());
    // The bar's range is 3000 in the same units, converted at the window's dpi.
    EXPECT_EQ(bar->maximum(), WindowPlacement::toPixels(3000, w.dpi()));
    bar->setValue(bar->maximum() / 2);
    // The content panel moves up by the scrolled amount: at half the range its top sits at minus
    // that half.
    EXPECT_EQ(child<QWidget>("panelContent")->y(), -(bar->maximum() / 2));
}

TEST_F(MainWindowTest, FitsA1280By800ScreenAtEveryScaleFactor)
{
    addDrafts(1);
    // Each scale gets a fresh window; m_window.reset() at the end of the loop destroys it before
    // the next open.
    for (const double scale : {1.0, 1.25, 1.5, 2.0}) {
        // What the window may take: the screen in logical pixels, less a panel and the title bar.
        const QSize room(qRound(1280 / scale), qRound(800 / scale) - 60);
        // The window's screen height is room's height converted at 96 dpi.
        open(WindowPlacement::toTwips(room.height(), 96));
        // showNormal leaves any maximized state before the resize, so the window's size can be
        // compared with room exactly.
        m_window->showNormal();
        m_window->resize(room);
        // Lets the resize and the layout settle before any size or position is read.
        QApplication::processEvents();
        const QSize least = m_window->minimumSizeHint();
        EXPECT_LE(least.width(), room.width()) << scale;
        EXPECT_LE(least.height(), room.height()) << scale;
        EXPECT_EQ(m_window->size(), room) << scale;
        // Buttons at the window's edges and the data control's last arrow must each lie wholly
        // inside the window.
        for (const char* name : {"cmdNewRec", "cmdDelete", "cmdBinoc", "cmdHelp", "Command2", "TData1Last"}) {
            const auto* w = child<QWidget>(name);
            ASSERT_NE(w, nullptr) << name;
            // mapTo gives the widget's top-left in window coordinates, so its rectangle compares
            // directly with m_window->rect().
            const QRect inWindow(w->mapTo(m_window.get(), QPoint(0, 0)), w->size());
            EXPECT_TRUE(m_window->rect().contains(inWindow)) << name << " at scale " << scale;
        }
        // Buttons that wrap into another row push the rest down rather than cover it.
        const auto* bar = child<QWidget>("TData1");
        // Hidden buttons are skipped; each visible one must end at or above the data control bar's
        // top edge.
        for (const QPushButton* b : child<QWidget>("frmCommands")->findChildren<QPushButton*>()) {
            if (!b->isVisible())
                continue;
            EXPECT_LE(b->mapTo(m_window.get(), QPoint(0, b->height())).y(), bar->mapTo(m_window.get(), QPoint()).y())
                << b->objectName().toStdString() << " at scale " << scale;
        }
        m_window.reset();
    }
}

TEST_F(MainWindowTest, ExitButtonAsksFirst)
{
    addDrafts(1);
    MainWindow& w = open();
    QSignalSpy ended(&w, &MainWindow::programEnded);
    // No on the first click, so programEnded must not be emitted yet.
    m_env.prompter().answer(Answer::No);
    child<QPushButton>("Command2")->click();
    EXPECT_EQ(ended.count(), 0);
    // The question's text, title and icon are checked on the refused click.
    const auto& q = m_env.prompter().last();
    EXPECT_EQ(q.text, QStringLiteral("Exit Vellora now?"));
    EXPECT_EQ(q.title, QStringLiteral("Confirm Application Close"));
    EXPECT_EQ(q.icon, Icon::Question);
    m_env.prompter().answer(Answer::Yes);
    child<QPushButton>("Command2")->click();
    EXPECT_EQ(ended.count(), 1);
}

TEST_F(MainWindowTest, MovesStopAtTheEndsAndTheCounterFollows)
{
    addDrafts(3);
    open();
    EXPECT_EQ(counter(), QStringLiteral("      1 of 3"));
    // Previous at the first draft stays there rather than wrapping round.
    child<QAction>("mnuCheckPrevious")->trigger();
    EXPECT_EQ(counter(), QStringLiteral("      1 of 3"));
    child<QAction>("mnuCheckNext")->trigger();
    EXPECT_EQ(counter(), QStringLiteral("      2 of 3"));
    // The second draft is "Company 1", because addDrafts numbers from 0.
    EXPECT_EQ(child<QLineEdit>("txtCompany")->text(), QStringLiteral("Company 1"));
    child<QAction>("mnuCheckNext")->trigger();
    // From 2 of 3, the first Next reaches the last draft and the second stays on it.
    child<QAction>("mnuCheckNext")->trigger();
    EXPECT_EQ(counter(), QStringLiteral("      3 of 3"));
    child<QAction>("mnuCheckFirst")->trigger();
    EXPECT_EQ(child<QLineEdit>("txtCheckID")->text(), QStringLiteral("2000"));
    child<QAction>("mnuCheckLast")->trigger();
    EXPECT_EQ(child<QLineEdit>("txtCheckID")->text(), QStringLiteral("2002"));
    // 2002 was inserted with amount 30, shown as currency with two decimals; the date shows with a
    // two-digit year.
    EXPECT_EQ(child<QLineEdit>("txtAmount")->text(), QStringLiteral("$30.00"));
    EXPECT_EQ(child<QLineEdit>("txtDate")->text(), QStringLiteral("1/31/26"));
}

// Typing stops at the column's length in every field of the record view, the new-draft frame and the table,
// and a stored value is shown whole, however long its field's old limit was.
TEST_F(MainWindowTest, TypingStopsAtTheColumnsLength)
{
    addDrafts(1);
    // Eighty characters, written straight to the database so no field limit cuts it on the way in.
    const QString company = QString(80, u'C');
    m_db.execute(QStringLiteral("update Checks set CompanyName = ?, RoutingNumber = '0110000150000'"), {company});
    open();
    // Every binding whose control is found as a QLineEdit is checked; bindings with other controls
    // are skipped.
    for (const FieldBinding& binding : editorBindings()) {
        auto* field = m_window->findChild<QLineEdit*>(QString::fromLatin1(binding.control));
        if (field == nullptr)
            continue;
        const int length = Schema::checksTextLength(QString::fromLatin1(binding.column));
        // A column with no text length (0 or less) leaves QLineEdit's default maximum of 32767.
        EXPECT_EQ(field->maxLength(), length > 0 ? length : 32767) << binding.control;
    }
    EXPECT_EQ(child<QLineEdit>("txtCompany")->text(), company);
    EXPECT_EQ(child<QLineEdit>("txtRTN")->text(), QStringLiteral("0110000150000"));
    auto* payee = child<QLineEdit>("txtPayee");
    payee->setFocus();
    // Of 101 keys into Payee, 100 characters are kept: the last is refused by the limit.
    QTest::keyClicks(payee, QString(101, u'P'));
    EXPECT_EQ(payee->text(), QString(100, u'P'));
    // Next then First writes the pending edit, and the stored length shows all 100 characters
    // reached the database.
    child<QAction>("mnuCheckNext")->trigger();
    child<QAction>("mnuCheckFirst")->trigger();
    EXPECT_EQ(m_db.scalar(QStringLiteral("select length(Payee) from Checks")).toInt(), 100);

    child<QPushButton>("cmdNewRec")->click();
    // The new-draft frame's fields carry their own limits of 100, 50 and 3.
    const std::pair<const char*, int> frameFields[] = {{"txtNewCompany", 100}, {"txtNewAddr1", 50}, {"txtNewState", 3}};
    for (const auto& [name, length] : frameFields)
        EXPECT_EQ(child<QLineEdit>(name)->maxLength(), length) << name;
    // Cancelled, so no draft is created before the table is checked.
    child<QPushButton>("cmdCancelNew")->click();

    m_window->switchToTableView();
    auto* grid = child<QTableView>("tdbGrid");
    // Column 4 is Payee; the header check below confirms it before an editor is built.
    const QModelIndex payeeCell = grid->model()->index(0, 4);
    ASSERT_EQ(grid->model()->headerData(4, Qt::Horizontal).toString(), QStringLiteral("Payee"));
    // A separate delegate of the table's type builds an editor for the Payee cell; the last check
    // confirms the table really uses this delegate type.
    DraftGridDelegate cells;
    QStyleOptionViewItem option;
    // The unique_ptr owns the editor, so it is deleted at the end of the test even though the
    // grid's viewport is its parent.
    std::unique_ptr<QWidget> editor(cells.createEditor(grid->viewport(), option, payeeCell));
    auto* cellEdit = qobject_cast<QLineEdit*>(editor.get());
    ASSERT_NE(cellEdit, nullptr);
    EXPECT_EQ(cellEdit->maxLength(), 100);
    EXPECT_NE(qobject_cast<DraftGridDelegate*>(grid->itemDelegate()), nullptr) << "the table uses it";
}

// The record view says whether and when the draft was printed and deposited.
TEST_F(MainWindowTest, RecordViewShowsWhenTheDraftWasPrintedAndDeposited)
{
    addDrafts(2);
    // Only 2000 is marked printed; the second draft stays unprinted.
    m_db.execute(QStringLiteral("update Checks set Printed = -1 where CheckID = 2000"));
    // Two PRINT entries for 2000; the status names the later one, 3:04:05 PM on the second day,
    // not the earlier.
    m_db.execute(
        QStringLiteral("insert into UserLogs (UserID, LogAction, CheckID, LogDate) values "
                       "(1, 'PRINT', 2000, '2026-12-12 09:00:00'), (1, 'PRINT', 2000, '2026-12-13 15:04:05')"));
    // The deposit's file name is a full path from m_env.file, yet the status shows only "dec.icl".
    m_db.execute(QStringLiteral("insert into DepositedDrafts (CheckID, DepositDate, FileName, ItemSequence, "
                                "ProfileName) values (2000, '2026-12-13 16:00:00', ?, 1, 'First Bank')"),
                 {m_env.file(QStringLiteral("dec.icl"))});
    open();
    auto* status = child<QLabel>("lblDraftStatus");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text(), QStringLiteral("Printed 12/13/2026 3:04:05 PM by admin.  Deposited 12/13/2026 4:00:00 PM "
                                             "in dec.icl."));
    EXPECT_TRUE(status->isVisible());
    child<QAction>("mnuCheckNext")->trigger();
    // The next draft, 2001, has neither a print mark nor a deposit.
    EXPECT_EQ(status->text(), QStringLiteral("Not printed.  Not deposited."));
}

// The status line counts the drafts shown and adds up their amounts, and follows the selection.
TEST_F(MainWindowTest, StatusLineShowsTheSelectionsCountAndTotal)
{
    addDrafts(3); // $10, $20, $30
    // 2002, the $30 draft, is marked printed.
    m_db.execute(QStringLiteral("update Checks set Printed = -1 where CheckID = 2002"));
    open();
    auto* total = child<QLabel>("lblSelectionTotal");
    ASSERT_NE(total, nullptr);
    // The record view covers all three drafts: 10 + 20 + 30.
    EXPECT_EQ(total->text(), QStringLiteral("3 drafts, total $60.00"));
    m_window->switchToTableView();
    // The unprinted view drops 2002, leaving two drafts: 10 + 20 = 30.
    child<QRadioButton>("optUnPrint")->click();
    EXPECT_EQ(total->text(), QStringLiteral("2 drafts, total $30.00"));
    auto* grid = child<QTableView>("tdbGrid");
    // Row 0's amount in column 7 goes from 10 to 15, so the total becomes 15 + 20 = 35.
    ASSERT_TRUE(grid->model()->setData(grid->model()->index(0, 7), QStringLiteral("15"), Qt::EditRole));
    EXPECT_EQ(total->text(), QStringLiteral("2 drafts, total $35.00"));
}

// File > Sign Out writes what was typed and hands over to start-up for a new sign-in; an edit the operator
// keeps unsaved stops it.
TEST_F(MainWindowTest, SignOutWritesTheEditThenStartsTheSignInAgain)
{
    // Records each restart request instead of restarting; rebind does nothing.
    class RecordingSwitch final : public DatabaseSwitch {
    public:
        QStringList restarts;
        void rebind(const QString&) override {}
        void restartWithSignIn(const QString& previous) override { restarts << previous; }
    } restart;
    // Installed as the current switch for this test, and removed at its end before the stack
    // object goes.
    DatabaseSwitch::setCurrent(&restart);
    addDrafts(1);
    open();
    EXPECT_TRUE(child<QAction>("mnuSignOut")->isEnabled());
    auto* amount = child<QLineEdit>("txtAmount");
    amount->setFocus();
    amount->selectAll();
    // "12a" is no amount, so the draft cannot be stored.
    QTest::keyClicks(amount, QStringLiteral("12a"));
    // No keeps the unsaved edit, so sign-out stops and no restart is recorded.
    m_env.prompter().answer(Answer::No);
    child<QAction>("mnuSignOut")->trigger();
    EXPECT_EQ(m_env.prompter().last().title, QStringLiteral("Unsaved Draft"));
    EXPECT_TRUE(restart.restarts.isEmpty());

    amount->selectAll();
    // With a valid amount, sign-out writes it and asks for a restart with the current connection
    // string.
    QTest::keyClicks(amount, QStringLiteral("12.50"));
    child<QAction>("mnuSignOut")->trigger();
    EXPECT_EQ(restart.restarts, QStringList{startup().connectionString});
    EXPECT_DOUBLE_EQ(m_db.scalar(QStringLiteral("select Amount from Checks")).toDouble(), 12.5);
    DatabaseSwitch::setCurrent(nullptr);
}

TEST_F(MainWindowTest, ShowingRecordsIsNotEditingThem)
{
    // Two Next moves read the drafts without changing any: no MODIFY entry, and ModifiedBy stays
    // null everywhere.
    addDrafts(3);
    open();
    child<QAction>("mnuCheckNext")->trigger();
    child<QAction>("mnuCheckNext")->trigger();
    EXPECT_EQ(logCount(QStringLiteral("MODIFY")), 0);
    EXPECT_TRUE(m_db.scalar(QStringLiteral("select count(*) from Checks where ModifiedBy is not null")).toInt() == 0);
}

TEST_F(MainWindowTest, TypingStampsTheDraftAndReachesTheDatabaseOnMove)
{
    addDrafts(2);
    open();
    auto* payee = child<QLineEdit>("txtPayee");
    payee->setFocus();
    QTest::keyClicks(payee, QStringLiteral("Ann"));
    EXPECT_EQ(logCount(QStringLiteral("MODIFY")), 1); // three keys in one second: one entry
    // The draft's ModifiedBy field shows the account id at once, before anything is written.
    EXPECT_EQ(child<QLineEdit>("txtModifiedBy")->text(), QStringLiteral("1"));
    // Typing alone writes nothing: Payee is still null in the database.
    EXPECT_TRUE(m_db.scalar(QStringLiteral("select Payee from Checks where CheckID = 2000")).isNull());
    child<QAction>("mnuCheckNext")->trigger();
    EXPECT_EQ(m_db.scalar(QStringLiteral("select Payee from Checks where CheckID = 2000")).toString(),
              QStringLiteral("Ann"));
    EXPECT_EQ(m_db.scalar(QStringLiteral("select ModifiedBy from Checks where CheckID = 2000")).toString(),
              QStringLiteral("1"));
    // DateModified equals the test clock's time, so the stamp comes from the environment's clock.
    EXPECT_EQ(m_db.scalar(QStringLiteral("select DateModified from Checks where CheckID = 2000")).toDateTime(),
              m_env.clock().now());
}

TEST_F(MainWindowTest, AStopBySignalDropsTheUnsavedEditAndReleasesTheSignIn)
{
    addDrafts(1);
    m_db.execute(QStringLiteral("update Users set LoggedIn = -1 where UserID = 1")); // the sign-in's lock
    open();
    auto* payee = child<QLineEdit>("txtPayee");
    payee->setFocus();
    QTest::keyClicks(payee, QStringLiteral("Bob"));
    m_env.prompter().clear();
    // Unlike close(), this path asks nothing and drops the typed payee.
    m_window->closeForSignal();
    EXPECT_FALSE(m_window->isVisible());
    EXPECT_TRUE(m_env.prompter().shown().isEmpty()) << "nothing is asked on the way out";
    EXPECT_TRUE(m_db.scalar(QStringLiteral("select Payee from Checks where CheckID = 2000")).isNull());
    EXPECT_EQ(m_db.scalar(QStringLiteral("select LoggedIn from Users where UserID = 1")).toInt(), 0);
    EXPECT_FALSE(m_env.account().isSignedIn());
}

TEST_F(MainWindowTest, ClosingSavesWhatWasTypedOrAsksBeforeDroppingIt)
{
    addDrafts(1);
    open();
    auto* payee = child<QLineEdit>("txtPayee");
    payee->setFocus();
    QTest::keyClicks(payee, QStringLiteral("Bob"));
    auto* amount = child<QLineEdit>("txtAmount");
    amount->selectAll();
    // The payee is valid but "oops" is no amount, so the whole draft cannot be stored.
    QTest::keyClicks(amount, QStringLiteral("oops"));
    m_env.prompter().clear();
    m_env.prompter().answer(Answer::No);
    // No keeps the edit, so close() returns false and the window stays open.
    EXPECT_FALSE(m_window->close());
    EXPECT_EQ(m_env.prompter().last().title, QStringLiteral("Unsaved Draft"));
    EXPECT_TRUE(m_window->isVisible());
    amount->selectAll();
    QTest::keyClicks(amount, QStringLiteral("12.50"));
    // With both fields valid, close() writes them without asking.
    EXPECT_TRUE(m_window->close());
    EXPECT_EQ(m_db.scalar(QStringLiteral("select Payee from Checks")).toString(), QStringLiteral("Bob"));
    EXPECT_DOUBLE_EQ(m_db.scalar(QStringLiteral("select Amount from Checks")).toDouble(), 12.5);
}

TEST_F(MainWindowTest, LeavingAFieldChecksItAndSendsTheFocusBack)
{
    addDrafts(1);
    open();
    auto* amount = child<QLineEdit>("txtAmount");
    amount->setFocus();
    amount->selectAll();
    QTest::keyClicks(amount, QStringLiteral("12a"));
    // The check runs when the amount field is left, shows its message and pulls the focus back.
    child<QLineEdit>("txtPayee")->setFocus();
    QApplication::processEvents();
    // Exactly one message, with a \r\n line break in its text.
    EXPECT_EQ(m_env.prompter().texts(), QStringList{QStringLiteral("Invalid Amount\r\n(Must be numeric)")});
    EXPECT_TRUE(amount->hasFocus());
    // The invalid text is kept for the operator to correct.
    EXPECT_EQ(amount->text(), QStringLiteral("12a"));
}

TEST_F(MainWindowTest, CreditCardFormatGreysTheBankFieldsAndWritesTwo)
{
    addDrafts(1);
    open();
    // In the credit-card format the bank fields stay enabled but take the focus only by click,
    // while the card number keeps tab focus.
    child<QRadioButton>("optCrediCard")->click();
    for (const char* grey : {"txtRTN", "txtAct", "txtCustom"}) {
        EXPECT_EQ(child<QLineEdit>(grey)->focusPolicy(), Qt::ClickFocus) << grey;
        EXPECT_TRUE(child<QLineEdit>(grey)->isEnabled()) << grey;
    }
    EXPECT_EQ(child<QLineEdit>("txtCCNum")->focusPolicy(), Qt::StrongFocus);
    // The format field shows 2 at once, and the change counts as one modification.
    EXPECT_EQ(child<QLineEdit>("txtFormat")->text(), QStringLiteral("2"));
    EXPECT_EQ(logCount(QStringLiteral("MODIFY")), 1);
    // There is only one draft, yet moving to the last one still writes the pending format.
    child<QAction>("mnuCheckLast")->trigger();
    EXPECT_EQ(m_db.scalar(QStringLiteral("select Format from Checks")).toInt(), 2);
}

TEST_F(MainWindowTest, RecordFormatChoosesTheOptionWhenShown)
{
    // Format 1 selects the custom option: the routing field is greyed to click focus and the
    // custom line gets strong focus.
    addDrafts(1, 1);
    open();
    EXPECT_TRUE(child<QRadioButton>("optCustom")->isChecked());
    EXPECT_EQ(child<QLineEdit>("txtRTN")->focusPolicy(), Qt::ClickFocus);
    EXPECT_EQ(child<QLineEdit>("txtCustom")->focusPolicy(), Qt::StrongFocus);
}

TEST_F(MainWindowTest, EmptyFormatIsShownStandardAndWrittenZero)
{
    // Format is stored as NULL.
    m_db.execute(QStringLiteral("insert into Checks (CheckID, CompanyName, Format) values (3000, 'X', NULL)"));
    open();
    EXPECT_TRUE(child<QRadioButton>("optStandard")->isChecked());
    // Showing NULL as the standard option logs nothing.
    EXPECT_EQ(logCount(QStringLiteral("MODIFY")), 0);
    child<QAction>("mnuCheckFirst")->trigger();
    // Yet after a move the stored value is 0.
    EXPECT_EQ(m_db.scalar(QStringLiteral("select Format from Checks")).toInt(), 0);
}

TEST_F(MainWindowTest, TableViewShowsTheSelectionAndFollowsTheRecord)
{
    addDrafts(3);
    open();
    child<QPushButton>("cmdGrid")->click();
    auto* grid = child<QTableView>("tdbGrid");
    EXPECT_TRUE(grid->isVisible());
    // The record frame and the grid button hide while the record-view button shows.
    EXPECT_FALSE(child<QWidget>("frmRecord")->isVisible());
    EXPECT_TRUE(child<QPushButton>("cmdRecView")->isVisible());
    EXPECT_FALSE(child<QPushButton>("cmdGrid")->isVisible());
    QStringList headers;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        headers << grid->model()->headerData(c, Qt::Horizontal).toString();
    // The column order other tests rely on: 4 Payee, 6 Date, 7 Amount, 8 Prt?.
    EXPECT_EQ(headers,
              (QStringList{QStringLiteral("Company Name"), QStringLiteral("Contact Name"), QStringLiteral("City"),
                           QStringLiteral("ST"), QStringLiteral("Payee"), QStringLiteral("Check #"),
                           QStringLiteral("Date"), QStringLiteral("Amount"), QStringLiteral("Prt?")}));
    EXPECT_EQ(grid->model()->data(grid->model()->index(2, 7)).toString(), QStringLiteral("$30.00"));
    // Setting the grid's current row moves the record counter with it.
    grid->setCurrentIndex(grid->model()->index(2, 0));
    EXPECT_EQ(counter(), QStringLiteral("      3 of 3"));
    child<QAction>("mnuSingle")->trigger();
    // Back in the record view, the draft shown is the grid's current row.
    EXPECT_EQ(child<QLineEdit>("txtCheckID")->text(), QStringLiteral("2002"));
}

TEST_F(MainWindowTest, DataSourceErrorsAreReported)
{
    addDrafts(1);
    open();
    // The record source names an unknown column; the refresh fails and the error goes through the
    // prompter.
    m_window->dataControl()->setRecordSource(QStringLiteral("SELECT * FROM checks WHERE nosuchcolumn = 1"));
    m_window->dataControl()->refresh();
    const auto& shown = m_env.prompter().last();
    EXPECT_EQ(shown.title, QStringLiteral("DataSourceError"));
    EXPECT_EQ(shown.icon, Icon::Critical);
    // The message starts with an error number and a colon; only that prefix is checked.
    EXPECT_TRUE(shown.text.startsWith(QStringLiteral("3265: "))) << shown.text.toStdString();
    // The refresh inside the handler fails the same way, and is not reported again.
    EXPECT_EQ(m_env.prompter().shown().size(), 1);
}

TEST_F(MainWindowTest, CustomLineShowsItsLegendAndTheFocusNamesTheField)
{
    addDrafts(1);
    open();
    auto* custom = child<QLineEdit>("txtCustom");
    // The custom line uses the MICR font.
    EXPECT_EQ(custom->font().family(), QStringLiteral("MICR E13B"));
    custom->setFocus();
    QApplication::processEvents();
    // The symbols legend shows only while the custom line has the focus.
    EXPECT_TRUE(child<QWidget>("frmSymbols")->isVisible());
    EXPECT_EQ(m_window->editor()->currentField(), QStringLiteral("txtCustom"));
    child<QLineEdit>("txtMemo")->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(child<QWidget>("frmSymbols")->isVisible());
    EXPECT_EQ(m_window->editor()->currentField(), QStringLiteral("txtMemo"));
}

TEST_F(MainWindowTest, ReissueDayWaitsForACount)
{
    m_db.execute(
        QStringLiteral("insert into Checks (CheckID, CompanyName, ReIssue, ReIssueDay) values (4000, 'R', 0, 15)"));
    open();
    child<QLineEdit>("txtReIssueDay")->setFocus();
    QApplication::processEvents();
    // With no reissue count, the day field shows empty and passes the focus on to txtDate.
    EXPECT_TRUE(child<QLineEdit>("txtReIssueDay")->text().isEmpty());
    EXPECT_TRUE(child<QLineEdit>("txtDate")->hasFocus());
    // Once a count is set, the day field keeps the focus.
    child<QLineEdit>("txtReIssue")->setText(QStringLiteral("2"));
    child<QLineEdit>("txtReIssueDay")->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(child<QLineEdit>("txtReIssueDay")->hasFocus());
}

} // namespace

namespace {

TEST_F(MainWindowTest, TableViewShowsTheFirstDraftOfANewDatabase)
{
    // A new database shows its single first draft in the table, current on row 0 with an amount of
    // $0.00.
    open();
    child<QPushButton>("cmdGrid")->click();
    auto* grid = child<QTableView>("tdbGrid");
    ASSERT_EQ(grid->model()->rowCount(), 1);
    EXPECT_EQ(grid->currentIndex().row(), 0);
    EXPECT_EQ(grid->model()->data(grid->model()->index(0, 7)).toString(), QStringLiteral("$0.00"));
}

TEST_F(MainWindowTest, AnAmountChangedInTheTableIsStampedAndLogged)
{
    addDrafts(2);
    open();
    child<QPushButton>("cmdGrid")->click();
    auto* grid = child<QTableView>("tdbGrid");
    // Row 1 is 2001; column 7 takes plain text, and the model writes it at once with its stamp and
    // log entry.
    ASSERT_TRUE(grid->model()->setData(grid->model()->index(1, 7), QStringLiteral("42.5"), Qt::EditRole));
    EXPECT_EQ(m_db.scalar(QStringLiteral("select Amount from Checks where CheckID = 2001")).toDouble(), 42.5);
    EXPECT_EQ(m_db.scalar(QStringLiteral("select ModifiedBy from Checks where CheckID = 2001")).toString(),
              QStringLiteral("1"));
    EXPECT_EQ(m_db.scalar(QStringLiteral("select DateModified from Checks where CheckID = 2001")).toDateTime(),
              m_env.clock().now());
    EXPECT_EQ(m_db.scalar(QStringLiteral("select count(*) from UserLogs where LogAction = 'MODIFY' and CheckID = 2001"))
                  .toInt(),
              1);
    // Read back through the model, the amount is formatted as currency.
    EXPECT_EQ(grid->model()->data(grid->model()->index(1, 7)).toString(), QStringLiteral("$42.50"));
    // Committing a cell as it was shown changes nothing and leaves no entry.
    ASSERT_TRUE(grid->model()->setData(grid->model()->index(0, 6), QStringLiteral("1/31/2026"), Qt::EditRole));
    EXPECT_EQ(logCount(QStringLiteral("MODIFY")), 1);
}

TEST_F(MainWindowTest, AnEditTheAccountMayNotSaveIsRefusedAndGoesBack)
{
    addDrafts(2);
    signInWith([](const QString& right) { return right != QLatin1String("CheckSave"); });
    open();
    // The text expected for each refused write below: a move in the record view, a switch to the
    // table, and a table cell.
    const QString refusal = QStringLiteral("Not allowed: the account \"admin\" does not have the right CheckSave.");
    // Reads one column of one draft; the column name is spliced into the SQL and the id is bound.
    const auto stored = [&](const char* column, int id) {
        return m_db.scalar(QStringLiteral("select %1 from Checks where CheckID = ?").arg(QLatin1String(column)), {id});
    };
    // Typed, then ">": refused where it would be written, and the field shows the stored value again.
    auto* payee = child<QLineEdit>("txtPayee");
    payee->setFocus();
    QTest::keyClicks(payee, QStringLiteral("Ann"));
    // Moving on would write the draft, so it is refused and the payee field shows its stored empty
    // value again.
    child<QAction>("mnuCheckNext")->trigger();
    EXPECT_EQ(m_env.prompter().texts(), QStringList{refusal});
    EXPECT_EQ(payee->text(), QString());
    // The record set leaves edit mode, so no write is pending afterwards.
    EXPECT_EQ(m_window->dataControl()->recordset()->editMode(), RecordSet::EditMode::None);
    // Typed, then the table view.
    m_env.prompter().clear();
    QTest::keyClicks(payee, QStringLiteral("Bob"));
    m_window->switchToTableView();
    EXPECT_EQ(m_env.prompter().texts(), QStringList{refusal});
    // A cell of the table.
    m_env.prompter().clear();
    auto* grid = child<QTableView>("tdbGrid");
    // setData itself returns false for the refused cell.
    EXPECT_FALSE(grid->model()->setData(grid->model()->index(1, 1), QStringLiteral("Zed"), Qt::EditRole));
    EXPECT_EQ(m_env.prompter().texts(), QStringList{refusal});
    // Neither draft got a payee or a stamp from any of the three attempts, and no MODIFY entry
    // exists.
    for (int id : {2000, 2001}) {
        EXPECT_TRUE(stored("Payee", id).isNull()) << id;
        EXPECT_TRUE(stored("ModifiedBy", id).isNull()) << id;
    }
    EXPECT_TRUE(stored("ContactName", 2001).isNull());
    EXPECT_EQ(logCount(QStringLiteral("MODIFY")), 0);
}

TEST_F(MainWindowTest, PrintedInTheTableFollowsItsRightsAndIsStampedAndLogged)
{
    addDrafts(2);
    // Both drafts start printed.
    m_db.execute(QStringLiteral("update Checks set Printed = -1"));
    signInWith([](const QString& right) { return right != QLatin1String("PrintCheck"); });
    open();
    child<QPushButton>("cmdGrid")->click();
    DraftGridModel* grid = m_window->gridModel();
    const QModelIndex printed = grid->index(0, 8);
    EXPECT_TRUE(grid->isColumnLocked(8));
    // Without the right, the Prt? cells are not checkable, and a direct setData is refused without
    // writing or logging.
    EXPECT_FALSE(grid->flags(printed).testFlag(Qt::ItemIsUserCheckable));
    EXPECT_FALSE(grid->setData(printed, Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(m_db.scalar(QStringLiteral("select Printed from Checks where CheckID = 2000")).toInt(), -1);
    EXPECT_EQ(logCount(QStringLiteral("MODIFY")), 0);

    // An account with the rights clears it: stamped and logged like any change.
    m_window.reset();
    signInWith([](const QString&) { return true; });
    open();
    child<QPushButton>("cmdGrid")->click();
    grid = m_window->gridModel();
    EXPECT_FALSE(grid->isColumnLocked(8));
    // Clearing the check writes 0, stamps ModifiedBy and adds one MODIFY entry for 2000.
    ASSERT_TRUE(grid->setData(grid->index(0, 8), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(m_db.scalar(QStringLiteral("select Printed from Checks where CheckID = 2000")).toInt(), 0);
    EXPECT_EQ(m_db.scalar(QStringLiteral("select ModifiedBy from Checks where CheckID = 2000")).toString(),
              QStringLiteral("1"));
    EXPECT_EQ(m_db.scalar(QStringLiteral("select count(*) from UserLogs where LogAction = 'MODIFY' and CheckID = 2000"))
                  .toInt(),
              1);
}

TEST_F(MainWindowTest, SwitchingToTheTableStoresWhatWasTyped)
{
    addDrafts(1);
    open();
    auto* company = child<QLineEdit>("txtCompany");
    company->setFocus();
    company->selectAll();
    QTest::keyClicks(company, QStringLiteral("Northwind"));
    // Switching to the table writes what was typed in the record view, and the table shows it.
    child<QPushButton>("cmdGrid")->click();
    EXPECT_EQ(m_db.scalar(QStringLiteral("select CompanyName from Checks")).toString(), QStringLiteral("Northwind"));
    auto* grid = child<QTableView>("tdbGrid");
    EXPECT_EQ(grid->model()->data(grid->model()->index(0, 0)).toString(), QStringLiteral("Northwind"));
}

TEST_F(MainWindowTest, SwitchingToTheTableAsksWhenTheDraftCannotBeStored)
{
    addDrafts(1);
    open();
    // An amount that is no number cannot be stored, and the operator chooses to stay.
    auto* amount = child<QLineEdit>("txtAmount");
    amount->setFocus();
    amount->selectAll();
    QTest::keyClicks(amount, QStringLiteral("12a"));
    m_env.prompter().answer(Answer::No);
    // The question comes from switchToTableView; No keeps the record view and the typed text.
    m_window->switchToTableView();
    EXPECT_EQ(m_env.prompter().last().title, QStringLiteral("Unsaved Draft"));
    EXPECT_FALSE(m_window->isTableView());
    EXPECT_EQ(amount->text(), QStringLiteral("12a"));
}

TEST_F(MainWindowTest, FieldsTheOperatorDidNotChangeKeepTheirStoredValues)
{
    // An amount with four decimals and two dates; the record view shows the date with a two-digit
    // year.
    m_db.execute(QStringLiteral("insert into Checks (CheckID, CompanyName, Amount, [Date], DeliveryDate) values "
                                "(5000, 'A', 12.3456, #1/15/2031#, #2/1/2031#)"));
    open();
    EXPECT_EQ(child<QLineEdit>("txtDate")->text(), QStringLiteral("1/15/31"));
    // Typed over with the very text it showed, and another field changed.
    for (const char* name : {"txtDate", "txtAmount", "txtDeliveryDate"}) {
        auto* field = child<QLineEdit>(name);
        const QString shown = field->text();
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, shown);
    }
    auto* memo = child<QLineEdit>("txtMemo");
    memo->setFocus();
    QTest::keyClicks(memo, QStringLiteral("rent"));
    // Switching to the table stores the draft: the memo is written, while both dates and the
    // four-decimal amount keep their stored values.
    child<QPushButton>("cmdGrid")->click();
    EXPECT_EQ(m_db.scalar(QStringLiteral("select Memo from Checks")).toString(), QStringLiteral("rent"));
    EXPECT_EQ(m_db.scalar(QStringLiteral("select [Date] from Checks")).toDateTime().date(), QDate(2031, 1, 15));
    EXPECT_EQ(m_db.scalar(QStringLiteral("select DeliveryDate from Checks")).toDateTime().date(), QDate(2031, 2, 1));
    EXPECT_EQ(m_db.scalar(QStringLiteral("select Amount from Checks")).toDouble(), 12.3456);
}

TEST_F(MainWindowTest, TwoFailingFieldsGiveOneMessagePerLeave)
{
    // Amount stored as NULL, so the amount field opens empty.
    m_db.execute(QStringLiteral("insert into Checks (CheckID, CompanyName, Amount) values (2000, 'A', NULL)"));
    open();
    auto* amount = child<QLineEdit>("txtAmount");
    ASSERT_TRUE(amount->text().isEmpty());
    auto* checkNo = child<QLineEdit>("txtChkNo");
    // The focus starts on the check number, with events processed, so the later change counts as
    // leaving this field.
    checkNo->setFocus();
    QApplication::processEvents();
    // Cleared, so only messages from the leave below are counted.
    m_env.prompter().clear();
    checkNo->selectAll();
    QTest::keyClicks(checkNo, QStringLiteral("12a"));
    // Tab lands on the empty amount; the check number's message sends the focus back through it.
    amount->setFocus(Qt::TabFocusReason);
    // Several passes let any queued focus changes and messages run before counting.
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
    EXPECT_EQ(m_env.prompter().shown().size(), 1) << m_env.prompter().texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(checkNo->hasFocus());
}

TEST_F(MainWindowTest, AUserFieldLabelOfBlanksLeavesTheFieldGrey)
{
    addDrafts(1);
    // A label of only spaces counts as no label, so txtU1 is disabled while txtU2 shows "Region".
    liveSettings().user1Label = QStringLiteral("   ");
    liveSettings().user2Label = QStringLiteral("Region");
    open();
    EXPECT_FALSE(child<QLineEdit>("txtU1")->isEnabled());
    EXPECT_TRUE(child<QLineEdit>("txtU2")->isEnabled());
    EXPECT_EQ(child<QLabel>("lblU2")->text(), QStringLiteral("Region"));
}

TEST_F(MainWindowTest, DataControlArrowsStopAtTheLastDraft)
{
    addDrafts(2);
    open();
    child<QToolButton>("TData1Last")->click();
    // Next on the data control's bar after Last stays on the last draft.
    child<QToolButton>("TData1Next")->click();
    EXPECT_EQ(counter(), QStringLiteral("      2 of 2"));
    EXPECT_EQ(child<QLineEdit>("txtCheckID")->text(), QStringLiteral("2001"));
}

TEST_F(MainWindowTest, ViewsFollowDraftsAnotherRoutineCommits)
{
    addDrafts(2);
    open();
    // On the second draft, 2001, before the test's own connection changes it.
    child<QAction>("mnuCheckNext")->trigger();
    child<QPushButton>("cmdGrid")->click();
    {
        // A transaction on the test's connection inserts a draft with the next free id and renames
        // 2001.
        Transaction work(m_db);
        m_db.execute(QStringLiteral("insert into Checks (CheckID, CompanyName) values (?, 'Added')"),
                     {NewCheckID(m_db)});
        m_db.execute(QStringLiteral("update Checks set CompanyName = 'Renamed' where CheckID = 2001"));
        // Events run while the transaction is open, and the grid still has its two rows.
        QApplication::processEvents();
        EXPECT_EQ(m_window->gridModel()->rowCount(), 2); // nothing shows before the commit
        work.commit();
    }
    // After the commit, events let the window pick up the change: a third row at the end, row 1
    // renamed, and the record view still on 2001 as 2 of 3.
    QApplication::processEvents();
    auto* grid = child<QTableView>("tdbGrid");
    ASSERT_EQ(grid->model()->rowCount(), 3);
    EXPECT_EQ(grid->model()->data(grid->model()->index(2, 0)).toString(), QStringLiteral("Added"));
    EXPECT_EQ(grid->model()->data(grid->model()->index(1, 0)).toString(), QStringLiteral("Renamed"));
    EXPECT_EQ(counter(), QStringLiteral("      2 of 3"));
    EXPECT_EQ(child<QLineEdit>("txtCompany")->text(), QStringLiteral("Renamed"));
}

TEST_F(MainWindowTest, NewCustomerFrameCreatesADraftAndCancelWritesNothing)
{
    addDrafts(2);
    MainWindow& w = open();
    // The unprinted view is chosen first; New goes back to all records.
    child<QRadioButton>("optUnPrint")->click();
    child<QPushButton>("cmdNewRec")->click();
    EXPECT_TRUE(child<QRadioButton>("optAllRecs")->isChecked());
    QApplication::processEvents();
    EXPECT_TRUE(child<QLineEdit>("txtNewCompany")->hasFocus());
    auto* frame = child<QWidget>("frNewRec");
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    // While the frame shows, the command buttons hide and the File menu is greyed.
    EXPECT_FALSE(child<QWidget>("frmCommands")->isVisible());
    EXPECT_FALSE(child<QMenu>("mnuFile")->menuAction()->isEnabled());
    // An apostrophe in the name reaches the database intact.
    child<QLineEdit>("txtNewCompany")->setText(QStringLiteral("O'Brien"));
    auto* state = child<QLineEdit>("txtNewState");
    state->setText(QStringLiteral("tx"));
    // editingFinished is emitted by hand because setText does not send it; the frame upper-cases
    // the state on it.
    emit state->editingFinished();
    EXPECT_EQ(state->text(), QStringLiteral("TX"));
    // Creating writes 2002, the next id, with one NEW entry, moves to it as 3 of 3, and restores
    // the commands and the menu.
    child<QPushButton>("cmdCreatNew")->click();
    EXPECT_EQ(m_db.scalar(QStringLiteral("select CompanyName || State from Checks where CheckID = 2002")).toString(),
              QStringLiteral("O'BrienTX"));
    EXPECT_EQ(logCount(QStringLiteral("NEW")), 1);
    EXPECT_EQ(child<QLineEdit>("txtCheckID")->text(), QStringLiteral("2002"));
    EXPECT_EQ(counter(), QStringLiteral("      3 of 3"));
    EXPECT_FALSE(frame->isVisible());
    EXPECT_TRUE(child<QWidget>("frmCommands")->isVisible());
    EXPECT_TRUE(child<QMenu>("mnuFile")->menuAction()->isEnabled());

    // Opened again from the menu; Cancel writes no draft and no NEW entry, returns to the first
    // draft, and stays in the record view.
    child<QAction>("mnuCheckNew")->trigger();
    child<QLineEdit>("txtNewCompany")->setText(QStringLiteral("Never"));
    child<QPushButton>("cmdCancelNew")->click();
    EXPECT_EQ(m_db.scalar(QStringLiteral("select count(*) from Checks")).toInt(), 3);
    EXPECT_EQ(logCount(QStringLiteral("NEW")), 1);
    EXPECT_EQ(counter(), QStringLiteral("      1 of 3"));
    EXPECT_FALSE(w.isTableView());
}

// New replaces the record set: what was typed is written first, or New waits when the operator keeps an edit
// that cannot be stored.
TEST_F(MainWindowTest, NewKeepsTheEditInProgress)
{
    addDrafts(2);
    open();
    auto* payee = child<QLineEdit>("txtPayee");
    payee->setFocus();
    // Typed, but not yet written.
    QTest::keyClicks(payee, QStringLiteral("Ann"));
    child<QAction>("mnuCheckNew")->trigger();
    EXPECT_TRUE(child<QWidget>("frNewRec")->isVisible());
    // Even after Cancel, the payee typed before New was written.
    child<QPushButton>("cmdCancelNew")->click();
    EXPECT_EQ(m_db.scalar(QStringLiteral("select Payee from Checks where CheckID = 2000")).toString(),
              QStringLiteral("Ann"));

    auto* amount = child<QLineEdit>("txtAmount");
    amount->setFocus();
    amount->selectAll();
    QTest::keyClicks(amount, QStringLiteral("12a"));
    // With an amount that cannot be stored, No keeps the edit and the frame is not shown.
    m_env.prompter().answer(Answer::No);
    child<QAction>("mnuCheckNew")->trigger();
    EXPECT_EQ(m_env.prompter().last().title, QStringLiteral("Unsaved Draft"));
    // The question defaults to No.
    EXPECT_EQ(m_env.prompter().last().buttons, Buttons::YesNoDefaultNo);
    EXPECT_FALSE(child<QWidget>("frNewRec")->isVisible());
    EXPECT_EQ(amount->text(), QStringLiteral("12a"));
}

TEST_F(MainWindowTest, EnterInTheNewCustomerFrameCreates)
{
    addDrafts(1);
    open();
    child<QPushButton>("cmdNewRec")->click();
    // Events let the frame move the focus to its first field, so the company is typed there.
    QApplication::processEvents();
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Northwind"));
    child<QLineEdit>("txtNewState")->setFocus();
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("tx"));
    // Return in the state field creates the draft: 2001 gets the company and the upper-cased
    // state.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(m_db.scalar(QStringLiteral("select CompanyName || State from Checks where CheckID = 2001")).toString(),
              QStringLiteral("NorthwindTX"));
    EXPECT_FALSE(child<QWidget>("frNewRec")->isVisible());
}

TEST_F(MainWindowTest, KeyboardShortcutsShowInTheMenusAndNoneBypassesARight)
{
    addDrafts(3);
    // Every right but CheckNew, so Ctrl+N must do nothing.
    signInWith([](const QString& right) { return right != QLatin1String("CheckNew"); });
    MainWindow& w = open();
    // Waits until the window is active, so shortcuts and key clicks reach it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    const struct {
        const char* action;
        QKeySequence keys;
    } shortcuts[] = {
        {"mnuCheckNew", QKeySequence(Qt::CTRL | Qt::Key_N)},
        {"mnuCheckSave", QKeySequence(Qt::CTRL | Qt::Key_S)},
        {"mnuCheck", QKeySequence(Qt::CTRL | Qt::Key_P)},
        {"mnuSearch", QKeySequence(Qt::CTRL | Qt::Key_F)},
        {"mnuVLHelp", QKeySequence(Qt::Key_F1)},
        {"mnuFileExit", QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {"mnuCheckPrevious", QKeySequence(Qt::Key_PageUp)},
        {"mnuCheckNext", QKeySequence(Qt::Key_PageDown)},
    };
    for (const auto& s : shortcuts) {
        auto* action = child<QAction>(s.action);
        ASSERT_NE(action, nullptr) << s.action;
        EXPECT_EQ(action->shortcut(), s.keys) << s.action;
        bool inAMenu = false;
        // An action shows its keys in a menu when one of its associated objects is a QMenu.
        for (const QObject* o : action->associatedObjects())
            inAMenu = inAMenu || qobject_cast<const QMenu*>(o) != nullptr;
        EXPECT_TRUE(inAMenu) << s.action << " shows its keys in a menu";
    }

    // Keys go where the keyboard sends them: to the field with the focus.
    child<QLineEdit>("txtPayee")->setFocus();
    // Keys go to whatever has the focus, so the window's shortcuts are pressed from inside a
    // field.
    auto press = [](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    };
    press(Qt::Key_PageDown);
    EXPECT_EQ(counter(), QStringLiteral("      2 of 3"));
    press(Qt::Key_PageUp);
    EXPECT_EQ(counter(), QStringLiteral("      1 of 3"));
    press(Qt::Key_S, Qt::ControlModifier);
    // Ctrl+S saves and confirms.
    EXPECT_EQ(m_env.prompter().last().text, QStringLiteral("Record Saved."));

    // Without the right, the keys do nothing the greyed entry would not.
    m_env.prompter().clear();
    press(Qt::Key_N, Qt::ControlModifier);
    const auto* frame = child<QWidget>("frNewRec");
    // Passes whether the frame was never built or is built but hidden.
    EXPECT_TRUE(frame == nullptr || !frame->isVisible());
    EXPECT_EQ(m_db.scalar(QStringLiteral("select count(*) from Checks")).toInt(), 3);
    EXPECT_EQ(logCount(QStringLiteral("NEW")), 0);
    EXPECT_TRUE(m_env.prompter().shown().isEmpty());
}

TEST_F(MainWindowTest, DuplicateSaveAndDeleteFollowTheirRowsAndAskFirst)
{
    addDrafts(2);
    open();
    child<QAction>("mnuCheckLast")->trigger();
    // From the last draft, 2001, Duplicate creates 2002, moves to it as 3 of 3, prefixes its notes
    // with "Dup " and logs DUPLICATE.
    child<QPushButton>("cmdDuplicate")->click();
    EXPECT_EQ(child<QLineEdit>("txtCheckID")->text(), QStringLiteral("2002"));
    EXPECT_EQ(counter(), QStringLiteral("      3 of 3"));
    EXPECT_TRUE(m_db.scalar(QStringLiteral("select Notes from Checks where CheckID = 2002"))
                    .toString()
                    .startsWith(QLatin1String("Dup ")));
    EXPECT_EQ(logCount(QStringLiteral("DUPLICATE")), 1);

    child<QAction>("mnuCheckSave")->trigger();
    EXPECT_EQ(m_env.prompter().last().text, QStringLiteral("Record Saved."));
    // Save stays on the same draft.
    EXPECT_EQ(child<QLineEdit>("txtCheckID")->text(), QStringLiteral("2002"));

    // No to the button's question deletes nothing.
    m_env.prompter().answer(Answer::No);
    child<QPushButton>("cmdDelete")->click();
    EXPECT_EQ(m_env.prompter().last().text, QStringLiteral("Delete this record?"));
    EXPECT_EQ(m_env.prompter().last().title, QStringLiteral("Confirm Deletion"));
    EXPECT_EQ(m_env.prompter().last().icon, Icon::Question);
    EXPECT_EQ(m_db.scalar(QStringLiteral("select count(*) from Checks")).toInt(), 3);
    m_env.prompter().answer(Answer::Yes);
    // Yes through the menu entry moves the row to Checks_Deleted, and the view lands on 2001 as 2
    // of 2.
    child<QAction>("mnuCheckDelete")->trigger();
    EXPECT_EQ(m_db.scalar(QStringLiteral("select count(*) from Checks")).toInt(), 2);
    EXPECT_EQ(m_db.scalar(QStringLiteral("select CheckID from Checks_Deleted")).toInt(), 2002);
    EXPECT_EQ(counter(), QStringLiteral("      2 of 2"));
    EXPECT_EQ(child<QLineEdit>("txtCheckID")->text(), QStringLiteral("2001"));
}

TEST_F(MainWindowTest, AFailedDeleteStaysOnTheDraftShown)
{
    addDrafts(3);
    // The file refuses the delete, as a damaged or locked one would.
    m_db.execute(QStringLiteral("CREATE TRIGGER keep_drafts BEFORE DELETE ON Checks BEGIN SELECT RAISE(ABORT, "
                                "'drafts are kept'); END"));
    open();
    child<QAction>("mnuCheckNext")->trigger();
    child<QAction>("mnuCheckNext")->trigger();
    ASSERT_EQ(counter(), QStringLiteral("      3 of 3"));
    m_env.prompter().answer(Answer::Yes);
    child<QPushButton>("cmdDelete")->click();
    // The failure reaches the prompter as a data-source error carrying the trigger's text, and
    // nothing moves to Checks_Deleted.
    EXPECT_EQ(m_env.prompter().last().title, QStringLiteral("DataSourceError"));
    EXPECT_TRUE(m_env.prompter().last().text.contains(QStringLiteral("drafts are kept")))
        << m_env.prompter().last().text.toStdString();
    EXPECT_EQ(m_db.scalar(QStringLiteral("select count(*) from Checks")).toInt(), 3);
    EXPECT_EQ(m_db.scalar(QStringLiteral("select count(*) from Checks_Deleted")).toInt(), 0);
    EXPECT_EQ(child<QLineEdit>("txtCheckID")->text(), QStringLiteral("2002"));
    EXPECT_EQ(counter(), QStringLiteral("      3 of 3"));
    // The record set's current row, not only the fields, stays on 2002.
    EXPECT_EQ(m_window->dataControl()->recordset()->value(QStringLiteral("CheckID")).toInt(), 2002);
}

TEST_F(MainWindowTest, ReissueDialogChecksItsDaysAndTheRunReports)
{
    addDrafts(2);
    // 2000 is due for reissue with count 2 and day 10, and is printed.
    m_db.execute(QStringLiteral("update Checks set ReIssue = 2, ReIssueDay = 10, Printed = -1 where CheckID = 2000"));
    open();
    bool stayedOpen = false;
    // The dialog is modal, so this runs from inside its event loop once mnuReIssue opens it.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("ReIssue Checks"));
        // Start day 32 is refused with an error, and the dialog stays open.
        dialog->findChild<QLineEdit*>(QStringLiteral("txtStart"))->setText(QStringLiteral("32"));
        dialog->findChild<QLineEdit*>(QStringLiteral("txtEnd"))->setText(QStringLiteral("31"));
        dialog->findChild<QPushButton*>(QStringLiteral("OKButton"))->click();
        stayedOpen = dialog->isVisible();
        EXPECT_EQ(m_env.prompter().last().text, QStringLiteral("Invalid Start Day."));
        EXPECT_EQ(m_env.prompter().last().title, QStringLiteral("Error"));
        // With start 1 and end 31, day 10 falls in range, and the reissue runs.
        dialog->findChild<QLineEdit*>(QStringLiteral("txtStart"))->setText(QStringLiteral("1"));
        dialog->findChild<QPushButton*>(QStringLiteral("OKButton"))->click();
    });
    child<QAction>("mnuReIssue")->trigger();
    // The reissue runs on the window's job runner, so its results are read only after it ends.
    m_window->jobs().waitForFinished();
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(m_env.prompter().last().text, QStringLiteral("ReIssued 1 checks.  Please ensure all re-issued checks "
                                                           "are printed before reissuing them."));
    // The concatenation "10" is ReIssue 1 and Printed 0: the count dropped from 2 by one, and the
    // printed mark was cleared.
    EXPECT_EQ(m_db.scalar(QStringLiteral("select ReIssue || Printed from Checks where CheckID = 2000")).toString(),
              QStringLiteral("10"));
}

TEST_F(MainWindowTest, FileImportAddsDraftsThatTheViewFollows)
{
    addDrafts(1);
    open();
    QFile csv(m_env.file(QStringLiteral("drafts.csv")));
    ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
    // Two rows; the first company is quoted because it holds a comma, and must come through whole.
    csv.write("\"Hartwell Supply, Inc\",1\nOstrander Farms,2\n");
    csv.close();
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->objectName(), QStringLiteral("frmImportMap"));
        // The browse button takes its file name from the prompter's scripted text answer.
        m_env.prompter().answerText(csv.fileName());
        dialog->findChild<QPushButton*>(QStringLiteral("btnBrowse"))->click();
        dialog->findChild<QPushButton*>(QStringLiteral("btnShowColumns"))->click();
        auto* grid = dialog->findChild<QTableView*>(QStringLiteral("DataGrid1"));
        // Row 0 of the mapping grid, in its third column, is set to CompanyName.
        grid->model()->setData(grid->model()->index(0, 2), QStringLiteral("CompanyName"));
        dialog->findChild<QPushButton*>(QStringLiteral("btnImport"))->click();
        // The import runs as a job; waiting inside the dialog's loop lets the rows land before the
        // dialog closes.
        m_window->jobs().waitForFinished();
        dialog->reject();
    });
    child<QAction>("mnuImport")->trigger();
    // Two rows became 2002 and 2003, while the view keeps its place on the first of three.
    EXPECT_EQ(m_env.prompter().last().text, QStringLiteral("Data imported successfully.\r\n2 records imported."));
    QApplication::processEvents();
    EXPECT_EQ(m_db.scalar(QStringLiteral("select CompanyName from Checks where CheckID = 2002")).toString(),
              QStringLiteral("Hartwell Supply, Inc"));
    EXPECT_EQ(counter(), QStringLiteral("      1 of 3"));

    // File > Undo Last Import asks, takes the run back whole, and the view follows.
    m_env.prompter().answer(Answer::Yes);
    // Yes to the undo: the run's two drafts move to Checks_Deleted, leaving the one seeded draft.
    child<QAction>("mnuUndoImport")->trigger();
    EXPECT_EQ(m_env.prompter().last().text, QStringLiteral("Import run 1 undone: 2 drafts removed."));
    QApplication::processEvents();
    EXPECT_EQ(m_db.scalar(QStringLiteral("select count(*) from Checks")).toInt(), 1);
    EXPECT_EQ(m_db.scalar(QStringLiteral("select count(*) from Checks_Deleted")).toInt(), 2);
    EXPECT_EQ(counter(), QStringLiteral("      1 of 1"));
}

// Adds printing: report templates and a font for single and batch prints, plus three unprinted
// drafts, 3000 to 3002, with amounts 10, 20 and 30 and check numbers 501 to 503.
class MainWindowPrintTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        // The base SetUp runs first, because it resets the live settings set below.
        MainWindowTest::SetUp();
        liveSettings().singleCheckFile = QStringLiteral(VELLORA_TEMPLATES "/check50.rpt");
        liveSettings().batchCheckFile = QStringLiteral(VELLORA_TEMPLATES "/register.rpt");
        liveSettings().reportFontName = QStringLiteral("DejaVu Sans");
        for (int i = 0; i < 3; ++i)
            m_db.execute(
                QStringLiteral("insert into Checks (CheckID, CompanyName, Format, RoutingNumber, AccountNumber, "
                               "Amount, CheckNumber, Printed) values (?, ?, 0, '091000019', '1234567', ?, ?, 0)"),
                {3000 + i, QStringLiteral("Payee %1").arg(i), 10 * (i + 1), 501 + i});
    }
    // Like open(), but every print goes to a PDF file instead of a printer.
    MainWindow& openPrinting()
    {
        MainWindow& w = open();
        w.printRunner().setTargetFactory([this] { return std::make_unique<PdfTarget>(pdf()); });
        return w;
    }
    QString pdf() const { return m_env.file(QStringLiteral("window.pdf")); }
    QString printed()
    {
        // The ids of the printed drafts, comma-separated in id order, such as "3001,3002"; empty
        // when none is printed.
        return m_db
            .scalar(QStringLiteral("select group_concat(CheckID) from (select CheckID from Checks where "
                                   "Printed <> 0 order by CheckID)"))
            .toString();
    }
};

TEST_F(MainWindowPrintTest, TableViewPrintsSelectedRowsOrEveryRow)
{
    MainWindow& w = openPrinting();
    w.switchToTableView();
    auto* grid = child<QTableView>("tdbGrid");
    grid->clearSelection();
    // Rows 2 and 1 are selected in that order; the printed list comes back in id order either way.
    for (const int row : {2, 1})
        grid->selectionModel()->select(grid->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // No is scripted as the answer to the print's question.
    m_env.prompter().answer(Answer::No);
    child<QPushButton>("cmdPrint")->click();
    EXPECT_EQ(printed(), QStringLiteral("3001,3002"));
    EXPECT_TRUE(QFile::exists(pdf()));
    // The editor is no longer busy once the print returns.
    EXPECT_FALSE(w.editor()->busy());

    QFile::remove(pdf());
    // The register prints a file but marks no draft printed.
    w.run(CommandId::PrintRegister);
    EXPECT_TRUE(QFile::exists(pdf()));
    EXPECT_EQ(printed(), QStringLiteral("3001,3002")) << "the register marks nothing";

    // One selected row is only the grid's cursor: every row is printed.
    grid->clearSelection();
    grid->selectRow(0);
    // The marks are reset, so all three can be printed again.
    m_db.execute(QStringLiteral("update Checks set Printed = 0"));

    m_env.prompter().answer(Answer::No);
    w.run(CommandId::PrintCheck);
    EXPECT_EQ(printed(), QStringLiteral("3000,3001,3002"));
    EXPECT_GE(m_db.scalar(QStringLiteral("select count(*) from UserLogs where LogAction = 'PRINT'")).toInt(), 1);
}

// Printing every unprinted draft of the table view empties its selection: the counter says so and the
// moves are greyed until drafts show again.
TEST_F(MainWindowPrintTest, AnUnprintedViewPrintedEmptyCountsNothingAndMovesNowhere)
{
    MainWindow& w = openPrinting();
    w.switchToTableView();
    child<QRadioButton>("optUnPrint")->click();
    // At first the unprinted view shows all three.
    EXPECT_EQ(counter(), QStringLiteral("      1 of 3"));
    m_env.prompter().answer(Answer::No);
    child<QPushButton>("cmdPrint")->click();
    EXPECT_EQ(printed(), QStringLiteral("3000,3001,3002"));
    // After all three are printed, the view is empty and the caption reads 0 of 0.
    EXPECT_EQ(counter(), QStringLiteral("       0 of 0"));
    for (const char* move : {"mnuCheckFirst", "mnuCheckPrevious", "mnuCheckNext", "mnuCheckLast"})
        EXPECT_FALSE(child<QAction>(move)->isEnabled()) << move;
    for (const char* arrow : {"TData1First", "TData1Previous", "TData1Next", "TData1Last"})
        EXPECT_FALSE(child<QWidget>(arrow)->isEnabled()) << arrow;
    // All records brings the drafts back and enables moving again.
    child<QRadioButton>("optAllRecs")->click();
    EXPECT_EQ(counter(), QStringLiteral("      1 of 3"));
    EXPECT_TRUE(child<QAction>("mnuCheckNext")->isEnabled());
    EXPECT_TRUE(child<QWidget>("TData1Last")->isEnabled());
}

TEST_F(MainWindowPrintTest, RecordViewLeavesTheUnprintedView)
{
    MainWindow& w = openPrinting();
    child<QRadioButton>("optUnPrint")->click();
    w.switchToRecordView();
    // The current draft's id, to check both what prints and where the view lands afterwards.
    const qint64 current = w.dataControl()->recordset()->value(QStringLiteral("CheckID")).toLongLong();
    // What was typed into the draft is what prints.
    auto* company = child<QLineEdit>("txtCompany");
    company->setFocus();
    company->selectAll();
    QTest::keyClicks(company, QStringLiteral("Northwind"));
    m_env.prompter().answer(Answer::Yes);
    w.run(CommandId::PrintCheck);
    EXPECT_EQ(printed(), QString::number(current));
    QProcess text;
    // pdftotext writes the PDF's text to standard output, where the typed company must appear.
    text.start(QStringLiteral("pdftotext"), {pdf(), QStringLiteral("-")});
    text.waitForFinished();
    EXPECT_TRUE(QString::fromUtf8(text.readAllStandardOutput()).contains(QLatin1String("Northwind")));
    // Printing changes Printed, the field the unprinted view selects on, so the window switches to
    // all records and says why.
    EXPECT_EQ(m_env.prompter().last().text, QStringLiteral("The contents of the Select/Sort field ('Printed') have "
                                                           "changed.\nView is being switched to 'All Records'."));
    EXPECT_EQ(m_env.prompter().last().title, QStringLiteral("Sort/Select Refresh"));
    EXPECT_TRUE(child<QRadioButton>("optAllRecs")->isChecked());
    EXPECT_EQ(w.dataControl()->recordSource(), QStringLiteral("SELECT * FROM checks;"));
    // After the switch, the view stays on the same draft.
    EXPECT_EQ(w.dataControl()->recordset()->value(QStringLiteral("CheckID")).toLongLong(), current);
}

// A draft template with a text in the check's clear band: the window says so, naming the item, and prints.
TEST_F(MainWindowPrintTest, WarnsAboutATemplateThatPrintsInTheClearBand)
{
    // Called at both ends, so the warning state this test depends on neither comes from nor
    // carries into another test.
    resetClearBandWarnings();
    // A copy of the single-check template with a detail item placed in the clear band.
    const QString own =
        test::templateWithClearBandItem(m_env, liveSettings().singleCheckFile, QStringLiteral("templates/check50.rpt"));
    ASSERT_FALSE(own.isEmpty());
    liveSettings().singleCheckFile = own;

    MainWindow& w = openPrinting();
    w.switchToTableView();
    m_env.prompter().answer(Answer::No);
    child<QPushButton>("cmdPrint")->click();
    EXPECT_EQ(printed(), QStringLiteral("3000,3001,3002"));
    // Only the Clear Band messages are kept: one for the whole run of three drafts.
    QList<ScriptedPrompter::Shown> warnings;
    for (const ScriptedPrompter::Shown& shown : m_env.prompter().shown())
        if (shown.title == QLatin1String("Clear Band"))
            warnings << shown;
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_EQ(warnings.first().icon, Icon::Exclamation);
    EXPECT_TRUE(warnings.first().text.contains(QLatin1String("kept for the MICR line: detail item \"low memo\".")))
        << warnings.first().text.toStdString();
    EXPECT_TRUE(QFile::exists(pdf()));
    resetClearBandWarnings();
}

TEST_F(MainWindowPrintTest, AnEmptySelectionStartsNoJob)
{
    MainWindow& w = openPrinting();
    // A source that matches no draft; the refresh succeeds with an empty set.
    w.dataControl()->setRecordSource(QStringLiteral("select * from checks where CheckID = -1;"));
    ASSERT_TRUE(w.dataControl()->refresh());
    // No print job starts: there is an error message, no PRINT entry and no PDF.
    w.run(CommandId::PrintInvoice);
    EXPECT_EQ(m_env.prompter().last().text, QStringLiteral("No checks to print!"));
    EXPECT_EQ(m_env.prompter().last().title, QStringLiteral("Print Error"));
    EXPECT_EQ(m_db.scalar(QStringLiteral("select count(*) from UserLogs where LogAction = 'PRINT'")).toInt(), 0);
    EXPECT_FALSE(QFile::exists(pdf()));
}

} // namespace

namespace {

TEST_F(MainWindowTest, HelpAndAboutOpenFromTheHelpMenuAndTheHelpButton)
{
    open();
    // Returns the visible help browser, or null; the QPointer becomes null once that window is
    // deleted.
    const auto openBrowser = [] {
        QPointer<QWidget> found;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->inherits("vellora::frmBrowser") && w->isVisible())
                found = w;
        return found;
    };
    for (const char* how : {"cmdHelp", "mnuVLHelp"}) {
        if (std::string(how) == "cmdHelp") {
            ASSERT_TRUE(child<QPushButton>(how)->isEnabled());
            child<QPushButton>(how)->click();
        } else {
            ASSERT_TRUE(child<QAction>(how)->isEnabled());
            child<QAction>(how)->trigger();
        }
        QPointer<QWidget> browser = openBrowser();
        ASSERT_FALSE(browser.isNull()) << how;
        browser->close();
        // Closing the browser deletes it, which the QPointer shows as null.
        EXPECT_TRUE(QTest::qWaitFor([&] { return browser.isNull(); }));
    }

    // The about box is modal: it is read and closed from inside its own loop.
    ASSERT_TRUE(child<QAction>("mnuAbout")->isEnabled());
    QString title;
    // Runs inside the about box's modal loop, which trigger() enters.
    QTimer::singleShot(0, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            title = dialog->windowTitle();
            dialog->accept();
        }
    });
    child<QAction>("mnuAbout")->trigger();
    EXPECT_EQ(title, QStringLiteral("About Vellora"));
}

// A long import runs off the window's thread. It is held at its too-long question, which the window's
// thread answers: meanwhile the window paints and runs its timers, refuses a command that would write with
// the status line saying why, and the import's rows appear only when it ends, with its run recorded; a
// Cancel there leaves neither rows nor a run.
class ImportJobTest : public MainWindowTest {
protected:
    // The number of data rows in the generated file.
    static constexpr int kRows = 20000;
    // The one row whose memo is made too long.
    static constexpr int kHeldAt = 12000;

    // Answers the too-long question in the window's thread, running the checks of the held job first.
    struct HeldQuestion final : TooLongQuestion {
        // Set by each test to the checks it runs while the job waits for its answer.
        std::function<void()> whileHeld;
        int asked = 0;
        // Counts each call and runs whileHeld before answering SkipField; after that answer all
        // kRows rows still import.
        PromptResult ask(const QString&, qint64) override
        {
            ++asked;
            whileHeld();
            return PromptResult::SkipField;
        }
    };

    // Counts the window's paint events.
    struct PaintCounter final : QObject {
        int paints = 0;
        // Counts paint events and returns false, so every event still reaches the window.
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                ++paints;
            return false;
        }
    };

    QString writeLargeFile()
    {
        // A header line, then kRows rows of "Company n,memo n"; row kHeldAt gets 51 'm's instead,
        // the only memo that long.
        QByteArray bytes = "Company,Memo\n";
        for (int row = 1; row <= kRows; ++row)
            bytes += "Company " + QByteArray::number(row) + ',' +
                     (row == kHeldAt ? QByteArray(51, 'm') : "memo " + QByteArray::number(row)) + '\n';
        // The QFile closes when it goes out of scope, so the file is complete before its name is
        // used.
        QFile file(m_env.file(QStringLiteral("large.csv")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    // Starts the import of `file` from a window on the main window's job runner.
    void startImport(ImportMapDialog& dialog, const QString& file, HeldQuestion& question)
    {
        // The dialog asks this question when a value is too long.
        dialog.setQuestion(&question);
        m_env.prompter().answerText(file);
        dialog.findChild<QPushButton*>(QStringLiteral("btnBrowse"))->click();
        // The header line is skipped, so exactly kRows drafts are imported.
        dialog.findChild<QCheckBox*>(QStringLiteral("chkSkipHeader"))->setChecked(true);
        dialog.findChild<QPushButton*>(QStringLiteral("btnShowColumns"))->click();
        auto* grid = dialog.findChild<QTableView*>(QStringLiteral("DataGrid1"));
        grid->model()->setData(grid->model()->index(0, 2), QStringLiteral("CompanyName"));
        grid->model()->setData(grid->model()->index(1, 2), QStringLiteral("Memo"));
        // Starts the import job and returns while it runs.
        dialog.findChild<QPushButton*>(QStringLiteral("btnImport"))->click();
    }

    int drafts() { return m_db.scalar(QStringLiteral("select count(*) from Checks")).toInt(); }
    int runs() { return m_db.scalar(QStringLiteral("select count(*) from ImportRuns")).toInt(); }
};

TEST_F(ImportJobTest, TheWindowAnswersAndRefusesWritesWhileTheImportRuns)
{
    addDrafts(1);
    MainWindow& window = open();
    const QString file = writeLargeFile();
    PaintCounter painted;
    window.installEventFilter(&painted);
    // The dialog runs its import on the window's own job runner, so the window's busy state covers
    // it.
    ImportMapDialog dialog(m_env.context(), QString(), &window, &window.jobs());
    HeldQuestion question;
    const QString busy = QStringLiteral("Import is running: changes wait until it ends.");
    // Runs in the window's thread while the job is held, so the window's state can be checked
    // mid-run.
    question.whileHeld = [&] {
        EXPECT_TRUE(window.jobs().isRunning());
        EXPECT_TRUE(child<QProgressBar>("prgJob")->isVisible());
        // A second import and a new draft are refused without a window or a question.
        const qsizetype said = m_env.prompter().shown().size();
        // Each writing command is refused with the busy text on the status line.
        for (const CommandId refused : {CommandId::FileImport, CommandId::CheckNew, CommandId::CheckSave}) {
            window.statusBar()->clearMessage();
            window.run(refused);
            EXPECT_EQ(window.statusBar()->currentMessage(), busy);
        }
        EXPECT_EQ(m_env.prompter().shown().size(), said);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(window.dataControl()->recordset()->editMode(), RecordSet::EditMode::None);
        // Reading commands go on.
        window.run(CommandId::ViewTable);
        EXPECT_TRUE(window.isTableView());
        // The window's own events run: a timer and a paint.
        bool timerRan = false;
        QTimer::singleShot(0, &window, [&] { timerRan = true; });
        painted.paints = 0;
        window.update();
        QCoreApplication::processEvents();
        EXPECT_TRUE(timerRan);
        EXPECT_GT(painted.paints, 0);
    };
    startImport(dialog, file, question);
    EXPECT_TRUE(window.jobs().isRunning());
    window.jobs().waitForFinished();

    // Asked once, for the one long memo.
    EXPECT_EQ(question.asked, 1);
    EXPECT_FALSE(child<QProgressBar>("prgJob")->isVisible());
    EXPECT_TRUE(dialog.lastResult().isComplete());
    EXPECT_TRUE(m_env.prompter().last().text.startsWith(
        QStringLiteral("Data imported successfully.\r\n%1 records imported.").arg(kRows)));
    // The one seeded draft plus kRows imported ones, one run recorded, and each imported draft
    // listed.
    EXPECT_EQ(drafts(), kRows + 1);
    EXPECT_EQ(runs(), 1);
    EXPECT_EQ(m_db.scalar(QStringLiteral("select count(*) from ImportedDrafts")).toInt(), kRows);
    // The view follows the rows the job committed, and writing is allowed again.
    QCoreApplication::processEvents();
    EXPECT_EQ(window.dataControl()->recordset()->recordCount(), kRows + 1);
    window.statusBar()->clearMessage();
    // After the job, CheckNew no longer reports busy.
    window.run(CommandId::CheckNew);
    EXPECT_NE(window.statusBar()->currentMessage(), busy);
}

TEST_F(ImportJobTest, CancelMidRunLeavesNoRowsAndNoRun)
{
    addDrafts(1);
    MainWindow& window = open();
    const QString file = writeLargeFile();
    ImportMapDialog dialog(m_env.context(), QString(), &window, &window.jobs());
    HeldQuestion question;
    // The status line's Cancel, while the job waits for its answer.
    question.whileHeld = [&] { child<QPushButton>("cmdCancelJob")->click(); };
    startImport(dialog, file, question);
    window.jobs().waitForFinished();

    EXPECT_EQ(question.asked, 1);
    // The cancel shows in the result and the message; only the seeded draft remains, and no run is
    // recorded.
    EXPECT_TRUE(dialog.lastResult().cancelled);
    EXPECT_EQ(m_env.prompter().last().text, Importer::cancelledMessage());
    EXPECT_EQ(drafts(), 1);
    EXPECT_EQ(runs(), 0);
    EXPECT_FALSE(window.jobs().isRunning());
}

} // namespace
