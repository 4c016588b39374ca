/*
 * Maps a stored Format value to a DraftFormat and says which transaction columns each format uses.
 */
#include "register/draftformat.h"

namespace vellora {

DraftFormat draftFormatOf(const QVariant& formatValue)
{
    // Null or invalid gives Standard; a value toInt cannot read becomes 0, which is also Standard.
    if (formatValue.isNull() || !formatValue.isValid())
        return DraftFormat::Standard;
    switch (formatValue.toInt()) {
    case 1:
        return DraftFormat::CustomMicr;
    case 2:
        return DraftFormat::CreditCard;
    default:
        return DraftFormat::Standard;
    }
}

bool formatUsesColumn(DraftFormat format, const QString& column)
{
    // Column names match regardless of case, and columns not named here are used by every format.
    const auto is = [&column](const char* name) {
        return column.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
    };
    if (is("RoutingNumber") || is("AccountNumber"))
        return format == DraftFormat::Standard;
    if (is("CustomRouting"))
        return format == DraftFormat::CustomMicr;
    if (is("CreditCardNumber") || is("ExpirationDate"))
        return format == DraftFormat::CreditCard;
    return true;
}

} // namespace vellora
