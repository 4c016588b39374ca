#include "common/clock.h"

namespace vellora {

namespace {
const Clock* g_clock = nullptr;
}

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTime();
}

const Clock& clock()
{
    static const SystemClock system;
    if (g_clock != nullptr)
        return *g_clock;
    return system;
}

void setClock(const Clock* c)
{
    g_clock = c;
}

QDateTime nowToSecond()
{
    QDateTime t = clock().now();
    t.setTime(QTime(t.time().hour(), t.time().minute(), t.time().second()));
    return t;
}

} // namespace vellora
