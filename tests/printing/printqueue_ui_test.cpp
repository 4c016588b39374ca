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
};

DialogShown chooseOnQueue(DialogPrintTarget& target, bool& chosen)
{
    DialogShown shown;
    target.printer().setPrinterName(kQueue);
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto* copies = dialog->findChild<QSpinBox*>(QStringLiteral("copies"));
        auto* single = dialog->findChild<QRadioButton*>(QStringLiteral("noDuplex"));
        auto* longSide = dialog->findChild<QRadioButton*>(QStringLiteral("duplexLong"));
        ASSERT_TRUE(copies != nullptr && single != nullptr && longSide != nullptr);
        shown = {copies->value(), copies->isEnabled(), single->isChecked(), longSide->isEnabled()};
        dialog->accept();
    });
    chosen = target.choose();
    return shown;
}

TEST(QueuePrintDialog, ChecksShowOneCopyOneSideFixedAndInvoicesKeepTheChoice)
{
    test::TestEnv env;
    bool chosen = false;
    DialogPrintTarget checks(nullptr, true, true);
    const DialogShown fixed = chooseOnQueue(checks, chosen);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(fixed.copies, 1);
    EXPECT_FALSE(fixed.copiesEnabled);
    EXPECT_TRUE(fixed.oneSided);
    EXPECT_FALSE(fixed.twoSidedEnabled);
    EXPECT_EQ(checks.printer().copyCount(), 1);
    EXPECT_EQ(checks.printer().duplex(), QPrinter::DuplexNone);
    EXPECT_EQ(checks.printer().pageLayout().orientation(), QPageLayout::Portrait);
    EXPECT_EQ(checks.printerName(), kQueue);
    ASSERT_TRUE(checks.printerMargins(QSizeF(8.5, 11)).has_value());
    EXPECT_NEAR(checks.printerMargins(QSizeF(8.5, 11))->bottom, 0.25, 0.001);

    DialogPrintTarget invoices(nullptr, true, false);
    const DialogShown free = chooseOnQueue(invoices, chosen);
    ASSERT_TRUE(chosen);
    EXPECT_TRUE(free.copiesEnabled);
    EXPECT_TRUE(free.twoSidedEnabled);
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
    PdfTarget(exported).print(paint);

    DialogPrintTarget target(nullptr, false, true);
    target.printer().setPrinterName(kQueue); // what the print dialog chose
    QTimer::singleShot(0, [] {
        QWidget* preview = QApplication::activeModalWidget();
        ASSERT_NE(preview, nullptr);
        preview->findChild<QPushButton*>(QStringLiteral("cmdPrintPreviewed"))->click();
    });
    ASSERT_TRUE(target.print(paint));
    ASSERT_TRUE(target.queueJob().has_value());
    EXPECT_EQ(target.queueJob()->printer, kQueue);
    EXPECT_EQ(printqueue::await(*target.queueJob(), std::chrono::seconds(60), {}).state,
              QueueJobStatus::State::Completed);
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {queueOutput()});
    info.waitForFinished();
    const QString text = QString::fromUtf8(info.readAllStandardOutput());
    EXPECT_TRUE(text.contains(QLatin1String("Pages:           1"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("Page size:       612 x 792 pts"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("Page rot:        0"))) << text.toStdString();

    QImageReader::setAllocationLimit(1024);
    const QImage printed = test::rasterisePdf(queueOutput(), test::kDpi, 3.5);
    const QImage drawn = test::rasterisePdf(exported, test::kDpi, 3.5);
    test::expectMicrAsExported(printed, drawn, page.check());
}

} // namespace
