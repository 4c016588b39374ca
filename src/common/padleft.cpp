#include "common/padleft.h"

namespace vellora {

QString PadLeft(const QString& text, int width, const QString& fill)
{
    const QChar f = fill.isEmpty() ? QChar(u' ') : fill.at(0);
    const QString trimmed = text.trimmed();
    if (trimmed.size() < width)
        return QString(width - trimmed.size(), f) + trimmed;
    return text.right(width);
}

} // namespace vellora
