#pragma once

#include "common/startupvalues.h"

#include <functional>
#include <vector>

namespace vellora {

// What the running program knows, held once. The start-up values (the database in use among them) live
// here; the parts the subsystems above keep (the live settings, the signed-in account, the activity
// log's memory of its last entry) register themselves when first used, so that one call starts the
// whole context afresh: tests begin each case with it instead of resetting globals by hand.
class AppContext {
public:
    static AppContext& current();

    StartupValues& startup() { return m_startup; }

    // How a part kept by a subsystem starts afresh; called once, by the part's accessor.
    void registerPart(std::function<void()> reset);
    // A fresh program: the start-up values and every registered part.
    void reset();

private:
    StartupValues m_startup;
    std::vector<std::function<void()>> m_parts;
};

} // namespace vellora
