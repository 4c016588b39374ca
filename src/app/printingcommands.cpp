#include "app/commandline.h"

namespace vellora {

// The draft-printing commands (words, and later the print jobs).
void addPrintingCommands(CommandLine&) {}

} // namespace vellora
