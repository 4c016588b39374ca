#pragma once

#include <QString>

namespace vellora {

// The database path while no database is chosen (also what the machine store gives when it has none).
inline constexpr QLatin1String kNoDatabase("Unset");

// Values set once by start-up and read everywhere; only the database path and the connection string
// change later, when the operator moves the program to another database file.
struct StartupValues {
    QString versionText; // "6.3"
    QString buildText;   // "63031"
    QString appDir;      // ends in '/'
    QString dbName = QStringLiteral("VL50.mdb");
    QString dbRevision = QStringLiteral("VL5103");
    QString dbPath = kNoDatabase;
    QString connectionString;
    // Copies of the System row's logins (the passwords as their stored hashes).
    QString userName;
    QString password;
    QString dusn;
    QString dePwd;
    bool aborted = false;            // nobody chose a database
    bool firstRecordCreated = false; // the main window added the first draft of an empty database
};

// The start-up values of the running program (held by its AppContext).
StartupValues& startup();

} // namespace vellora
