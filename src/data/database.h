#pragma once

#include "data/session.h"

#include <memory>

namespace vellora {

// Statements and record sets hold the session itself, so a record set keeps working after the
// connection that opened it is closed (as a client-side cursor does).
using Database = Session;
using DatabasePtr = std::shared_ptr<Session>;

} // namespace vellora
