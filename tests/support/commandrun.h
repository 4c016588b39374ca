#pragma once

#include "app/commandline.h"

#include <QTextStream>

namespace vellora::test {

// Runs `vellora ARGS` with the commands one subsystem registers; returns the exit code, and what the
// command printed when output is given.
inline int runCommand(void (*registerCommands)(CommandLine&), const QStringList& args, QString* output = nullptr)
{
    CommandLine commandLine;
    registerCommands(commandLine);
    QString text;
    QTextStream out(&text);
    const int code = commandLine.run(args, out);
    out.flush();
    if (output != nullptr)
        *output = text;
    return code;
}

} // namespace vellora::test
