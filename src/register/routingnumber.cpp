#include "register/routingnumber.h"

#include "common/prompter.h"
#include "common/usformat.h"

#include <stdexcept>

namespace vellora {

bool ValidateRTN(const QString& rtn) noexcept
{
    if (rtn.size() != 9)
        return false;
    static constexpr int kWeights[9] = {3, 7, 1, 3, 7, 1, 3, 7, 1};
    int sum = 0;
    for (int i = 0; i < 9; ++i) {
        const char16_t c = rtn[i].unicode();
        // Only ASCII digits: a sign, a point or an exponent letter passes the number test but not this one.
        if (c < u'0' || c > u'9')
            return false;
        sum += (c - u'0') * kWeights[i];
    }
    return sum % 10 == 0;
}

bool checkRoutingFieldOnLeave(Prompter& prompter, const QString& text)
{
    try {
        // An empty routing number is allowed.
        if (text.isEmpty())
            return false;
        if (!us::isNumeric(text)) {
            prompter.inform(QStringLiteral("Invalid characters in RTN"));
            return true;
        }
        if (text.size() != 9) {
            prompter.inform(QStringLiteral("Wrong number of characters in RTN"));
            return true;
        }
        if (!ValidateRTN(text)) {
            // The check only warns: the operator may keep a number the checksum rejects.
            const Answer a =
                prompter.message(QStringLiteral("Routing Number does NOT appear to be valid.  Continue anyway?"),
                                 QStringLiteral("Invalid Routing Number"), Icon::Information, Buttons::YesNoDefaultNo);
            return a != Answer::Yes;
        }
        return false;
    } catch (const std::runtime_error& e) {
        prompter.inform(QStringLiteral("Could not parse RTN: ") + QString::fromUtf8(e.what()));
        return true;
    }
}

} // namespace vellora
