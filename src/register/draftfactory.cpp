/*
 * Creates new draft rows in a record set. startNew fills a freshly added row with the starting
 * values. addFirstIfEmpty uses it, with a new CheckID from the context's connection, to give an
 * empty record set one stored draft logged as NEW, and firstDraftFailureMessage builds the text
 * shown when that fails.
 */
#include "register/draftfactory.h"

#include "common/clock.h"
#include "data/newcheckid.h"
#include "data/recordset.h"
#include "security/userlog.h"
#include "security/usersession.h"
#include "security/workcontext.h"

namespace vellora {

void DraftFactory::startNew(RecordSet& drafts, int checkId, const QString& userId, const AccountDefaults& defaults,
                            const QDateTime& now)
{
    drafts.addNew();
    drafts.setValue(QStringLiteral("CheckID"), checkId);
    // These text columns start as empty strings rather than unset; Payee is cleared here and may
    // be replaced by the default below.
    for (const char* column :
         {"CompanyName", "ContactName", "Address", "Address2", "City", "State", "PostalCode", "Phone", "EMail", "Payee",
          "BankName", "BankCity", "BankState", "CustomRouting", "FractionCode", "CreditCardNumber"})
        drafts.setValue(QString::fromLatin1(column), QString());
    drafts.setValue(QStringLiteral("EnteredBy"), userId);
    drafts.setValue(QStringLiteral("ModifiedBy"), userId);
    drafts.setValue(QStringLiteral("DateEntered"), now);
    drafts.setValue(QStringLiteral("DateModified"), now);
    drafts.setValue(QStringLiteral("ReIssue"), 0);
    drafts.setValue(QStringLiteral("Printed"), false);
    // A default applies only when use is set and that value is not empty; otherwise Payee stays
    // empty and the account and routing columns are not set.
    if (defaults.use) {
        if (!defaults.payee.isEmpty())
            drafts.setValue(QStringLiteral("Payee"), defaults.payee);
        if (!defaults.accountNumber.isEmpty())
            drafts.setValue(QStringLiteral("AccountNumber"), defaults.accountNumber);
        if (!defaults.routingNumber.isEmpty())
            drafts.setValue(QStringLiteral("RoutingNumber"), defaults.routingNumber);
    }
    drafts.setValue(QStringLiteral("Date"), now);
    drafts.setValue(QStringLiteral("PrintOnCheck"), QStringLiteral("Company"));
    drafts.setValue(QStringLiteral("SigReq"), QStringLiteral("Not Required"));
    drafts.setValue(QStringLiteral("CheckNumber"), 0);
    drafts.setValue(QStringLiteral("Amount"), 0);
}

bool DraftFactory::addFirstIfEmpty(RecordSet& drafts, const WorkContext& context, const AccountDefaults& defaults)
{
    if (!drafts.isEmpty())
        return false;
    const int checkId = NewCheckID(context.db);
    // The number is taken before the row is started; the log entry comes after update() and
    // carries the same CheckID.
    startNew(drafts, checkId, context.account.userId(), defaults, nowToSecond());
    drafts.update();
    WriteUserLog(context, QStringLiteral("NEW"), QString::number(checkId));
    return true;
}

QString DraftFactory::firstDraftFailureMessage(int number, const QString& description)
{
    // For number 5 with the description "locked", the text ends in "Init Error: 5 - locked"; lines
    // break with CR LF.
    return QStringLiteral("There was a problem initializing the database.\r\nPlease run 'vellora db check' on it, "
                          "and restore a backup if it reports damage.\r\n\r\nInit Error: ") +
           QString::number(number) + QStringLiteral(" - ") + description;
}

} // namespace vellora
