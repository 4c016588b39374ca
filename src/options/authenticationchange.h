#pragma once

#include <QString>

namespace vellora {

class Prompter;
struct SystemSettings;

// The questions that guard the administrative login of the settings. Losing it locks everyone out,
// so every change is confirmed. Each routine asks through the given prompter, applies a confirmed change to
// the settings and the start-up copies, and tells the window what to do with its fields.
class AuthenticationChange {
public:
    enum class Outcome {
        None,    // nothing to confirm
        Kept,    // the change stands
        Removed, // the login name and password were removed: no security any more
        Restore, // declined: the field gets its previous text back
    };

    // Leaving the administrative login name; previous is its text when it got the focus.
    static Outcome leaveUserName(Prompter& prompter, const QString& previous, const QString& current,
                                 SystemSettings& settings);
    // Leaving the administrative password field with typed text; a kept password is stored as its hash.
    static Outcome leavePassword(Prompter& prompter, const QString& previous, const QString& current,
                                 SystemSettings& settings);
};

} // namespace vellora
