#include "common/ui/focusreturn.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace vellora {

namespace {
// Focus is one per program, so the return in flight is too.
QPointer<QWidget> g_returningTo;
} // namespace

void FocusReturn::sendBack(QWidget* field)
{
    if (field == nullptr || g_returningTo)
        return;
    g_returningTo = field;
    // The focus is on its way to another widget while the field is being left: take it back after.
    QTimer::singleShot(0, field, [field] {
        field->setFocus(Qt::OtherFocusReason);
        g_returningTo = nullptr;
    });
}

bool FocusReturn::inProgress()
{
    return !g_returningTo.isNull();
}

} // namespace vellora
