#pragma once

#include <memory>

namespace vellora {

class Connection;
class Session;

// Multi-statement writes run inside one of these: unless commit() is called, leaving the scope rolls
// everything back. One begun while the file's session is already inside a transaction (from any
// connection to the file) is a savepoint within it: its commit keeps its changes for the outer one to
// commit, its rollback undoes only its own.
class Transaction {
public:
    explicit Transaction(Connection& connection);
    explicit Transaction(std::shared_ptr<Session> session);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();
    void rollback();

private:
    std::shared_ptr<Session> m_session;
    int m_level = 0;
};

} // namespace vellora
