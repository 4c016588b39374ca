#include "common/errortext.h"

#include "common/numberederror.h"

namespace vellora {

int errorNumber(const std::exception& error)
{
    if (const auto* numbered = dynamic_cast<const NumberedError*>(&error))
        return numbered->errorNumber();
    return 0;
}

QString errorDescription(const std::exception& error)
{
    if (const auto* numbered = dynamic_cast<const NumberedError*>(&error))
        return numbered->errorDescription();
    return QString::fromLocal8Bit(error.what());
}

QString errorText(const std::exception& error)
{
    return QString::number(errorNumber(error)) + QStringLiteral(" - ") + errorDescription(error);
}

} // namespace vellora
