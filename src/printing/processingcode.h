#pragma once

#include <QString>

namespace vellora {

// The External Processing Code of a remotely created draft: the E-13B digit 6 in MICR position 44, just
// left of the first transit symbol, which some banks require on drafts drawn on a customer's account.
inline constexpr char16_t kRemotelyCreatedCode = u'6';

// The line with the code in position 44. The renderer puts the first transit symbol at 43, so the code is
// the character before it: added in front of a line that starts with its transit symbol, or put in place
// of the blank a custom line leaves there. A custom line that already has its own character there, or
// has no transit symbol to measure from, is left as the operator keyed it.
QString withExternalProcessingCode(const QString& micrLine);

// The value the print job adds to every row it prints when drafts carry the code, so that a template can
// print what goes with it ("when": "ProcessingCode").
inline const QString kProcessingCodeColumn = QStringLiteral("ProcessingCode");

} // namespace vellora
