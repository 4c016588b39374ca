/*
 * Drives the print preview dialog the way an operator would. A painter callback draws three pages
 * into whatever printer it is given, and the test steps through them with the named tool buttons,
 * zooms, and finally presses Print. Page position and zoom are read back from the dialog's labels
 * and accessors. The callback counts its calls, so the last press can be shown to render the
 * document once more into the real printer, whose PDF output must then be non-empty.
 */
#include "printing/ui/printpreviewdialog.h"
#include "testenv.h"

#include <gtest/gtest.h>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QToolButton>

using namespace vellora;

namespace {

// The preview tells how many pages there are and which one shows, moves between them and zooms; Print
// sends every page.
TEST(PrintPreview, CountsMovesAndZoomsThePages)
{
    test::TestEnv env;
    QPrinter printer(QPrinter::HighResolution);
    const QString out = env.file(QStringLiteral("previewed.pdf"));
    printer.setOutputFileName(out);
    // Counts callback runs; the preview also calls it to build its pages, so only the increase
    // across the Print press is checked.
    int painted = 0;
    PrintPreviewDialog preview(
        printer,
        [&painted](QPrinter* target) {
            ++painted;
            QPainter painter(target);
            for (int page = 1; page <= 3; ++page) {
                // newPage comes before every page but the first, so three drawText calls give
                // exactly three pages and no trailing blank one.
                if (page > 1)
                    target->newPage();
                painter.drawText(100, 100, QStringLiteral("Page %1").arg(page));
            }
        },
        nullptr);
    preview.resize(800, 600);
    preview.show();
    const auto button = [&preview](const char* name) { return preview.findChild<QToolButton*>(QLatin1String(name)); };
    const auto position = [&preview] { return preview.findChild<QLabel*>(QStringLiteral("lblPage"))->text(); };
    // Guards the lookups below, so a renamed button fails the test instead of crashing on a null
    // pointer.
    ASSERT_NE(button("cmdNextPage"), nullptr);
    EXPECT_EQ(preview.pageCount(), 3);
    EXPECT_EQ(position(), QStringLiteral("Page 1 of 3"));
    EXPECT_FALSE(button("cmdPreviousPage")->isEnabled());
    EXPECT_FALSE(button("cmdFirstPage")->isEnabled());

    button("cmdNextPage")->click();
    EXPECT_EQ(position(), QStringLiteral("Page 2 of 3"));
    EXPECT_TRUE(button("cmdPreviousPage")->isEnabled());
    button("cmdLastPage")->click();
    EXPECT_EQ(position(), QStringLiteral("Page 3 of 3"));
    EXPECT_FALSE(button("cmdNextPage")->isEnabled());
    EXPECT_FALSE(button("cmdLastPage")->isEnabled());
    button("cmdFirstPage")->click();
    EXPECT_EQ(preview.currentPage(), 1);

    const int before = preview.zoomPercent();
    button("cmdZoomIn")->click();
    EXPECT_GT(preview.zoomPercent(), before);
    EXPECT_EQ(preview.findChild<QLabel*>(QStringLiteral("lblZoom"))->text(),
              QString::number(preview.zoomPercent()) + QLatin1Char('%'));
    button("cmdZoomOut")->click();
    button("cmdZoomOut")->click();
    EXPECT_LT(preview.zoomPercent(), before);

    // Snapshot of the count so far, so the Print press must add exactly one more render.
    const int previewPaints = painted;
    preview.findChild<QPushButton*>(QStringLiteral("cmdPrintPreviewed"))->click();
    EXPECT_EQ(preview.result(), QDialog::Accepted);
    EXPECT_EQ(painted, previewPaints + 1);
    EXPECT_GT(QFileInfo(out).size(), 0);
}

} // namespace
