#pragma once

#include <QString>

namespace vellora {

// The keys of vl.ini in the application directory that start-up reads, with their defaults.
struct AppConfig {
    QString dbName = QStringLiteral("VL50.mdb");
    QString dbVersion = QStringLiteral("VL5103");
    QString dbPassword; // the access password every database file carries

    static QString iniPath();
    static AppConfig load();
};

} // namespace vellora
