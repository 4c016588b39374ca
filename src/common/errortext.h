#pragma once

#include <exception>
#include <QString>

namespace vellora {

// An error as the program shows it: "number - description" (0 for errors without an engine number).
QString errorText(const std::exception& error);
// The number alone (0 when it has none) and the description alone.
int errorNumber(const std::exception& error);
QString errorDescription(const std::exception& error);

} // namespace vellora
