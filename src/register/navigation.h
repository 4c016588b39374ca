#pragma once

namespace vellora {

class RecordSet;

enum class Move { First, Previous, Next, Last };

// Whether a move goes anywhere from where the drafts stand. The menu entries and the data control's
// arrows share it: the ends stop a move instead of running past the last row.
bool canMove(const RecordSet* drafts, Move move);

} // namespace vellora
