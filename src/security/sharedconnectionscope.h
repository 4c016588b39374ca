#pragma once

namespace vellora {

// Opens the shared connection for a routine that may run inside another operation: only when it is
// closed, and then it closes it again at the end of the scope, error or not.
class SharedConnectionScope {
public:
    SharedConnectionScope();
    ~SharedConnectionScope();
    SharedConnectionScope(const SharedConnectionScope&) = delete;
    SharedConnectionScope& operator=(const SharedConnectionScope&) = delete;

    bool openedHere() const { return m_opened; }

private:
    bool m_opened;
};

} // namespace vellora
