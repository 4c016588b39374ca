#pragma once

#include <QString>

namespace vellora {

// Where the program finds and keeps its files. Built once from the environment; tests point every
// place into a temporary directory so nothing touches a real home directory or /etc.
struct Places {
    QString appDir;           // vl.ini, the shipped templates and the help; always ends in '/'
    QString machineStoreFile; // the machine-wide store that remembers fdbPath
    QString userStoreDir;     // per-user settings (window placement)
    QString workDir;          // the working directory the program was started in
    QString dataDir;          // where a first run creates its database

    // VELLORA_APP_DIR, VELLORA_MACHINE_STORE, VELLORA_USER_STORE, VELLORA_DATA_DIR override the defaults
    // (see the README); appDir otherwise is the folder of the program file.
    static Places fromEnvironment(const QString& programDir);
    // Everything below one root folder: for tests.
    static Places under(const QString& root);
};

const Places& places();
void setPlaces(const Places& places);

// The application directory of a program in programDir: that folder, or PREFIX/share/vellora for a
// program installed in PREFIX/bin.
QString applicationDirFor(const QString& programDir);

// Appends '/' unless the text already ends in one.
QString withSlash(const QString& dir);

} // namespace vellora
