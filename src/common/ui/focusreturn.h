#pragma once

class QWidget;

namespace vellora {

// Sends the focus back to a field whose leave check failed. While the focus is on its way back, the
// field it passes through is not being left by the operator: its own leave check must not run, or two
// failing fields hand the focus back and forth, each with its message.
class FocusReturn {
public:
    static void sendBack(QWidget* field);
    // True from sendBack() until the field has the focus again: leave checks wait.
    static bool inProgress();
};

} // namespace vellora
