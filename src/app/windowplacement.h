#pragma once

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
    // Screens lower than this many twips maximize the window and scroll its panels.
    static constexpr int kTallEnough = 8000;
};

} // namespace vellora
