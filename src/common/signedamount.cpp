#include "common/signedamount.h"

namespace vellora {

std::optional<SignedAmountText> splitSignedAmount(const QString& text)
{
    QString s = text.trimmed();
    if (s.isEmpty())
        return std::nullopt;
    bool negative = false;
    bool signed_ = false;
    if (s.startsWith(u'(') && s.endsWith(u')')) {
        negative = true;
        signed_ = true;
        s = s.mid(1, s.size() - 2).trimmed();
    }
    auto takeSign = [&]() {
        if (!signed_ && (s.startsWith(u'-') || s.startsWith(u'+'))) {
            signed_ = true;
            negative = negative != s.startsWith(u'-');
            s = s.mid(1).trimmed();
        }
    };
    takeSign();
    if (s.startsWith(u'$'))
        s = s.mid(1).trimmed();
    takeSign();
    if (!signed_ && s.endsWith(u'-')) { // a trailing minus, as the number check also takes
        negative = true;
        s.chop(1);
    }
    return SignedAmountText{negative, s};
}

} // namespace vellora
