#include "common/appcontext.h"

namespace vellora {

AppContext& AppContext::current()
{
    static AppContext context;
    return context;
}

void AppContext::registerPart(std::function<void()> reset)
{
    m_parts.push_back(std::move(reset));
}

void AppContext::reset()
{
    m_startup = StartupValues{};
    for (const auto& reset : m_parts)
        reset();
}

StartupValues& startup()
{
    return AppContext::current().startup();
}

} // namespace vellora
