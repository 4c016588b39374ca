#pragma once

namespace vellora {

// Starts the desktop program and runs it until it ends; returns the exit code.
int runDesktop();

} // namespace vellora
