#pragma once

namespace vellora {

class Connection;

// Multi-statement writes run inside one of these: unless commit() is called, leaving the scope rolls
// everything back.
class Transaction {
public:
    explicit Transaction(Connection& connection);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    Connection& m_connection;
    bool m_open = true;
};

} // namespace vellora
