#pragma once

#include "common/prompter.h"

#include <optional>
#include <QString>

namespace vellora {

// The report template fields of the settings: choosing a template and refusing one that is gone.
class TemplateFile {
public:
    // The open dialog of the template browse buttons, starting from the field's path.
    static FileRequest browseRequest(const QString& currentPath);
    // Asks through prompter(); nothing when cancelled.
    static std::optional<QString> browse(const QString& currentPath);

    // Leaving a template field: when no file is at the path, says so through prompter() and returns
    // true; the window then empties the field and opens its browse dialog.
    static bool refuseOnLeave(const QString& path);
};

} // namespace vellora
