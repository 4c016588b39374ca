#pragma once

#include "common/displayformat.h"
#include "security/usersession.h"

#include <optional>
#include <span>

namespace vellora {

// What leaving a field checks (the rule itself lives in FieldChecks and the routing check).
enum class LeaveCheck {
    None,
    Amount,
    CheckNumber,
    Date,
    DeliveryDate,
    Routing,
    ReissueCount,
    ReissueDay,
    State,      // upper-cases and cuts to two letters
    Company,    // re-applies the draft's format
    CustomLine, // hides the MICR legend; only E-13B characters
    MicrText,   // only E-13B characters (the account number)
};

// One bound field of the record editor.
struct FieldBinding {
    const char* control; // objectName of the widget
    const char* column;  // Checks column
    DisplayFormat format;
    bool stamps;                     // an operator's change stamps the draft (who, when, MODIFY)
    std::optional<Permission> right; // the right that enables the field; none: always enabled
    bool namesFocus;                 // getting the focus makes it the CurrentField (F3 searches by it)
    LeaveCheck leave;
};

// The record editor's fields, in tab order. One table drives the binder, the rights, the focus name
// and the leave checks.
std::span<const FieldBinding> editorBindings();

} // namespace vellora
