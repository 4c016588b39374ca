#include "app/ui/mainwindowlayout.h"

#include "app/ui/wrappingrow.h"
#include "app/windowplacement.h"
#include "ui_frmmain.h"

#include <algorithm>
#include <cmath>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

namespace vellora {

MainWindowLayout::MainWindowLayout(QMainWindow& window, Ui::frmMain& ui) : m_window(window), m_ui(ui)
{
    wrapCommandButtons();
    m_screenHeightTwips = [this] {
        const QScreen* screen = m_window.screen() != nullptr ? m_window.screen() : QGuiApplication::primaryScreen();
        return WindowPlacement::toTwips(screen->availableGeometry().height(), dpi());
    };
}

void MainWindowLayout::wrapCommandButtons()
{
    // The buttons before the spacer go into rows of their own that wrap when the window is narrow (a
    // large scale factor); Help and Exit stay at the right, always in view.
    QHBoxLayout* row = m_ui.commandLayout;
    auto* buttons = new QWidget(m_ui.frmCommands);
    buttons->setObjectName(QStringLiteral("frmCommandButtons"));
    auto* wrapping = new WrappingRow(buttons, row->spacing() >= 0 ? row->spacing() : 6);
    while (row->count() > 0 && row->itemAt(0)->spacerItem() == nullptr) {
        QLayoutItem* item = row->takeAt(0);
        wrapping->addWidget(item->widget());
        delete item;
    }
    row->insertWidget(0, buttons, 1);
}

double MainWindowLayout::dpi() const
{
    const QScreen* s = m_window.screen() != nullptr ? m_window.screen() : QGuiApplication::primaryScreen();
    return s != nullptr ? s->logicalDotsPerInch() : 96.0;
}

void MainWindowLayout::applyPlacement()
{
    const WindowPlacement p = WindowPlacement::load();
    const double d = dpi();
    QPoint place(WindowPlacement::toPixels(p.left, d), WindowPlacement::toPixels(p.top, d));
    int width = WindowPlacement::toPixels(p.width, d);
    // Never wider than the screen, nor placed off it: a placement stored at another scale may not fit.
    const QScreen* s = m_window.screen() != nullptr ? m_window.screen() : QGuiApplication::primaryScreen();
    if (s != nullptr) {
        const QRect available = s->availableGeometry();
        // Wide enough for the record view's panels where the screen has room right of the stored place
        // (the first start's width is the old form's, made for smaller panels).
        const QMargins margins = m_window.centralWidget()->layout()->contentsMargins();
        const int needed = m_ui.frmRecord->sizeHint().width() + margins.left() + margins.right() +
                           2 * m_ui.panelArea->frameWidth() + m_ui.panelArea->verticalScrollBar()->sizeHint().width();
        width = std::max(width, std::min(needed, available.right() + 1 - place.x()));
        width = std::min(width, available.width());
        place.setX(std::clamp(place.x(), available.left(), available.right() + 1 - width));
        place.setY(std::clamp(place.y(), available.top(), std::max(available.top(), available.bottom() - 100)));
    }
    m_window.move(place);
    m_window.resize(width, m_window.height());
    keepInside();
}

void MainWindowLayout::storePlacement()
{
    const double d = dpi();
    // The place of the frame, as move() takes it; the size of the window inside it.
    const QRect g = m_window.isMaximized() ? m_window.normalGeometry() : QRect(m_window.pos(), m_window.size());
    WindowPlacement p;
    p.left = WindowPlacement::toTwips(g.x(), d);
    p.top = WindowPlacement::toTwips(g.y(), d);
    p.width = WindowPlacement::toTwips(g.width(), d);
    p.height = WindowPlacement::toTwips(g.height(), d);
    p.save();
}

void MainWindowLayout::setUpScrollBar()
{
    const int screenTwips = m_screenHeightTwips();
    const double d = dpi();
    if (screenTwips < WindowPlacement::kTallEnough) {
        m_window.setWindowState(m_window.windowState() | Qt::WindowMaximized);
        const int maximum = static_cast<int>(std::lround(1.5 * (WindowPlacement::kTallEnough - screenTwips)));
        const int small = static_cast<int>(std::lround(maximum / 60.0));
        m_ui.VScroll1->setMinimum(0);
        m_ui.VScroll1->setMaximum(WindowPlacement::toPixels(maximum, d));
        m_ui.VScroll1->setSingleStep(std::max(1, WindowPlacement::toPixels(small, d)));
        m_ui.VScroll1->setPageStep(std::max(1, WindowPlacement::toPixels(10 * small, d)));
        m_ui.VScroll1->show();
        return;
    }
    m_ui.VScroll1->hide();
    // The stored height, but never less than the panels of the current view need.
    const QLayout* layout = m_window.centralWidget()->layout();
    const QMargins margins = layout->contentsMargins();
    int needed = m_window.menuBar()->sizeHint().height() + margins.top() + margins.bottom() + 2 * layout->spacing() +
                 m_ui.frmCommands->sizeHint().height() + m_ui.TData1->sizeHint().height() +
                 m_ui.frmRecord->sizeHint().height(); // the window opens on the record view
    if (const QScreen* s = m_window.screen())
        needed = std::min(needed, s->availableGeometry().bottom() - m_window.y() - 32); // room for the title bar
    m_window.resize(m_window.width(), std::max(WindowPlacement::toPixels(WindowPlacement::load().height, d), needed));
    keepInside();
}

void MainWindowLayout::keepInside()
{
    const QScreen* s = m_window.screen() != nullptr ? m_window.screen() : QGuiApplication::primaryScreen();
    if (s == nullptr || m_window.isMaximized())
        return;
    // The frame as drawn once the window shows; before that, the usual one.
    const QRect frame = m_window.frameGeometry();
    const QRect inside = m_window.geometry();
    const QMargins drawn(inside.left() - frame.left(), inside.top() - frame.top(), frame.right() - inside.right(),
                         frame.bottom() - inside.bottom());
    const QRect fitted = WindowPlacement::keptInside(QRect(m_window.pos(), m_window.size()), s->availableGeometry(),
                                                     drawn.isNull() ? WindowPlacement::usualFrame() : drawn);
    if (fitted.topLeft() != m_window.pos())
        m_window.move(fitted.topLeft());
    if (fitted.size() != m_window.size())
        m_window.resize(fitted.size());
}

void MainWindowLayout::placePanels()
{
    // On short screens VScroll1 moves the panels up by its value; otherwise the area scrolls by itself
    // only when the operator makes the window smaller than the panels.
    auto* area = m_ui.panelArea;
    if (m_ui.VScroll1->isVisible()) {
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->verticalScrollBar()->setMaximum(std::max(area->verticalScrollBar()->maximum(), m_ui.VScroll1->maximum()));
        area->verticalScrollBar()->setValue(m_ui.VScroll1->value());
    } else {
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
}

} // namespace vellora
