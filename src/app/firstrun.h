#pragma once

#include <QString>

namespace vellora {

// What an installer does on a new machine: make the program's key in the machine-wide store and, when
// no database is configured yet, create one in the user's data folder and remember its path.
class FirstRun {
public:
    // Returns the configured database path (the one just created, or the one already stored).
    static QString ensureDatabase();
    // A new database as this installation makes them: vl.ini's revision and password, the shipped
    // templates, and admin's password from VELLORA_PASSWORD (none: chosen at the first sign-in).
    // Returns whether admin has a password.
    static bool createDatabase(const QString& path);
};

} // namespace vellora
