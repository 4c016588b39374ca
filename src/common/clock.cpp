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
    return g_clock != nullptr ? *g_clock : system;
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
