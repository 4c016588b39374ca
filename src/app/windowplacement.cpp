#include "app/windowplacement.h"

#include "common/places.h"
#include "common/userstore.h"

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

int WindowPlacement::toPixels(int twips, double dpi)
{
    return static_cast<int>(std::lround(twips * dpi / 1440.0));
}

int WindowPlacement::toTwips(int pixels, double dpi)
{
    return static_cast<int>(std::lround(pixels * 1440.0 / dpi));
}

} // namespace vellora
