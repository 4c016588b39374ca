#include "register/draftstamp.h"

#include "common/clock.h"
#include "data/recordset.h"
#include "security/userlog.h"
#include "security/usersession.h"
#include "security/workcontext.h"

namespace vellora {

void DraftStamp::apply(RecordSet& drafts, const WorkContext& context, const QDateTime& when)
{
    const UserSession& account = context.account;
    drafts.setValue(QStringLiteral("ModifiedBy"), account.userId());
    drafts.setValue(QStringLiteral("DateModified"), when);
    // The entry records a change that is stored: an account that may not save the draft has its edit
    // refused where it would be written, so nothing is logged for it.
    if (account.isSignedIn() && !account.has(Permission::CheckSave))
        return;
    WriteUserLog(context, QStringLiteral("MODIFY"), drafts.value(QStringLiteral("CheckID")).toString());
}

void DraftStamp::apply(RecordSet& drafts, const WorkContext& context)
{
    apply(drafts, context, nowToSecond());
}

} // namespace vellora
