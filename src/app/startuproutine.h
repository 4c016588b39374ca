#pragma once

namespace vellora {

// The windows start-up drives, in this order. The desktop implements them with real windows; tests
// record the calls.
class StartupWindows {
public:
    virtual ~StartupWindows() = default;
    virtual void loadSplash() = 0; // loading the splash runs the database location
    virtual void showSplash() = 0;
    virtual void pause(int milliseconds) = 0;
    virtual void loadSettingsHidden() = 0;
    virtual void showLogin() = 0;      // modal
    virtual bool signedIn() const = 0; // somebody is in the session after the login dialog
    virtual void showMainWindow() = 0;
    virtual void showDatabaseInitialized() = 0; // modal
    virtual void unloadSplash() = 0;
    virtual void closeAll() = 0; // unload every open window, last opened first
};

// From launch to a signed-in operator in the main window. Returns false when the program is to end at
// once (no database chosen, or nobody signed in).
class StartupRoutine {
public:
    static bool run(StartupWindows& windows);

    // Step 1: a stale "system" file in the program folder goes. Only there: the working directory of a
    // program started from a menu is the user's home, where such a file belongs to someone else.
    static void removeStaleSystemFile();
    // Steps 2 to 4: version and build texts, program folder, vl.ini values.
    static void readConfiguration();
    // Text of the dialog shown after the main window created the first draft of an empty database.
    static const char* databaseInitializedText();
};

} // namespace vellora
