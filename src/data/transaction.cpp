#include "data/transaction.h"

#include "data/connection.h"

namespace vellora {

Transaction::Transaction(Connection& connection) : m_connection(connection)
{
    m_connection.executeScript(QStringLiteral("BEGIN IMMEDIATE"));
}

Transaction::~Transaction()
{
    if (!m_open || !m_connection.isOpen())
        return;
    try {
        m_connection.executeScript(QStringLiteral("ROLLBACK"));
    } catch (...) {
        // Nothing more can be done while unwinding; the engine rolls back on close.
    }
}

void Transaction::commit()
{
    m_connection.executeScript(QStringLiteral("COMMIT"));
    m_open = false;
}

} // namespace vellora
