#pragma once

#include "common/prompter.h"

#include <optional>
#include <QString>

namespace vellora {

// The report template fields of the settings: choosing a template and refusing one that is gone.
// A template from the program's own template folder is stored by its name there, so a database keeps
// printing when the program moves (installed, upgraded); one chosen elsewhere is stored by its full path.
class TemplateFile {
public:
    // The program's template folder (in the program folder), without a closing slash.
    static QString programFolder();
    // The file a stored template stands for: a relative name lies in the program's template folder; a
    // full path that has gone (say, into the build tree that made the database) is looked for by its
    // file name there, and stays as it is when that is not there either.
    static QString resolve(const QString& stored);
    // What is stored for a chosen file: its name in the program's template folder when it lies there,
    // else its full path.
    static QString storedForm(const QString& chosen);

    // The open dialog of the template browse buttons, starting from the field's path.
    static FileRequest browseRequest(const QString& currentPath);
    // Asks through the prompter; nothing when cancelled, else the chosen file's stored form.
    static std::optional<QString> browse(Prompter& prompter, const QString& currentPath);

    // Leaving a template field: when no file is at the path, says so through the prompter and returns
    // true; the window then empties the field and opens its browse dialog.
    static bool refuseOnLeave(Prompter& prompter, const QString& path);
};

} // namespace vellora
