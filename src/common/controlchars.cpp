#include "common/controlchars.h"

#include <algorithm>

namespace vellora {

bool isControlCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7F && u <= 0x9F);
}

bool hasControlCharacter(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), isControlCharacter);
}

QString controlCharacterFault(const QString& field)
{
    return QStringLiteral("The %1 may not hold a control character, such as a tab, a line break or an escape.")
        .arg(field);
}

QString visibleControls(const QString& text)
{
    if (!hasControlCharacter(text))
        return text;
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (!isControlCharacter(c))
            out += c;
        else if (c.unicode() < 0x80)
            out += QLatin1String("\\x") + QString::number(c.unicode(), 16).toUpper().rightJustified(2, u'0');
        else
            out += QLatin1String("\\u") + QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0');
    }
    return out;
}

} // namespace vellora
