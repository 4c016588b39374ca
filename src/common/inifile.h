#pragma once

#include <QString>

namespace vellora {

// Reads "name:value" lines of vl.ini. The value of the first line whose name matches the key (without
// regard to case) is returned exactly as written after the first ':', untrimmed; otherwise the default.
QString ReadIniValue(const QString& filePath, const QString& key, const QString& defaultValue);

} // namespace vellora
