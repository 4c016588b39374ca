#pragma once

#include <functional>
#include <QDialog>

class QLabel;
class QPrinter;
class QPrintPreviewWidget;
class QToolButton;

namespace vellora {

// The preview before any check stock is spent: the pages as they will print, with zoom, the page count
// and the moves between pages. Print sends them to the printer already chosen, with no second dialog.
class PrintPreviewDialog final : public QDialog {
    Q_OBJECT
public:
    // `paint` draws every page on the printer it is given: once for the preview, once more for Print.
    PrintPreviewDialog(QPrinter& printer, std::function<void(QPrinter*)> paint, QWidget* parent = nullptr);

    int pageCount() const;
    int currentPage() const;
    // "Page 2 of 5".
    QString pageText() const;
    // The zoom as a whole percentage of the page's own size.
    int zoomPercent() const;

    void goToPage(int page);
    // What Print does instead of printing the previewed pages on the dialog's printer: true when they went
    // (the dialog then closes as accepted), false when they did not (it closes as cancelled).
    void setSend(std::function<bool()> send) { m_send = std::move(send); }
    // Prints the previewed pages on the dialog's printer.
    void printPages();

private:
    void showPosition();

    std::function<bool()> m_send;
    QPrintPreviewWidget* m_pages = nullptr;
    QLabel* m_position = nullptr;
    QLabel* m_zoom = nullptr;
    QToolButton* m_first = nullptr;
    QToolButton* m_previous = nullptr;
    QToolButton* m_next = nullptr;
    QToolButton* m_last = nullptr;
};

} // namespace vellora
