#pragma once

#include <QList>
#include <QString>

namespace vellora {

// The MICR line as the clear band prints it: the symbol letters a–d in either case become A–D (transit,
// amount, on-us, dash), and a '-' becomes the dash symbol, as account numbers are written with one.
QString normalizedMicrLine(const QString& line);

// Whether a character of a normalized line prints in E-13B: the digits, the four symbols (as letters or
// as their own codes) and the blank.
bool isMicrCharacter(QChar c);

// Where the line's first transit symbol (A or its own code) stands, or -1 when it has none.
qsizetype firstTransitSymbol(const QString& line);

// The nine digits between the first two transit symbols, or an empty text when the line has no such field.
QString micrRoutingNumber(const QString& line);

// Why a normalized line must not go into the clear band, in words for a message; empty when it may. The
// rules are the standard's fields: only E-13B characters; a transit field of nine digits between two
// transit symbols; nothing right of position 14, so that positions 1 to 12 stay free for the amount the
// bank encodes; nothing left of position 65. The routing number's check digit is not a rule here: a
// draft with a failing one may still be meant, so it is asked about.
QString micrLineFault(const QString& line);

} // namespace vellora
