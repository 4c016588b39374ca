#include "app/ui/conditioncancel.h"

#include "data/session.h"

#include <QCoreApplication>

namespace vellora {

ConditionCancel::ConditionCancel(std::shared_ptr<Session> session, QWidget* window)
    : m_session(std::move(session)),
      m_box(QStringLiteral("Running the condition..."), QStringLiteral("Cancel"), 0, 0, window)
{
    m_box.setObjectName(QStringLiteral("frmConditionRunning"));
    m_box.setWindowTitle(QStringLiteral("Select By"));
    m_box.setWindowModality(Qt::ApplicationModal);
    m_box.setAutoReset(false);
    m_box.setAutoClose(false);
    m_box.reset(); // a progress box shows itself on a timer of its own; this one shows when the check says so
    m_box.hide();
    m_started.start();
    m_events.start();
    if (m_session)
        m_session->setCancelCheck([this] { return cancelled(); });
}

ConditionCancel::~ConditionCancel()
{
    if (m_session)
        m_session->setCancelCheck({});
    m_box.hide();
}

bool ConditionCancel::cancelled()
{
    if (m_box.wasCanceled())
        return true;
    if (!m_box.isVisible()) {
        if (m_started.elapsed() < kShowAfterMs)
            return false;
        m_box.show();
    }
    // Only once the modal box shows: until then a click on the window could start other work in the
    // middle of this statement.
    if (m_events.elapsed() >= kEventsEveryMs) {
        QCoreApplication::processEvents();
        m_events.restart();
    }
    return m_box.wasCanceled();
}

} // namespace vellora
