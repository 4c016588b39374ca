#pragma once

#include <QMargins>
#include <QRect>

namespace vellora {

// The main window's place and size, kept per user in twips (1/1440 inch) under "Vellora", "Settings".
struct WindowPlacement {
    int left = 1000;
    int top = 1000;
    int width = 9200;
    int height = 8000;

    static WindowPlacement load();
    void save() const;

    // Twips to pixels at the given dots per inch, and back.
    static int toPixels(int twips, double dpi);
    static int toTwips(int pixels, double dpi);
    // A window's place (of its frame, as a move takes it) and size (inside the frame), shrunk and then
    // moved as little as needed for the whole window, frame included, to lie inside the available area: a
    // placement stored at another scale, or on a larger screen, may not fit.
    static QRect keptInside(const QRect& window, const QRect& available, const QMargins& frame);
    // Where a window of the given size (frame included) goes so that it leaves another one in view (the
    // sign-in below the splash): below it, else above it, else beside it, centred on it along that side and
    // kept in the available area; over it only when no side has room.
    static QPoint clearOf(const QRect& keepInView, const QSize& size, const QRect& available);
    // The frame a window manager draws, until the window shows its own: a title bar, thin borders.
    static QMargins usualFrame() { return {4, 32, 4, 4}; }

    // Screens lower than this many twips maximize the window and scroll its panels.
    static constexpr int kTallEnough = 8000;
};

} // namespace vellora
