#pragma once

#include <QString>

namespace vellora {

class Connection;

// The line that tells a new operator how to get in while the database's admin has no password yet
// ("First sign-in: account admin, choose a password"); empty once admin has one. Reads Users on the
// connection.
QString firstSignInNotice(Connection& db);

} // namespace vellora
