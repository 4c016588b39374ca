#include "data/sharedconnection.h"

namespace vellora {

namespace {
QString g_connectionString;
}

Connection& SharedConnection::connection()
{
    static Connection shared;
    return shared;
}

const QString& SharedConnection::connectionString()
{
    return g_connectionString;
}

void SharedConnection::setConnectionString(const QString& connectionString)
{
    g_connectionString = connectionString;
}

void OpenDatabase()
{
    Connection& c = SharedConnection::connection();
    if (!c.isOpen())
        c.open(g_connectionString);
}

void CloseDatabase()
{
    Connection& c = SharedConnection::connection();
    if (c.isOpen())
        c.close();
}

} // namespace vellora
