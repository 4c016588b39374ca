#include "data/transaction.h"

#include "data/connection.h"
#include "data/dberror.h"
#include "data/session.h"

namespace vellora {

Transaction::Transaction(Connection& connection) : Transaction(connection.session()) {}

Transaction::Transaction(std::shared_ptr<Session> session) : m_session(std::move(session))
{
    m_level = m_session->beginTransaction();
}

Transaction::~Transaction()
{
    if (m_level == 0)
        return;
    try {
        m_session->rollbackTransaction(m_level);
    } catch (...) {
        // Nothing more can be done while unwinding; the engine rolls back on close.
    }
}

void Transaction::commit()
{
    if (m_level == 0)
        throw DbError(dberr::General, QStringLiteral("The transaction has already ended."));
    m_session->commitTransaction(m_level);
    m_level = 0;
}

void Transaction::rollback()
{
    if (m_level == 0)
        throw DbError(dberr::General, QStringLiteral("The transaction has already ended."));
    const int level = m_level;
    m_level = 0;
    m_session->rollbackTransaction(level);
}

} // namespace vellora
