#pragma once

#include <functional>

class QMainWindow;

namespace Ui {
class frmMain;
}

namespace vellora {

// The main window's placement and scrolling: where it opens, how tall it is, and the scroll bar that
// moves its panels on screens too short for them.
class MainWindowLayout {
public:
    MainWindowLayout(QMainWindow& window, Ui::frmMain& ui);

    // The available screen height in twips; tests give their own.
    void setScreenHeightTwips(std::function<int()> provider) { m_screenHeightTwips = std::move(provider); }
    double dpi() const;

    // The stored place and width.
    void applyPlacement();
    // Stores the place and size (a maximized window stores its normal ones).
    void storePlacement();
    // Short screens maximize the window and scroll its panels; others get the stored height.
    void setUpScrollBar();
    // Follows the scroll bar (or lets the area scroll by itself).
    void placePanels();
    // Moves and shrinks the window until all of it, frame included, lies inside the screen's available area.
    void keepInside();

private:
    void wrapCommandButtons();

    QMainWindow& m_window;
    Ui::frmMain& m_ui;
    std::function<int()> m_screenHeightTwips;
};

} // namespace vellora
