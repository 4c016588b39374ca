#pragma once

#include <functional>
#include <QString>

namespace vellora {

class Prompter;

// Finds and validates the database before any window opens: the path remembered in the machine-wide
// store must name a file called like the configured database (dbName) whose System row carries the
// configured revision (dbVer). Otherwise the operator is asked to locate one, until a good file is found
// or the answer is No. With nothing configured yet, it first makes the database as the setup command does;
// the question's third answer makes a new one where the configured file was.
class DatabaseLocator {
public:
    // Reads startup().dbName/dbRevision; sets startup().dbPath, connectionString and the credential copies.
    // Asks through the prompter. Returns false when the operator declined to locate a database.
    // closeWindows runs on No, before returning (it unloads every open window).
    static bool locate(Prompter& prompter, const std::function<void()>& closeWindows = {});

    // A path names a usable file when it is not "Unset" and the file found there has the configured name
    // (compared in upper case).
    static bool pathLooksValid(const QString& path, const QString& dbName);

    // The caption of the locate question's third button.
    static QString createChoice();
};

} // namespace vellora
