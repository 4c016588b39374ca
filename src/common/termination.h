#pragma once

#include <atomic>
#include <functional>
#include <stop_token>

namespace vellora {

// SIGINT, SIGTERM and SIGHUP do not kill the program where it stands: they ask it to stop, so that the
// work under way rolls back and the account's sign-in lock is released before it ends (with 128 + the
// signal's number). A second such signal ends the program at once, as the system would.
class Termination {
public:
    // Catches the three signals; until it is called they act as the system's defaults.
    static void install();

    // Whether a stop was asked for, and by which signal (0: none).
    static bool requested();
    static int signalNumber();
    // For routines that take a cancel flag or a stop token; both turn on with the first signal.
    static const std::atomic<bool>* flag();
    static std::stop_token stopToken();
    // Runs once, on a thread of its own, when the first signal arrives (the window posts its own end).
    static void onRequest(std::function<void(int signal)> handler);

    // The signal's name ("SIGTERM") and the program's exit status for it.
    static const char* signalName(int signal);
    static int exitCode(int signal) { return 128 + signal; }
};

} // namespace vellora
