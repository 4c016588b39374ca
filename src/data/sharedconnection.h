#pragma once

#include "data/connection.h"

namespace vellora {

// The program's one shared connection. Each operation opens it at its start and closes it at its end;
// routines that may run inside an operation open it only when it is closed.
class SharedConnection {
public:
    static Connection& connection();
    static const QString& connectionString();
    static void setConnectionString(const QString& connectionString);
};

// Opens the shared connection with the shared connection string, only when it is closed.
void OpenDatabase();
// Closes the shared connection when it is open.
void CloseDatabase();

} // namespace vellora
