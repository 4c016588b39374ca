#pragma once

#include <QString>

namespace vellora {

// Control characters: below U+0020, U+007F and the C1 range U+0080 to U+009F. In a name that goes into a
// file or onto a terminal they would move the cursor, clear the screen or break a record.
bool isControlCharacter(QChar c);
bool hasControlCharacter(const QString& text);

// Why a name with a control character is refused, naming its field ("business name"): one sentence.
QString controlCharacterFault(const QString& field);

// The text for a terminal: each control character as a visible escape (\x1B, \u0085), the rest as it is.
QString visibleControls(const QString& text);

} // namespace vellora
