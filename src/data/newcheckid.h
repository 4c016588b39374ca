#pragma once

namespace vellora {

class Connection;

// The record number of a new draft: one more than the largest ever used, deleted drafts included, so a
// number is never handed out twice; 1000 for the first.
int NewCheckID();
int NewCheckID(const Connection& connection);

} // namespace vellora
