#include "app/firstdraft.h"

#include "common/clock.h"
#include "data/newcheckid.h"
#include "data/recordset.h"
#include "security/userlog.h"

namespace vellora {

bool FirstDraft::addIfEmpty(const Connection& connection, RecordSet& drafts, const QString& userId,
                            const AccountDefaults& defaults)
{
    if (!drafts.isEmpty())
        return false;
    const int checkId = NewCheckID(connection);
    const QDateTime now = nowToSecond();
    drafts.addNew();
    drafts.setValue(QStringLiteral("CheckID"), checkId);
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
    drafts.update();
    WriteUserLog(userId, QStringLiteral("NEW"), QString::number(checkId));
    return true;
}

QString FirstDraft::failureMessage(int number, const QString& description)
{
    return QStringLiteral("There was a problem initializing the database.\r\nPlease run the JetComp utility. (Select "
                          "Version 3)\r\n\r\nInit Error: ") +
           QString::number(number) + QStringLiteral(" - ") + description;
}

} // namespace vellora
