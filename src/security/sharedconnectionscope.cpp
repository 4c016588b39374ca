#include "security/sharedconnectionscope.h"

#include "data/sharedconnection.h"

namespace vellora {

SharedConnectionScope::SharedConnectionScope() : m_opened(!SharedConnection::connection().isOpen())
{
    if (m_opened)
        OpenDatabase();
}

SharedConnectionScope::~SharedConnectionScope()
{
    if (m_opened)
        CloseDatabase();
}

} // namespace vellora
