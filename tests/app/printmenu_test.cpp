/*
 * Tests the main window's MICR test page and Calibrate Printer menu entries, and checks that
 * DialogPrintTarget's preview prints without asking again. The fixture points the startup values
 * at a fresh test database and resets the live settings. open() signs in an admin with or without
 * the PrintBlank right, then builds and loads a MainWindow whose print runner writes to a PDF
 * file. Modal dialogs are driven by zero-delay timers queued before the triggering call, because
 * that call blocks in the dialog's own event loop. Printed output is checked by reading the PDF
 * back through pdftotext.
 */
#include "app/ui/mainwindow.h"
#include "app/ui/printrunner.h"
#include "common/startupvalues.h"
#include "data/connectionstring.h"
#include "data/schema.h"
#include "options/systemsettings.h"
#include "security/userlog.h"
#include "security/usersession.h"
#include "testenv.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

using namespace vellora;

namespace {

// The Print menu's test page and calibration entries.
class PrintMenuTest : public testing::Test {
protected:
    void SetUp() override
    {
        const QString path = m_env.createDatabase();
        // The whole StartupValues is replaced before the path is filled in, so nothing set by an
        // earlier test remains.
        startup() = StartupValues{};
        startup().dbPath = path;
        startup().connectionString = ConnectionString::forPath(path);
        liveSettings() = SystemSettings{};
    }
    void TearDown() override
    {
        m_env.account().clear();
        m_window.reset();
    }
    // May be called twice in one test: the new window replaces m_window, which destroys the
    // previous one, and each window reads the rights it is given here when it is built.
    MainWindow& open(bool printBlank)
    {
        UserSession::Rights rights;
        // Permissions are matched to Schema::permissionFlags() by index. Every right is granted,
        // except PrintBlank when printBlank is false.
        for (int i = 0; i < kPermissionCount; ++i)
            rights.set(static_cast<size_t>(i),
                       printBlank || Schema::permissionFlags()[i] != QLatin1String("PrintBlank"));
        m_env.account().set(QStringLiteral("1"), QStringLiteral("admin"), rights);
        m_window = std::make_unique<MainWindow>(m_env.account(), m_env.prompter());
        // A fixed screen height of 20000 twips keeps the window's layout independent of the
        // display the test runs on.
        m_window->setScreenHeightTwips([] { return 20000; });
        m_window->create();
        m_window->load();
        // The factory is set after load(), and each print makes a new PdfTarget that writes to the
        // same menu.pdf.
        m_window->printRunner().setTargetFactory([this] { return std::make_unique<PdfTarget>(pdf()); });
        return *m_window;
    }
    // Returns null when no child has that object name, which the first test asserts against once
    // before using it.
    QAction* action(const char* name) { return m_window->findChild<QAction*>(QString::fromLatin1(name)); }
    QString pdf() const { return m_env.file(QStringLiteral("menu.pdf")); }

    test::TestEnv m_env;
    std::unique_ptr<MainWindow> m_window;
};

TEST_F(PrintMenuTest, TestPageAndCalibrationTakeTheBlankCheckRight)
{
    open(false);
    ASSERT_NE(action("mnuMicrTestPage"), nullptr);
    EXPECT_FALSE(action("mnuMicrTestPage")->isEnabled());
    EXPECT_FALSE(action("mnuCalibrate")->isEnabled());
    // The rights are not changed on the existing window; a second window is built, and the entries
    // must follow its rights.
    open(true);
    EXPECT_TRUE(action("mnuMicrTestPage")->isEnabled());
    EXPECT_TRUE(action("mnuCalibrate")->isEnabled());
}

TEST_F(PrintMenuTest, TestPageGoesToThePrinterAndCalibrationOpensItsDialog)
{
    open(true);
    action("mnuMicrTestPage")->trigger();
    ASSERT_TRUE(QFile::exists(pdf()));
    QProcess text;
    // With "-" as the output, pdftotext writes the text to standard output. This needs pdftotext
    // on the PATH.
    text.start(QStringLiteral("pdftotext"), {pdf(), QStringLiteral("-")});
    text.waitForFinished();
    EXPECT_TRUE(QString::fromUtf8(text.readAllStandardOutput()).contains(QLatin1String("MICR Test Page")));

    // The file is removed so that the later exists check can only pass if the calibration dialog's
    // own button printed.
    QFile::remove(pdf());
    QString title;
    // Queued before trigger() and run inside the dialog's modal loop. A failed ASSERT here returns
    // only from the lambda, leaving title empty.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle();
        dialog->findChild<QPushButton*>(QStringLiteral("btnPrintTestPage"))->click();
        // Close ends the modal loop, which lets trigger() return to the checks below.
        dialog->findChild<QPushButton*>(QStringLiteral("btnClose"))->click();
    });
    action("mnuCalibrate")->trigger();
    EXPECT_EQ(title, QStringLiteral("Calibrate Printer"));
    EXPECT_TRUE(QFile::exists(pdf()));
}

} // namespace

namespace {

// The window's own printer choice: the preview's Print sends the pages to the printer already chosen,
// with no second print dialog.
TEST(DialogPrintTarget, ThePreviewPrintsWithoutAnotherDialog)
{
    test::TestEnv env;
    // The output file is set directly on the target's printer, in place of what the print dialog
    // would set.
    DialogPrintTarget target(nullptr);
    const QString out = env.file(QStringLiteral("chosen.pdf"));
    target.printer().setOutputFileName(out); // what the print dialog chose
    int painted = 0;
    QStringList dialogs;
    QTimer::singleShot(0, [&] {
        QWidget* shown = QApplication::activeModalWidget();
        ASSERT_NE(shown, nullptr);
        dialogs << shown->objectName();
        auto* print = shown->findChild<QPushButton*>(QStringLiteral("cmdPrintPreviewed"));
        ASSERT_NE(print, nullptr);
        // Anything modal that opens on the way would be a second dialog.
        QTimer::singleShot(0, [&] {
            if (QWidget* other = QApplication::activeModalWidget(); other != nullptr && other != shown) {
                dialogs << other->metaObject()->className();
                other->close();
            }
        });
        print->click();
    });
    // The callback runs once for each rendering, so the count shows how many times the pages were
    // drawn.
    const bool handedOver = target.print([&](QPagedPaintDevice& device) {
        ++painted;
        QPainter painter(&device);
        painter.drawText(100, 100, QStringLiteral("Pay to the order of"));
        return RenderResult{};
    });
    QApplication::processEvents(); // the watch for a second dialog has run
    EXPECT_TRUE(handedOver);
    EXPECT_EQ(dialogs, QStringList{QStringLiteral("frmPrintPreview")});
    EXPECT_GE(painted, 2) << "once for the preview, once for the printer";
    EXPECT_GT(QFileInfo(out).size(), 0);
}

} // namespace
