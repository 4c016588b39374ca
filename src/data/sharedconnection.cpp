#include "data/sharedconnection.h"

#include "common/startupvalues.h"

namespace vellora {

Connection& SharedConnection::connection()
{
    static Connection shared;
    return shared;
}

// The database in use is held once, in the start-up values; the shared connection reads it there.
const QString& SharedConnection::connectionString()
{
    return startup().connectionString;
}

void SharedConnection::setConnectionString(const QString& connectionString)
{
    startup().connectionString = connectionString;
}

void OpenDatabase()
{
    Connection& c = SharedConnection::connection();
    if (!c.isOpen())
        c.open(startup().connectionString);
}

void CloseDatabase()
{
    Connection& c = SharedConnection::connection();
    if (c.isOpen())
        c.close();
}

} // namespace vellora
