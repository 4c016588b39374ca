#pragma once

#include <memory>
#include <QElapsedTimer>
#include <QProgressDialog>

namespace vellora {

class Session;

// While the operator's own condition runs on the window's thread, a Cancel that stops it: after half a
// second a window-modal box with a Cancel button shows, and the statement's cancel check lets that box
// take its clicks (and nothing else, as it is modal). The check is the session's until this goes.
class ConditionCancel final {
public:
    ConditionCancel(std::shared_ptr<Session> session, QWidget* window);
    ~ConditionCancel();
    ConditionCancel(const ConditionCancel&) = delete;
    ConditionCancel& operator=(const ConditionCancel&) = delete;

    static constexpr int kShowAfterMs = 500;
    static constexpr int kEventsEveryMs = 50;

private:
    bool cancelled();

    std::shared_ptr<Session> m_session;
    QProgressDialog m_box;
    QElapsedTimer m_started;
    QElapsedTimer m_events;
};

} // namespace vellora
