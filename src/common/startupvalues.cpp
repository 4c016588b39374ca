#include "common/startupvalues.h"

namespace vellora {

StartupValues& startup()
{
    static StartupValues values;
    return values;
}

} // namespace vellora
