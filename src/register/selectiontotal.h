#pragma once

#include "common/money.h"
#include "data/session.h"

#include <optional>
#include <QString>

namespace vellora {

class Connection;

// How many drafts a statement selects and what their amounts add up to, for the window's status line.
struct SelectionTotal {
    qint64 count = 0;
    std::optional<Money> total; // none when the sum is beyond what an amount can hold
};

namespace selection {

// The statement runs as its origin allows (the operator's own condition stays read-only).
SelectionTotal selectionTotal(Connection& db, const QString& statement, StatementOrigin origin);
// "3 drafts, total $60.00"; "1 draft, total …".
QString selectionTotalText(const SelectionTotal& total);

} // namespace selection

} // namespace vellora
