/*
 * Tests the printing path that goes through Qt's print dialog and print preview, against a test
 * scheduler queue whose defaults are two copies, two-sided and landscape. Each test arranges a
 * zero-delay timer before the blocking call, so the callback runs inside the modal dialog's event
 * loop, finds the active modal widget, reads or presses its controls by object name and closes it.
 * The first test checks which dialog and page setup controls are forced and locked for checks and
 * left free for invoices. The second prints a MICR test page through the preview and compares the
 * queue's PDF with a direct PDF export.
 */
#include "app/ui/printrunner.h"
#include "micrmeasure.h"
#include "pagescan.h"
#include "printing/micrtestpage.h"
#include "printing/printqueue.h"
#include "testenv.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QImageReader>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>

using namespace vellora;

namespace {

const QString kQueue = QStringLiteral("vellora-micr");

QString queueOutput()
{
    return qEnvironmentVariable("VELLORA_TEST_CUPS") + QStringLiteral("/out/") + kQueue + QStringLiteral(".pdf");
}

// What the print dialog shows for copies and sides once it opened on the queue, whose defaults are two
// copies and two-sided; then it is accepted.
struct DialogShown {
    int copies = 0;
    bool copiesEnabled = true;
    bool oneSided = false;
    bool twoSidedEnabled = true;
    // The page setup the dialog's Properties button opens.
    bool propertiesSeen = false;
    int pagesPerSheet = -1; // the index of the choice; 0 is one page per sheet
    bool pagesPerSheetEnabled = true;
    bool portrait = false;
    bool landscapeEnabled = true;
};

// With `pageSetup` the page setup of the dialog's Properties button is looked at too, and the dialog is
// cancelled: an accepted page setup would change the printer under test.
DialogShown chooseOnQueue(DialogPrintTarget& target, bool& chosen, bool pageSetup = false)
{
    DialogShown shown;
    // Naming the queue before choose() makes the dialog open on it, so the queue's defaults are
    // what the dialog starts from.
    target.printer().setPrinterName(kQueue);
    // The zero-delay timer fires only once choose() runs the dialog's event loop, so the active
    // modal widget is the print dialog; the reference captures hold because choose() returns only
    // after the callback closed it.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto* copies = dialog->findChild<QSpinBox*>(QStringLiteral("copies"));
        auto* single = dialog->findChild<QRadioButton*>(QStringLiteral("noDuplex"));
        auto* longSide = dialog->findChild<QRadioButton*>(QStringLiteral("duplexLong"));
        ASSERT_TRUE(copies != nullptr && single != nullptr && longSide != nullptr);
        shown.copies = copies->value();
        shown.copiesEnabled = copies->isEnabled();
        shown.oneSided = single->isChecked();
        shown.twoSidedEnabled = longSide->isEnabled();
        // Without page setup, accepting makes choose() return true and leaves the dialog's
        // settings on the printer.
        if (!pageSetup) {
            dialog->accept();
            return;
        }
        auto* properties = dialog->findChild<QPushButton*>(QStringLiteral("properties"));
        ASSERT_NE(properties, nullptr);
        // The page setup runs its own modal loop inside click(), so a second timer reads it; if no
        // other modal widget is on top, propertiesSeen stays false.
        QTimer::singleShot(0, [&shown, dialog] {
            QWidget* setup = QApplication::activeModalWidget();
            if (setup != nullptr && setup != dialog) {
                auto* perSheet = setup->findChild<QComboBox*>(QStringLiteral("pagesPerSheetCombo"));
                auto* upright = setup->findChild<QRadioButton*>(QStringLiteral("portrait"));
                auto* turned = setup->findChild<QRadioButton*>(QStringLiteral("landscape"));
                shown.propertiesSeen = perSheet != nullptr && upright != nullptr && turned != nullptr;
                if (shown.propertiesSeen) {
                    shown.pagesPerSheet = perSheet->currentIndex();
                    shown.pagesPerSheetEnabled = perSheet->isEnabled();
                    shown.portrait = upright->isChecked();
                    shown.landscapeEnabled = turned->isEnabled();
                }
                // Rejected, so the page setup changes nothing on the printer.
                qobject_cast<QDialog*>(setup)->reject();
            }
        });
        properties->click(); // returns once the page setup was closed
        // Rejecting makes choose() return false, which is what the callers expect when pageSetup
        // is set.
        dialog->reject();
    });
    chosen = target.choose();
    return shown;
}

TEST(QueuePrintDialog, ChecksShowOneCopyOneSideFixedAndInvoicesKeepTheChoice)
{
    test::TestEnv env;
    bool chosen = false;
    // A third argument of true is the check case, where copies, sides and orientation come out
    // locked.
    DialogPrintTarget checks(nullptr, true, true);
    const DialogShown fixed = chooseOnQueue(checks, chosen);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(fixed.copies, 1);
    EXPECT_FALSE(fixed.copiesEnabled);
    EXPECT_TRUE(fixed.oneSided);
    EXPECT_FALSE(fixed.twoSidedEnabled);
    // The printer itself, not only the dialog, ends with one copy, no duplex and portrait after
    // acceptance.
    EXPECT_EQ(checks.printer().copyCount(), 1);
    EXPECT_EQ(checks.printer().duplex(), QPrinter::DuplexNone);
    EXPECT_EQ(checks.printer().pageLayout().orientation(), QPageLayout::Portrait);
    EXPECT_EQ(checks.printerName(), kQueue);
    ASSERT_TRUE(checks.printerMargins(QSizeF(8.5, 11)).has_value());
    // Margins asked for a letter page come back as the queue's 0.25 in.
    EXPECT_NEAR(checks.printerMargins(QSizeF(8.5, 11))->bottom, 0.25, 0.001);

    DialogPrintTarget pages(nullptr, true, true);
    const DialogShown setup = chooseOnQueue(pages, chosen, true);
    // false because chooseOnQueue cancels once it has looked at the page setup.
    EXPECT_FALSE(chosen);
    ASSERT_TRUE(setup.propertiesSeen);
    EXPECT_EQ(setup.pagesPerSheet, 0);
    EXPECT_FALSE(setup.pagesPerSheetEnabled);
    EXPECT_TRUE(setup.portrait) << "the queue's default is landscape";
    EXPECT_FALSE(setup.landscapeEnabled);

    // A third argument of false leaves every inspected control enabled; chosen is not examined,
    // since the dialog was cancelled.
    DialogPrintTarget invoices(nullptr, true, false);
    const DialogShown free = chooseOnQueue(invoices, chosen, true);
    EXPECT_TRUE(free.copiesEnabled);
    EXPECT_TRUE(free.twoSidedEnabled);
    EXPECT_TRUE(free.pagesPerSheetEnabled);
    EXPECT_TRUE(free.landscapeEnabled);
}

// The preview's Print sends a check to the queue as the PDF export draws it, whatever the queue's
// landscape, two-sided, two-copy, fit-to-page defaults; the queue's job is known.
TEST(QueuePrintDialog, TheCheckComesOutWhereThePdfPutsIt)
{
    test::TestEnv env;
    QFile::remove(queueOutput());
    const MicrTestPage page;
    const auto paint = [&](QPagedPaintDevice& device) { return page.render(device); };
    const QString exported = env.file(QStringLiteral("gauge.pdf"));
    // Reference export of the same page through PdfTarget, drawn by the same paint function.
    PdfTarget(exported).print(paint);

    // With the printer already named, print() shows the preview modally, and the timer presses its
    // Print button.
    DialogPrintTarget target(nullptr, false, true);
    target.printer().setPrinterName(kQueue); // what the print dialog chose
    QTimer::singleShot(0, [] {
        QWidget* preview = QApplication::activeModalWidget();
        ASSERT_NE(preview, nullptr);
        preview->findChild<QPushButton*>(QStringLiteral("cmdPrintPreviewed"))->click();
    });
    ASSERT_TRUE(target.print(paint));
    // print() records the job the queue accepted; await waits up to 60 s for its state, which must
    // be Completed before the out file is read.
    ASSERT_TRUE(target.queueJob().has_value());
    EXPECT_EQ(target.queueJob()->printer, kQueue);
    EXPECT_EQ(printqueue::await(*target.queueJob(), std::chrono::seconds(60), {}).state,
              QueueJobStatus::State::Completed);
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {queueOutput()});
    info.waitForFinished();
    const QString text = QString::fromUtf8(info.readAllStandardOutput());
    // pdfinfo's summary must show one page, letter size and no rotation, whatever the queue's
    // defaults.
    EXPECT_TRUE(text.contains(QLatin1String("Pages:           1"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("Page size:       612 x 792 pts"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("Page rot:        0"))) << text.toStdString();

    QImageReader::setAllocationLimit(1024);
    // Both PDFs are rasterised for their top 3.5 in at the test resolution and compared over the
    // check rectangle the test page reports.
    const QImage printed = test::rasterisePdf(queueOutput(), test::kDpi, 3.5);
    const QImage drawn = test::rasterisePdf(exported, test::kDpi, 3.5);
    test::expectMicrAsExported(printed, drawn, page.check());
}

} // namespace
