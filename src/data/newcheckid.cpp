#include "data/newcheckid.h"

#include "data/connection.h"
#include "data/dberror.h"
#include "data/session.h"
#include "data/statement.h"

#include <limits>

namespace vellora {

namespace {
constexpr qint64 kNumberingLock = 1; // the drafts' record numbers
} // namespace

int NewCheckID(const Connection& connection)
{
    // Two clerks adding at the same instant on a server: the second reads the largest number once the
    // first one's draft is committed.
    connection.database()->withEngine([](Engine& engine) { engine.lockUntilCommit(kNumberingLock); });
    auto st = connection.prepare(QStringLiteral(
        "SELECT max(m) FROM (SELECT max(CheckID) AS m FROM Checks UNION ALL SELECT max(CheckID) FROM Checks_Deleted)"));
    if (!st->step() || st->isNull(0))
        return 1000;
    constexpr qint64 largest = std::numeric_limits<int>::max();
    const qint64 used = st->int64(0);
    if (used >= largest)
        throw DbError(dberr::General,
                      QStringLiteral("No draft number is left: the largest, %1, is already in use.").arg(largest));
    return static_cast<int>(used + 1);
}

} // namespace vellora
