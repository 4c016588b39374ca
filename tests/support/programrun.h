#pragma once

#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

namespace vellora::test {

// The program built beside the tests (the test driver names it in VELLORA_PROGRAM).
inline QString programPath()
{
    return qEnvironmentVariable("VELLORA_PROGRAM");
}

// The environment in which the program itself, started beside a test (as on another workstation), finds
// the test's places and database password as an installed one finds its own; commands sign in with
// admin's password. Empty when the settings file cannot be written.
inline QProcessEnvironment programEnvironment(const TestEnv& env)
{
    const QString appDir = env.file(QStringLiteral("program"));
    QDir().mkpath(appDir);
    QFile ini(appDir + QStringLiteral("/vl.ini"));
    if (!ini.open(QIODevice::WriteOnly))
        return {};
    ini.write("dbPassword:" + TestEnv::password().toUtf8() + "\n");
    ini.close();
    QProcessEnvironment program = QProcessEnvironment::systemEnvironment();
    program.insert(QStringLiteral("VELLORA_APP_DIR"), appDir);
    program.insert(QStringLiteral("VELLORA_MACHINE_STORE"), env.file(QStringLiteral("machine.reg")));
    program.insert(QStringLiteral("VELLORA_USER_STORE"), env.file(QStringLiteral("user")));
    program.insert(QStringLiteral("VELLORA_DATA_DIR"), env.file(QStringLiteral("data")));
    program.insert(QStringLiteral("VELLORA_PASSWORD"), QStringLiteral("admin-pass"));
    return program;
}

} // namespace vellora::test
