/*
 * Shows the pages a caller's paint function draws in a single-page preview, fitted to the page's
 * width, with a toolbar for moving between pages and zooming above it and a Print/Cancel button
 * box below. Every page move, every zoom change and every preview repaint ends in showPosition.
 * That method rewrites the page and zoom labels and enables the four move buttons from the current
 * page and the page count. Print either hands the sending to the function given to setSend or
 * prints the preview's pages on the printer passed in, and then closes the dialog.
 */
#include "printing/ui/printpreviewdialog.h"

#include <cmath>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrinter>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace vellora {

namespace {

// Builds a flat toolbar button with an object name, so it can be found by name; its parent is the
// dialog, which owns it.
QToolButton* toolButton(QWidget* parent, const char* name, const QString& text, const QString& tip)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(text);
    button->setToolTip(tip);
    button->setAutoRaise(true);
    return button;
}

} // namespace

PrintPreviewDialog::PrintPreviewDialog(QPrinter& printer, std::function<void(QPrinter*)> paint, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmPrintPreview"));
    setWindowTitle(QStringLiteral("Vellora: Print Check"));
    m_pages = new QPrintPreviewWidget(&printer, this);
    m_pages->setObjectName(QStringLiteral("pvwPages"));
    m_pages->setViewMode(QPrintPreviewWidget::SinglePageView);
    m_pages->fitToWidth();
    // The lambda owns the paint function, so the function lives as long as the connection; the
    // preview emits paintRequested whenever it needs the pages drawn.
    connect(m_pages, &QPrintPreviewWidget::paintRequested, this,
            [paint = std::move(paint)](QPrinter* target) { paint(target); });

    auto* tools = new QHBoxLayout;
    m_first = toolButton(this, "cmdFirstPage", QStringLiteral("|<"), QStringLiteral("First page"));
    m_previous = toolButton(this, "cmdPreviousPage", QStringLiteral("<"), QStringLiteral("Previous page (Page Up)"));
    m_next = toolButton(this, "cmdNextPage", QStringLiteral(">"), QStringLiteral("Next page (Page Down)"));
    m_last = toolButton(this, "cmdLastPage", QStringLiteral(">|"), QStringLiteral("Last page"));
    m_previous->setShortcut(QKeySequence(Qt::Key_PageUp));
    m_next->setShortcut(QKeySequence(Qt::Key_PageDown));
    m_position = new QLabel(this);
    m_position->setObjectName(QStringLiteral("lblPage"));
    auto* zoomOut = toolButton(this, "cmdZoomOut", QStringLiteral("-"), QStringLiteral("Zoom out (Ctrl+-)"));
    auto* zoomIn = toolButton(this, "cmdZoomIn", QStringLiteral("+"), QStringLiteral("Zoom in (Ctrl++)"));
    zoomOut->setShortcut(QKeySequence::ZoomOut);
    zoomIn->setShortcut(QKeySequence::ZoomIn);
    auto* fitWidth = toolButton(this, "cmdFitWidth", QStringLiteral("Fit &Width"), QStringLiteral("The page's width"));
    auto* fitPage = toolButton(this, "cmdFitPage", QStringLiteral("Whole &Page"), QStringLiteral("The whole page"));
    m_zoom = new QLabel(this);
    m_zoom->setObjectName(QStringLiteral("lblZoom"));
    for (QWidget* w : {static_cast<QWidget*>(m_first), static_cast<QWidget*>(m_previous),
                       static_cast<QWidget*>(m_position), static_cast<QWidget*>(m_next), static_cast<QWidget*>(m_last)})
        tools->addWidget(w);
    tools->addSpacing(24);
    for (QWidget* w : {static_cast<QWidget*>(zoomOut), static_cast<QWidget*>(m_zoom), static_cast<QWidget*>(zoomIn),
                       static_cast<QWidget*>(fitWidth), static_cast<QWidget*>(fitPage)})
        tools->addWidget(w);
    tools->addStretch(1);

    connect(m_first, &QToolButton::clicked, this, [this] { goToPage(1); });
    // Previous and next step from the preview's current page, and goToPage ignores any result
    // outside 1..pageCount, so a step past either end changes nothing.
    connect(m_previous, &QToolButton::clicked, this, [this] { goToPage(currentPage() - 1); });
    connect(m_next, &QToolButton::clicked, this, [this] { goToPage(currentPage() + 1); });
    connect(m_last, &QToolButton::clicked, this, [this] { goToPage(pageCount()); });
    // Makes a click handler that runs the given zero-argument member of the preview and then
    // refreshes the labels, because a fit changes the zoom factor.
    const auto zoomBy = [this](void (QPrintPreviewWidget::*zoom)()) {
        return [this, zoom] {
            (m_pages->*zoom)();
            showPosition();
        };
    };
    connect(zoomIn, &QToolButton::clicked, this, [this] {
        m_pages->zoomIn();
        showPosition();
    });
    connect(zoomOut, &QToolButton::clicked, this, [this] {
        m_pages->zoomOut();
        showPosition();
    });
    connect(fitWidth, &QToolButton::clicked, this, zoomBy(&QPrintPreviewWidget::fitToWidth));
    connect(fitPage, &QToolButton::clicked, this, zoomBy(&QPrintPreviewWidget::fitInView));
    // A repaint can change the page count, so the labels and buttons follow it too.
    connect(m_pages, &QPrintPreviewWidget::previewChanged, this, &PrintPreviewDialog::showPosition);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* send = buttons->addButton(QStringLiteral("Print"), QDialogButtonBox::AcceptRole);
    send->setObjectName(QStringLiteral("cmdPrintPreviewed"));
    send->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel);
    // Without a send function, the comma expression prints the previewed pages and counts them as
    // sent, so the dialog is accepted.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        // A caller's own way of sending the pages goes first; it says whether they went.
        if (m_send ? m_send() : (m_pages->print(), true))
            accept();
        else
            reject();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* column = new QVBoxLayout(this);
    column->addLayout(tools);
    column->addWidget(m_pages, 1);
    column->addWidget(buttons);
    // The pages are drawn before the labels are first set, so the counter starts from the drawn
    // pages.
    m_pages->updatePreview();
    showPosition();
}

int PrintPreviewDialog::pageCount() const
{
    return m_pages->pageCount();
}

int PrintPreviewDialog::currentPage() const
{
    return m_pages->currentPage();
}

QString PrintPreviewDialog::pageText() const
{
    // With no pages, the current page shows as 0 ("Page 0 of 0"); otherwise, for example, "Page 3
    // of 5".
    return QStringLiteral("Page %1 of %2").arg(pageCount() > 0 ? currentPage() : 0).arg(pageCount());
}

int PrintPreviewDialog::zoomPercent() const
{
    // The zoom factor is a multiple of the page's own size: 1.25 becomes 125, and 0.995 rounds to
    // 100, with halves rounding away from zero.
    return static_cast<int>(std::lround(m_pages->zoomFactor() * 100.0));
}

void PrintPreviewDialog::printPages()
{
    m_pages->print();
}

void PrintPreviewDialog::goToPage(int page)
{
    // Pages count from 1; 0, negatives and anything past the last page are ignored, leaving the
    // page and labels as they were.
    if (page < 1 || page > pageCount())
        return;
    m_pages->setCurrentPage(page);
    showPosition();
}

void PrintPreviewDialog::showPosition()
{
    const int page = currentPage();
    const int count = pageCount();
    m_position->setText(pageText());
    // Each pair of buttons is on only when there is somewhere to go: on page 1 of 1 all four are
    // off, and on page 2 of 3 all four are on.
    m_first->setEnabled(page > 1);
    m_previous->setEnabled(page > 1);
    m_next->setEnabled(page < count);
    m_last->setEnabled(page < count);
    m_zoom->setText(QString::number(zoomPercent()) + QLatin1Char('%'));
}

} // namespace vellora
