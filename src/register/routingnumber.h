#pragma once

#include <QString>

namespace vellora {

class Prompter;

// The ABA check digit rule: 3·(d1+d4+d7) + 7·(d2+d5+d8) + (d3+d6+d9) must be a multiple of 10.
// False for anything but exactly nine digits; never throws.
bool ValidateRTN(const QString& rtn) noexcept;

// What every routing field (the draft's and the default in the options) does when it is left: warns
// through the prompter and never changes the text. Returns whether the focus must go back to the field.
bool checkRoutingFieldOnLeave(Prompter& prompter, const QString& text);

} // namespace vellora
