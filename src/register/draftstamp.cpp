#include "register/draftstamp.h"

#include "common/clock.h"
#include "data/recordset.h"
#include "security/userlog.h"
#include "security/usersession.h"

namespace vellora {

void DraftStamp::apply(RecordSet& drafts, const QString& userId, const QDateTime& when)
{
    drafts.setValue(QStringLiteral("ModifiedBy"), userId);
    drafts.setValue(QStringLiteral("DateModified"), when);
    // The entry records a change that is stored: an account that may not save the draft has its edit
    // refused where it would be written, so nothing is logged for it.
    if (userSession().isSignedIn() && !userSession().has(Permission::CheckSave))
        return;
    WriteUserLog(userId, QStringLiteral("MODIFY"), drafts.value(QStringLiteral("CheckID")).toString());
}

void DraftStamp::apply(RecordSet& drafts)
{
    apply(drafts, userSession().userId(), nowToSecond());
}

} // namespace vellora
