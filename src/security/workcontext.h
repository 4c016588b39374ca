#pragma once

namespace vellora {

class Connection;
class Prompter;
class UserSession;

// What a service works with: the database connection, the signed-in account and the prompter that
// answers its questions. The window and the command line build one per account and database; a job on
// another thread gets one of its own (its own connection, and a prompter that asks on the window's
// thread), so no service reaches for a process-wide connection, account or prompter.
struct WorkContext {
    Connection& db;
    const UserSession& account;
    Prompter& prompter;
};

} // namespace vellora
