#pragma once

#include <QString>
#include <QUrl>

namespace vellora {

// Starting another program and handing an address to the desktop's own browser go through here, so
// tests can see what would have been started without starting anything.
class Launcher {
public:
    virtual ~Launcher() = default;
    // Starts the program in a window of its own; returns whether it started.
    virtual bool startProgram(const QString& program) = 0;
    // Opens a web or mail address in the desktop's default application; returns whether it was handed over.
    virtual bool openExternal(const QUrl& url) = 0;
};

// The real one: a detached process, and the desktop services.
class SystemLauncher final : public Launcher {
public:
    bool startProgram(const QString& program) override;
    bool openExternal(const QUrl& url) override;
};

// The launcher the running program uses; setLauncher(nullptr) goes back to the system's.
Launcher& launcher();
void setLauncher(Launcher* launcher);

} // namespace vellora
