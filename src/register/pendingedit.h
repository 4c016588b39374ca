#pragma once

namespace vellora {

class Prompter;
class RecordSet;

// Stores what the operator typed into the current draft before the view changes or the program ends.
// When it cannot be stored, asks through the prompter whether to go on without it ("Unsaved Draft"): false means stay.
bool writePendingEdit(RecordSet* drafts, Prompter& prompter);

} // namespace vellora
