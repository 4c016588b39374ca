#pragma once

#include <QString>

namespace vellora {

// Right-aligns a text in a field of `width` characters filled with the first character of `fill` (a
// blank when fill is empty). A text at least as long as the field keeps only its last `width` characters.
QString PadLeft(const QString& text, int width, const QString& fill);

} // namespace vellora
