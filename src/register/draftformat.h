#pragma once

#include <QString>
#include <QVariant>

namespace vellora {

// A draft's Format code: how its MICR line is made.
enum class DraftFormat { Standard = 0, CustomMicr = 1, CreditCard = 2 };

// 1 is a custom MICR line, 2 a credit-card record; anything else (null included) is a standard draft.
DraftFormat draftFormatOf(const QVariant& formatValue);

// Whether a draft of the format uses the column. Only the transaction columns depend on the format:
// routing and account number for a standard draft, the custom line for a custom one, the card number
// and expiry for a card record. The editor greys the others and the print leaves them out.
bool formatUsesColumn(DraftFormat format, const QString& column);

} // namespace vellora
