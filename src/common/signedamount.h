#pragma once

#include <optional>
#include <QString>

namespace vellora {

// An amount as an operator types it, with its sign and currency sign taken off: "(5)", "-$5", "$-5",
// "5-" are all negative 5. The body is what is left, trimmed; nothing for empty text.
struct SignedAmountText {
    bool negative = false;
    QString body;
};
std::optional<SignedAmountText> splitSignedAmount(const QString& text);

} // namespace vellora
