/*
 * Exercises the help browser window against a small guide written into the test environment's app
 * directory: an index with one local link and one web link, plus two pages. The fixture installs a
 * launcher that records the URLs handed to the desktop. Its helpers read the address box's
 * history, type an address key by key into whichever widget has the focus, and trigger toolbar
 * actions by object name. The cases cover the start page and the title timer, the
 * most-recent-first history, the toolbar actions, typed search words, web links sent out to the
 * launcher, and the single shared, non-modal window that Escape closes.
 */
#include "help/helpguide.h"
#include "help/launcher.h"
#include "help/ui/frmbrowser.h"
#include "help/ui/helpview.h"
#include "testenv.h"
#include "widgetlookup.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolBar>

using namespace vellora;

namespace {

// Records each URL handed to the desktop and returns true, so the browser treats it as opened;
// startProgram refuses every program.
class BrowserLauncher final : public Launcher {
public:
    QList<QUrl> opened;
    bool startProgram(const QString&) override { return false; }
    bool openExternal(const QUrl& url) override
    {
        opened << url;
        return true;
    }
};

// ASSERT_TRUE inside a void helper returns only from the helper, so the calling test goes on even
// if the file could not be opened.
void write(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

using test::child;

class FrmBrowserTest : public testing::Test {
protected:
    void SetUp() override
    {
        setLauncher(&m_launcher);
        // The pages go where the first test expects its start page to be: appDir/help/index.html.
        m_help = m_env.places().appDir + QLatin1String("help/");
        write(m_help + QLatin1String("index.html"),
              "<html><head><title>Contents</title></head><body><p><a href=\"drafts.html\">Drafts</a> "
              "<a href=\"https://example.com/bank\">Bank</a></p></body></html>");
        write(m_help + QLatin1String("drafts.html"),
              "<html><head><title>Keying a draft</title></head><body><p>The routing check.</p></body></html>");
        write(m_help + QLatin1String("printing.html"),
              "<html><head><title>Printing</title></head><body><p>Calibration of the stock.</p></body></html>");
    }
    void TearDown() override { setLauncher(nullptr); }

    // The string form of a file URL, which is the form the address box and locationAddress report.
    QString page(const char* name) const { return QUrl::fromLocalFile(m_help + QLatin1String(name)).toString(); }
    // Reads every item of the address box in order, index 0 first, so whole histories can be
    // compared.
    static QStringList history(QWidget& browser)
    {
        QStringList items;
        auto* box = child<QComboBox>(browser, "cboAddress");
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        return items;
    }
    // Typed as a keyboard types: each key goes to the widget that has the focus.
    static void typeAddress(QWidget& browser, const QString& text)
    {
        browser.show();
        browser.activateWindow();
        // Key events go nowhere until the window is active, so the helper waits for that before
        // typing.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&browser));
        auto* box = child<QComboBox>(browser, "cboAddress");
        box->setFocus();
        box->clearEditText();
        // An editable combo box passes its focus to its line edit, so the keys are sent to the
        // focus widget and not to the box.
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        QTest::keyClicks(focused, text);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
    static void press(QWidget& browser, const char* key) { child<QAction>(browser, key)->trigger(); }

    test::TestEnv m_env;
    BrowserLauncher m_launcher;
    QString m_help;
};

TEST_F(FrmBrowserTest, OpensOnTheGuidesIndexWithItsTitleAsCaption)
{
    frmBrowser browser;
    EXPECT_EQ(child<QLabel>(browser, "lblAddress")->text(), QStringLiteral("&Address:"));
    browser.start();
    EXPECT_EQ(browser.locationAddress(), page("index.html"));
    EXPECT_EQ(history(browser), QStringList{page("index.html")});
    EXPECT_EQ(child<QComboBox>(browser, "cboAddress")->currentText(), page("index.html"));
    EXPECT_EQ(browser.windowTitle(), QStringLiteral("Contents"));
    // Navigation starts the timer. The caption is set to "Working..." and the test waits for the
    // timer to stop, which shows the tick put the page title back.
    EXPECT_TRUE(browser.timer()->isActive());
    browser.setWindowTitle(QStringLiteral("Working..."));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !browser.timer()->isActive(); }));
    EXPECT_EQ(browser.windowTitle(), QStringLiteral("Contents")); // the tick saw the page had come, and stopped
}

TEST_F(FrmBrowserTest, AnEmptyStartAddressOpensWithoutNavigating)
{
    // An empty HelpURL in vl.ini makes the start address empty, so start() loads nothing, adds no
    // history and leaves the timer off.
    write(m_env.places().appDir + QLatin1String("vl.ini"), "HelpURL:\n");
    frmBrowser browser;
    browser.start();
    EXPECT_TRUE(browser.locationAddress().isEmpty());
    EXPECT_TRUE(history(browser).isEmpty());
    EXPECT_TRUE(child<QComboBox>(browser, "cboAddress")->currentText().isEmpty());
    EXPECT_FALSE(browser.timer()->isActive());
}

TEST_F(FrmBrowserTest, TheHistoryIsMostRecentFirstWithoutDuplicates)
{
    frmBrowser browser;
    browser.start();
    typeAddress(browser, QStringLiteral("drafts.html"));
    EXPECT_EQ(browser.windowTitle(), QStringLiteral("Keying a draft"));
    typeAddress(browser, QStringLiteral("printing.html"));
    EXPECT_EQ(history(browser), (QStringList{page("printing.html"), page("drafts.html"), page("index.html")}));
    // The same address again: one entry for it, at the top, selected.
    typeAddress(browser, QStringLiteral("drafts.html"));
    EXPECT_EQ(history(browser), (QStringList{page("drafts.html"), page("printing.html"), page("index.html")}));
    EXPECT_EQ(child<QComboBox>(browser, "cboAddress")->currentIndex(), 0);
    // Choosing an entry from the list goes there.
    auto* box = child<QComboBox>(browser, "cboAddress");
    // setCurrentIndex alone does not emit activated, so the signal is emitted as a user's choice
    // from the list would emit it.
    box->setCurrentIndex(2);
    emit box->activated(2);
    EXPECT_EQ(browser.locationAddress(), page("index.html"));
    // The chosen entry moves to the top and the count stays at 3, so choosing never adds a
    // duplicate.
    EXPECT_EQ(history(browser).first(), page("index.html"));
    EXPECT_EQ(history(browser).size(), 3);
}

TEST_F(FrmBrowserTest, ToolbarButtonsMoveThroughThePagesAndEnableTheTimer)
{
    frmBrowser browser;
    auto* bar = child<QToolBar>(browser, "tbToolBar");
    QStringList keys;
    // Records the toolbar's order together with each action's tooltip, as objectName=toolTip.
    for (QAction* a : bar->actions())
        keys << a->objectName() + u'=' + a->toolTip();
    EXPECT_EQ(keys, (QStringList{QStringLiteral("Back=Back"), QStringLiteral("Forward=Forward"),
                                 QStringLiteral("Stop=Stop"), QStringLiteral("Refresh=Refresh"),
                                 QStringLiteral("Home=Home"), QStringLiteral("Search=Search")}));
    browser.start();
    typeAddress(browser, QStringLiteral("drafts.html"));
    typeAddress(browser, QStringLiteral("printing.html"));

    // Stops the timer before each press, so its state afterwards shows whether that action started
    // it again.
    const auto pressed = [&](const char* key) {
        browser.timer()->stop();
        press(browser, key);
        return browser.timer()->isActive();
    };
    EXPECT_TRUE(pressed("Back"));
    EXPECT_EQ(browser.locationAddress(), page("drafts.html"));
    EXPECT_TRUE(pressed("Back"));
    EXPECT_EQ(browser.locationAddress(), page("index.html"));
    // Two presses of Back from printing.html reach index.html, the first page of the history, so
    // Back is disabled there.
    EXPECT_FALSE(child<QAction>(browser, "Back")->isEnabled()); // nothing further back
    EXPECT_TRUE(pressed("Forward"));
    EXPECT_EQ(browser.locationAddress(), page("drafts.html"));

    // Refresh reads the page afresh.
    write(m_help + QLatin1String("drafts.html"),
          "<html><head><title>Keying a draft, revised</title></head><body></body></html>");
    EXPECT_TRUE(pressed("Refresh"));
    EXPECT_EQ(browser.locationName(), QStringLiteral("Keying a draft, revised"));

    // Stop: timer off, caption the page's name.
    browser.setWindowTitle(QStringLiteral("Working..."));
    EXPECT_FALSE(pressed("Stop"));
    EXPECT_EQ(browser.windowTitle(), QStringLiteral("Keying a draft, revised"));

    EXPECT_TRUE(pressed("Home"));
    EXPECT_EQ(browser.locationAddress(), page("index.html"));

    EXPECT_TRUE(pressed("Search"));
    // Search navigates to a URL that HelpGuide::isSearchUrl recognises and captions the window
    // with that page's title.
    EXPECT_TRUE(HelpGuide::isSearchUrl(browser.view()->source()));
    EXPECT_EQ(browser.windowTitle(), QStringLiteral("Search the guide"));
}

TEST_F(FrmBrowserTest, TypedWordsShowTheSearchPageWithLinksToThePagesFound)
{
    frmBrowser browser;
    browser.start();
    // A word that is no page's address resolves to the search page; "calibration" is only in
    // printing.html, so one page is found.
    typeAddress(browser, QStringLiteral("calibration"));
    EXPECT_TRUE(HelpGuide::isSearchUrl(browser.view()->source()));
    const QString shown = browser.view()->toPlainText();
    EXPECT_TRUE(shown.contains(QStringLiteral("1 page for calibration"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Printing")));
    EXPECT_FALSE(shown.contains(QStringLiteral("Keying a draft")));
    // Its link leads to the page.
    emit browser.view()->anchorClicked(QUrl(page("printing.html")));
    EXPECT_EQ(browser.locationAddress(), page("printing.html"));
}

TEST_F(FrmBrowserTest, WebAddressesGoToTheDesktopsBrowser)
{
    frmBrowser browser;
    browser.start();
    // The clicked link and the typed address both go to the launcher, and the view stays on the
    // index.
    emit browser.view()->anchorClicked(QUrl(QStringLiteral("https://example.com/bank")));
    typeAddress(browser, QStringLiteral("http://example.com/rates"));
    EXPECT_EQ(m_launcher.opened, (QList<QUrl>{QUrl(QStringLiteral("https://example.com/bank")),
                                              QUrl(QStringLiteral("http://example.com/rates"))}));
    EXPECT_EQ(browser.locationAddress(), page("index.html"));

    // A relative link inside a page is followed in the browser.
    emit browser.view()->anchorClicked(QUrl(QStringLiteral("drafts.html")));
    EXPECT_EQ(browser.locationAddress(), page("drafts.html"));
    EXPECT_EQ(m_launcher.opened.size(), 2);
}

TEST_F(FrmBrowserTest, TheSharedBrowserIsOneNonBlockingWindow)
{
    // The QPointer becomes null once the window is deleted, which is how the last checks see that
    // Escape closed and destroyed it.
    QPointer<frmBrowser> first = frmBrowser::showShared();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(first->isModal());
    EXPECT_EQ(first->locationAddress(), page("index.html"));
    EXPECT_EQ(frmBrowser::showShared(), first.data());

    // The page fills the window below the address box and the toolbar as it is resized.
    first->resize(800, 600);
    QApplication::processEvents();
    const QRect pageBefore = first->view()->geometry();
    first->resize(1000, 700);
    QApplication::processEvents();
    EXPECT_EQ(first->view()->width() - pageBefore.width(), 200);
    EXPECT_EQ(first->view()->height() - pageBefore.height(), 100);
    EXPECT_GT(first->view()->y(), child<QToolBar>(*first, "tbToolBar")->y());

    // Escape closes it, wherever the focus is in it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(first));
    // The focus is put on the page view to show that Escape also works from a child widget.
    first->view()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }));
    EXPECT_TRUE(first.isNull());
}

} // namespace
