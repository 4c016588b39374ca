#include "app/ui/mainwindowlayout.h"

#include "app/windowplacement.h"
#include "ui_frmmain.h"

#include <cmath>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

namespace vellora {

MainWindowLayout::MainWindowLayout(QMainWindow& window, Ui::frmMain& ui) : m_window(window), m_ui(ui)
{
    m_screenHeightTwips = [this] {
        const QScreen* screen = m_window.screen() != nullptr ? m_window.screen() : QGuiApplication::primaryScreen();
        return WindowPlacement::toTwips(screen->availableGeometry().height(), dpi());
    };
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
    m_window.move(WindowPlacement::toPixels(p.left, d), WindowPlacement::toPixels(p.top, d));
    m_window.resize(WindowPlacement::toPixels(p.width, d), m_window.height());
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
