#include "common/clock.h"

#include <thread>

namespace vellora {

namespace {
const Clock* g_clock = nullptr;
Sleeper* g_sleeper = nullptr;

class ThreadSleeper final : public Sleeper {
public:
    void sleep(std::chrono::milliseconds time) override { std::this_thread::sleep_for(time); }
};
} // namespace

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

Sleeper& sleeper()
{
    static ThreadSleeper real;
    if (g_sleeper != nullptr)
        return *g_sleeper;
    return real;
}

void setSleeper(Sleeper* s)
{
    g_sleeper = s;
}

QDateTime nowToSecond()
{
    QDateTime t = clock().now();
    t.setTime(QTime(t.time().hour(), t.time().minute(), t.time().second()));
    return t;
}

} // namespace vellora
