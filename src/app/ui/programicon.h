#pragma once

#include <QIcon>

namespace vellora {

// The program's icon (two drafts, the front one with its MICR band), drawn in code at the usual sizes:
// the build has no SVG reader, and the installed desktop entry's icon is the same picture.
QIcon programIcon();

// What the desktop knows the program by: the window icon and the desktop entry's name (vellora.desktop),
// so that task bars show the entry's icon and group its windows.
void setProgramIdentity();

} // namespace vellora
