#include "data/engine.h"

#include "common/money.h"
#include "data/databaseaddress.h"
#include "data/pgengine.h"
#include "data/sqliteengine.h"

#include <cstdlib>

namespace vellora {

std::unique_ptr<Engine> Engine::open(const QString& path, OpenMode mode)
{
    if (address::isServer(path))
        return PgEngine::connect(path, mode);
    return SqliteEngine::open(path, mode);
}

void EngineStatement::bindDollars(int index, qint64 tenThousandths)
{
    // Whole dollars stay whole. Otherwise a double is what vl_dollars gives for the stored amount, so a
    // comparison matches exactly, and vl_units reads it back to the same ten-thousandths up to 2^51 of
    // them ($225 billion); beyond that, decimal text keeps a written amount exact.
    constexpr qint64 kExactAsDouble = qint64(1) << 51;
    if (tenThousandths % 10000 == 0)
        bindInt64(index, tenThousandths / 10000);
    else if (std::llabs(tenThousandths) < kExactAsDouble)
        bindDouble(index, static_cast<double>(tenThousandths) / 10000.0);
    else
        bindText(index, Money::fromTenThousandths(tenThousandths).toString().toUtf8());
}

} // namespace vellora
