#include "register/draftstamp.h"

#include "common/clock.h"
#include "data/recordset.h"
#include "security/userlog.h"
#include "security/usersession.h"
#include "security/workcontext.h"

namespace vellora {

QString DraftStamp::changedFields(const RecordSet& drafts)
{
    QStringList names = drafts.editedFields();
    // Who changed it and when are the entry's own columns.
    names.removeAll(QStringLiteral("ModifiedBy"));
    names.removeAll(QStringLiteral("DateModified"));
    names.sort(Qt::CaseInsensitive);
    return names.join(QStringLiteral(", "));
}

void DraftStamp::apply(RecordSet& drafts, const WorkContext& context, const QDateTime& when)
{
    const UserSession& account = context.account;
    const QString changes = changedFields(drafts);
    drafts.setValue(QStringLiteral("ModifiedBy"), account.userId());
    drafts.setValue(QStringLiteral("DateModified"), when);
    // The entry records a change that is stored: an account that may not save the draft has its edit
    // refused where it would be written, so nothing is logged for it.
    if (account.isSignedIn() && !account.has(Permission::CheckSave))
        return;
    WriteUserLog(context, QStringLiteral("MODIFY"), drafts.value(QStringLiteral("CheckID")).toString(), changes);
}

void DraftStamp::apply(RecordSet& drafts, const WorkContext& context)
{
    apply(drafts, context, nowToSecond());
}

} // namespace vellora
