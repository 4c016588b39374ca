#include "data/newcheckid.h"

#include "data/connection.h"
#include "data/sharedconnection.h"
#include "data/statement.h"

namespace vellora {

int NewCheckID(const Connection& connection)
{
    auto st = connection.prepare(QStringLiteral(
        "SELECT max(m) FROM (SELECT max(CheckID) AS m FROM Checks UNION ALL SELECT max(CheckID) FROM Checks_Deleted)"));
    if (st->step() && !st->isNull(0))
        return static_cast<int>(st->int64(0) + 1);
    return 1000;
}

int NewCheckID()
{
    // A connection of its own, so it can run inside or outside an operation on the shared one.
    Connection own;
    own.open(SharedConnection::connectionString());
    return NewCheckID(own);
}

} // namespace vellora
