#include "app/windowplacement.h"

#include "common/places.h"
#include "common/userstore.h"

#include <algorithm>
#include <cmath>

namespace vellora {

namespace {

const QString kApp = QStringLiteral("Vellora");
const QString kSection = QStringLiteral("Settings");

int read(const UserStore& store, const char* key, int fallback)
{
    bool ok = false;
    const int v = store.get(kApp, kSection, QString::fromLatin1(key), QString::number(fallback)).toInt(&ok);
    return ok ? v : fallback;
}

} // namespace

WindowPlacement WindowPlacement::load()
{
    const UserStore store(places().userStoreDir);
    WindowPlacement p;
    p.left = read(store, "MainLeft", p.left);
    p.top = read(store, "MainTop", p.top);
    p.width = read(store, "MainWidth", p.width);
    p.height = read(store, "MainHeight", p.height);
    return p;
}

void WindowPlacement::save() const
{
    UserStore store(places().userStoreDir);
    store.set(kApp, kSection, QStringLiteral("MainLeft"), QString::number(left));
    store.set(kApp, kSection, QStringLiteral("MainTop"), QString::number(top));
    store.set(kApp, kSection, QStringLiteral("MainWidth"), QString::number(width));
    store.set(kApp, kSection, QStringLiteral("MainHeight"), QString::number(height));
}

QRect WindowPlacement::keptInside(const QRect& window, const QRect& available, const QMargins& frame)
{
    const int frameWidth = frame.left() + frame.right();
    const int frameHeight = frame.top() + frame.bottom();
    const int width = std::max(1, std::min(window.width(), available.width() - frameWidth));
    const int height = std::max(1, std::min(window.height(), available.height() - frameHeight));
    const int x = std::clamp(window.x(), available.left(),
                             std::max(available.left(), available.right() + 1 - width - frameWidth));
    const int y = std::clamp(window.y(), available.top(),
                             std::max(available.top(), available.bottom() + 1 - height - frameHeight));
    return {x, y, width, height};
}

QPoint WindowPlacement::clearOf(const QRect& keep, const QSize& size, const QRect& available)
{
    constexpr int kGap = 8;
    const auto inside = [&](QPoint p) {
        return QPoint(
            std::clamp(p.x(), available.left(), std::max(available.left(), available.right() + 1 - size.width())),
            std::clamp(p.y(), available.top(), std::max(available.top(), available.bottom() + 1 - size.height())));
    };
    const int centredX = keep.center().x() - size.width() / 2;
    const int centredY = keep.center().y() - size.height() / 2;
    const QPoint candidates[] = {
        {centredX, keep.bottom() + 1 + kGap},          // below
        {centredX, keep.top() - kGap - size.height()}, // above
        {keep.right() + 1 + kGap, centredY},           // right
        {keep.left() - kGap - size.width(), centredY}, // left
    };
    for (const QPoint& candidate : candidates) {
        const QPoint placed = inside(candidate);
        if (!QRect(placed, size).intersects(keep) && available.contains(QRect(placed, size)))
            return placed;
    }
    return inside({centredX, centredY});
}

int WindowPlacement::toPixels(int twips, double dpi)
{
    return static_cast<int>(std::lround(twips * dpi / 1440.0));
}

int WindowPlacement::toTwips(int pixels, double dpi)
{
    return static_cast<int>(std::lround(pixels * 1440.0 / dpi));
}

} // namespace vellora
