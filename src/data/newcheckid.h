#pragma once

namespace vellora {

class Connection;

// The record number of a new draft: one more than the largest ever used, deleted drafts included, so a
// number is never handed out twice; 1000 for the first. Read through the caller's connection, so drafts
// it added inside a transaction not yet committed count too. Past the largest record number it refuses.
int NewCheckID(const Connection& connection);

} // namespace vellora
