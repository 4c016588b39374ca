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
    // Whole dollars stay whole. Otherwise a double, which a file keeps as it is, so a comparison matches
    // exactly, and which reads back to the same ten-thousandths up to 2^51 of them ($225 billion); beyond
    // that, decimal text keeps a written amount exact.
    constexpr qint64 kExactAsDouble = qint64(1) << 51;
    if (tenThousandths % 10000 == 0)
        bindInt64(index, tenThousandths / 10000);
    else if (std::llabs(tenThousandths) < kExactAsDouble)
        bindDouble(index, static_cast<double>(tenThousandths) / 10000.0);
    else
        bindText(index, Money::fromTenThousandths(tenThousandths).toString().toUtf8());
}

std::optional<qint64> EngineStatement::amountUnits(int i) const
{
    switch (valueType(i)) {
    case ValueType::Integer: {
        qint64 units = 0;
        if (__builtin_mul_overflow(int64(i), Money::kScale, &units))
            throw MoneyRangeError("The amount is beyond the range of an amount.");
        return units;
    }
    case ValueType::Double:
        return Money::fromDouble(real(i)).tenThousandths();
    case ValueType::Text: {
        const QByteArrayView t = text(i);
        if (const auto money = Money::parse(QString::fromUtf8(t.data(), t.size())))
            return money->tenThousandths();
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

} // namespace vellora
