#pragma once

#include <QByteArray>
#include <QString>

namespace vellora {

// File names as the system gives them are bytes, usually UTF-8 but not always. A name read from the
// command line keeps every byte: a byte that is not part of valid UTF-8 is carried as the lone
// surrogate U+DC80 + (byte - 0x80), which no real text contains, and encodeFileName gives it back.
QString decodeFileName(const QByteArray& bytes);
QByteArray encodeFileName(const QString& name);
// Whether the name carries such bytes (and so means something only to encodeFileName).
bool hasRawBytes(const QString& name);

} // namespace vellora
