#pragma once

#include <QString>

namespace vellora {

struct SystemSettings;

// What one user field of the record editor shows: its caption, and whether it takes input. An
// unused field keeps a single blank as its caption and is disabled and greyed.
struct UserFieldCaption {
    QString caption;
    bool enabled = false;

    static UserFieldCaption fromLabel(const QString& label);
    bool operator==(const UserFieldCaption&) const = default;
};

// Implemented by the window that shows the two user fields (the main window), so that saving the
// settings can relabel them without the options knowing that window.
class UserFieldCaptions {
public:
    virtual ~UserFieldCaptions() = default;
    virtual void applyUserFieldCaptions(const UserFieldCaption& field1, const UserFieldCaption& field2) = 0;

    // The one registered (nullptr: none). The caller keeps ownership.
    static UserFieldCaptions* current();
    static void setCurrent(UserFieldCaptions* target);
    // Hands the settings' two labels to the registered target, if there is one.
    static void apply(const SystemSettings& settings);
};

} // namespace vellora
