#include "app/commandline.h"

namespace vellora {

// The check-register commands (routing, and later selection and record operations).
void addRegisterCommands(CommandLine&) {}

} // namespace vellora
