#pragma once

#include <QString>

namespace vellora {

// "6.3": major and minor version.
QString versionText();
// Major, minor and revision written one after the other, then "31": "63031".
QString buildText();

} // namespace vellora
