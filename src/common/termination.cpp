#include "common/termination.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace vellora {

namespace {

std::atomic<bool> g_requested{false};
std::atomic<int> g_signal{0};
int g_pipe[2] = {-1, -1};

std::mutex& handlerMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::function<void(int)>& requestHandler()
{
    static std::function<void(int)> handler;
    return handler;
}

std::stop_source& stopSource()
{
    static std::stop_source source;
    return source;
}

// Only async-signal-safe work here: two lock-free stores and a write to the pipe.
void onSignal(int signal)
{
    const int saved = errno;
    int expected = 0;
    g_signal.compare_exchange_strong(expected, signal);
    g_requested.store(true);
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

// Does, outside the signal handler, what a handler may not: stop tokens and the window's own handler.
void watch()
{
    char byte = 0;
    for (;;) {
        const ssize_t got = ::read(g_pipe[0], &byte, 1);
        if (got == 1)
            break;
        if (got < 0 && errno == EINTR)
            continue;
        return;
    }
    stopSource().request_stop();
    std::function<void(int)> handler;
    {
        const std::lock_guard lock(handlerMutex());
        handler = requestHandler();
    }
    if (handler)
        handler(g_signal.load());
}

} // namespace

void Termination::install()
{
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC) != 0)
        return;
    // The watching thread never takes the signals itself: they go to the thread doing the work, whose
    // blocking calls they interrupt.
    sigset_t stops;
    sigemptyset(&stops);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&stops, signal);
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &stops, &before);
    std::thread(watch).detach();
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocking read (the password prompt) returns, so the program gets to its clean-up.
    // SA_RESETHAND: a second signal is the system's default, for a program that does not stop.
    action.sa_flags = SA_RESETHAND;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

bool Termination::requested()
{
    return g_requested.load(std::memory_order_relaxed);
}

int Termination::signalNumber()
{
    return g_signal.load();
}

const std::atomic<bool>* Termination::flag()
{
    return &g_requested;
}

std::stop_token Termination::stopToken()
{
    return stopSource().get_token();
}

void Termination::onRequest(std::function<void(int signal)> handler)
{
    const std::lock_guard lock(handlerMutex());
    requestHandler() = std::move(handler);
}

const char* Termination::signalName(int signal)
{
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "a signal";
    }
}

} // namespace vellora
