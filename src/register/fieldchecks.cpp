#include "register/fieldchecks.h"

#include "common/money.h"
#include "common/prompter.h"
#include "common/usformat.h"

#include <cmath>

namespace vellora {

bool FieldChecks::amount(Prompter& prompter, const QString& text)
{
    if (!us::isNumeric(text)) {
        prompter.inform(QStringLiteral("Invalid Amount\r\n(Must be numeric)"));
        return true;
    }
    // A draft pays: a negative amount would be refused only when it is printed, long after it was typed.
    std::optional<Money> amount;
    try {
        amount = Money::parse(text);
    } catch (const MoneyRangeError&) {
        return false; // the amount's own range check speaks of it
    }
    if (amount && *amount < Money()) {
        prompter.inform(QStringLiteral("Invalid Amount\r\n(Must not be negative)"));
        return true;
    }
    return false;
}

bool FieldChecks::micrCharacters(Prompter& prompter, const QString& text, const QString& draftName)
{
    for (const QChar c : text) {
        const QChar upper = c.toUpper();
        if ((c >= u'0' && c <= u'9') || (upper >= u'A' && upper <= u'D') || c == u'-' || c == u' ' ||
            (c >= QChar(0x2446) && c <= QChar(0x2449)))
            continue;
        prompter.inform(
            (draftName.isEmpty() ? QString() : draftName + QStringLiteral(": ")) +
                QStringLiteral("\"%1\" cannot print in the MICR line.  It holds only the digits, blanks, the "
                               "symbols A to D and - for the dash.")
                    .arg(c),
            QStringLiteral("MICR Line"));
        return true;
    }
    return false;
}

bool FieldChecks::checkNumber(Prompter& prompter, const QString& text)
{
    bool back = false;
    if (!us::isNumeric(text)) {
        prompter.inform(QStringLiteral("Invalid Check Number\r\nMust be numeric."));
        back = true;
    }
    if (text.size() >= 9) {
        prompter.inform(QStringLiteral("Invalid Check Number\r\n8 Char. Max"));
        back = true;
    }
    return back;
}

bool FieldChecks::date(Prompter& prompter, const QString& text)
{
    if (text.isEmpty() || us::isDate(text))
        return false;
    prompter.inform(QStringLiteral("Invalid Date"));
    return true;
}

bool FieldChecks::deliveryDate(Prompter& prompter, const QString& text)
{
    if (text.isEmpty() || us::isDate(text))
        return false;
    prompter.inform(QStringLiteral("Invalid Delivery Date"));
    return true;
}

QString FieldChecks::state(const QString& text)
{
    return text.toUpper();
}

QString FieldChecks::newCustomerState(Prompter& prompter, const QString& text)
{
    if (text.size() < 4)
        return text.toUpper();
    const QString cut = text.left(3).toUpper();
    prompter.inform(QStringLiteral("Your entry for State was too long, and will be truncated to ") + cut);
    return cut;
}

bool FieldChecks::reissueCount(Prompter& prompter, const QString& text)
{
    if (text.isEmpty() || us::isNumeric(text))
        return false;
    prompter.inform(QStringLiteral("Invalid ReIssue Count"));
    return true;
}

bool FieldChecks::reissueDay(Prompter& prompter, const QString& text)
{
    const double v = us::leadingNumber(text);
    if (v < 1)
        return false;
    const double d = std::nearbyint(v); // halves to even
    if (d > 31 || d < 1) {
        prompter.inform(QStringLiteral("Invalid ReIssue Day. (1-31)"));
        return true;
    }
    if (!us::isNumeric(text)) {
        prompter.inform(QStringLiteral("Nonnumeric charecters not allowed. '") + text + u'\'');
        return true;
    }
    return false;
}

bool FieldChecks::reissueDayAllowed(const QString& reissueCountText)
{
    return us::leadingNumber(reissueCountText) >= 1;
}

} // namespace vellora
