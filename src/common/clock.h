#pragma once

#include <chrono>
#include <QDateTime>

namespace vellora {

// The program's source of the present time. Tests install a FixedClock so that the activity log's
// one-second rule and the dates written into drafts can be checked.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override;
};

class FixedClock final : public Clock {
public:
    explicit FixedClock(QDateTime at) : m_now(std::move(at)) {}
    QDateTime now() const override { return m_now; }
    void set(const QDateTime& at) { m_now = at; }
    void advance(qint64 seconds) { m_now = m_now.addSecs(seconds); }

private:
    QDateTime m_now;
};

const Clock& clock();
// Installs a clock (nullptr puts the system clock back). The caller keeps ownership.
void setClock(const Clock* clock);

// Present local time truncated to whole seconds, as the database stores it.
QDateTime nowToSecond();

// Where the program waits on purpose (the pause before a sign-in after many failed ones). Tests install
// one that records each wait, and may move their clock on by it, instead of sleeping.
class Sleeper {
public:
    virtual ~Sleeper() = default;
    // Blocks the calling thread for the time given.
    virtual void sleep(std::chrono::milliseconds time) = 0;
};

Sleeper& sleeper();
// Installs a sleeper (nullptr puts the real one back). The caller keeps ownership.
void setSleeper(Sleeper* sleeper);

} // namespace vellora
