#pragma once

#include <QString>

namespace vellora {

class Prompter;

// The checks the record editor runs when the operator leaves a field. Each shows its messages through
// the given prompter and returns whether the focus must go back to the field; none changes what was typed
// unless it says so.
class FieldChecks {
public:
    static bool amount(Prompter& prompter, const QString& text);
    // Both of its messages can come, one after the other.
    static bool checkNumber(Prompter& prompter, const QString& text);
    static bool date(Prompter& prompter, const QString& text);
    static bool deliveryDate(Prompter& prompter, const QString& text);
    static QString state(const QString& text); // upper-cased, no message
    // Longer than 3 characters: cut, upper-cased, and the operator is told.
    static QString newCustomerState(Prompter& prompter, const QString& text);
    static bool reissueCount(Prompter& prompter, const QString& text);
    static bool reissueDay(Prompter& prompter, const QString& text);
    // The account number and the custom MICR line print in the MICR line, which holds only E-13B
    // characters: the digits, blanks, the symbol letters A-D in either case and '-' for the dash.
    // Anything else is named with the draft's name.
    static bool micrCharacters(Prompter& prompter, const QString& text, const QString& draftName);
    // Whether a re-issue day may be entered: only once the count is at least 1.
    static bool reissueDayAllowed(const QString& reissueCountText);
};

} // namespace vellora
