#include "register/draftoperations.h"

#include "common/displayformat.h"
#include "common/prompter.h"
#include "common/usformat.h"
#include "data/connection.h"
#include "data/newcheckid.h"
#include "data/recordset.h"
#include "data/statement.h"
#include "data/transaction.h"
#include "register/draftformat.h"
#include "register/draftguards.h"
#include "register/draftstamp.h"
#include "security/commandrights.h"
#include "security/userlog.h"
#include "security/usersession.h"
#include "security/workcontext.h"

#include <QList>

namespace vellora {

namespace {

QString plainText(const QVariant& value)
{
    return displayText(value, DisplayFormat::General);
}

// After a re-query the selection is in its own order again: go to the draft by its number, or to the
// first row when the selection does not hold it.
void showDraft(RecordSet& drafts, int checkId)
{
    drafts.requery();
    if (drafts.isEmpty())
        return;
    drafts.moveFirst();
    if (!drafts.find(QStringLiteral("CheckID"), checkId))
        drafts.moveFirst();
}

// A check number another draft of the same account has is said at once, while the clerk has the draft in
// front of them; print and deposit refuse it later unless confirmed.
void warnOfRepeatedNumber(const WorkContext& context, qint64 checkId)
{
    const QString warning = repeatedNumberWarning(context.db, checkId);
    if (!warning.isEmpty())
        context.prompter.message(warning, QStringLiteral("Duplicate Check Number"), Icon::Exclamation, Buttons::Ok);
}

// Stores the new row the drafts stand on with its log entry, in the operation's transaction, and shows
// it; a failure leaves the record set and the file as they were.
int commitNewDraft(RecordSet& drafts, Transaction& transaction, const WorkContext& context, QLatin1String action,
                   int checkId)
{
    try {
        drafts.update();
        WriteUserLog(context, action, QString::number(checkId));
        transaction.commit();
    } catch (...) {
        drafts.cancelUpdate();
        throw;
    }
    showDraft(drafts, checkId);
    warnOfRepeatedNumber(context, checkId);
    return checkId;
}

} // namespace

int DraftOperations::create(RecordSet& drafts, const WorkContext& context, const NewCustomer& customer,
                            const AccountDefaults& defaults, const QDateTime& now)
{
    requireCommandRight(context.account, CommandId::CheckNew);
    Transaction transaction(context.db.session());
    const int checkId = NewCheckID(context.db);
    DraftFactory::startNew(drafts, checkId, context.account.userId(), defaults, now);
    const QList<std::pair<const char*, const QString*>> typed = {
        {"CompanyName", &customer.company},   {"ContactName", &customer.contact}, {"Address", &customer.address},
        {"Address2", &customer.address2},     {"City", &customer.city},           {"State", &customer.state},
        {"PostalCode", &customer.postalCode}, {"Phone", &customer.phone},         {"EMail", &customer.email}};
    for (const auto& [column, text] : typed)
        drafts.setValue(QString::fromLatin1(column), *text);
    // A new draft has been entered, not yet modified.
    drafts.setValue(QStringLiteral("ModifiedBy"), QVariant());
    drafts.setValue(QStringLiteral("DateModified"), QVariant());
    return commitNewDraft(drafts, transaction, context, logaction::New, checkId);
}

QString DraftOperations::historyNote(const QString& prefix, const QDateTime& now, const PreviousIssue& previous,
                                     bool withCheckNumber)
{
    QString note = prefix + u' ' + us::generalDate(now) + QLatin1String(": Prev ") + plainText(previous.date);
    if (withCheckNumber)
        note += QLatin1String(" Ck#:") + plainText(previous.checkNumber);
    note += QLatin1String("  $") + plainText(previous.amount) + u' ' + plainText(previous.memo) +
            QLatin1String("\r\n") + plainText(previous.notes);
    return note;
}

int DraftOperations::duplicate(RecordSet& drafts, const WorkContext& context, const QDateTime& now)
{
    requireCommandRight(context.account, CommandId::CheckDuplicate);
    QVariantList source;
    for (int i = 0; i < drafts.fieldCount(); ++i)
        source.append(drafts.value(i));
    const auto field = [&](const char* name) { return source.value(drafts.fieldIndex(QString::fromLatin1(name))); };
    const bool creditCard = draftFormatOf(field("Format")) == DraftFormat::CreditCard;

    Transaction transaction(context.db.session());
    const int checkId = NewCheckID(context.db);
    drafts.addNew();
    try {
        const int idIndex = drafts.fieldIndex(QStringLiteral("CheckID"));
        for (int i = 0; i < drafts.fieldCount(); ++i)
            if (i != idIndex)
                drafts.setValue(i, source[i]);
        drafts.setValue(idIndex, checkId);
        const PreviousIssue previous{field("Date"), field("CheckNumber"), field("Amount"), field("Memo"),
                                     field("Notes")};
        drafts.setValue(QStringLiteral("Notes"), historyNote(QStringLiteral("Dup"), now, previous, !creditCard));
        // A card payment keeps its number; a draft is the next check. No number stays no number.
        const QVariant number = field("CheckNumber");
        if (!creditCard && !number.isNull())
            drafts.setValue(QStringLiteral("CheckNumber"), number.toLongLong() + 1);
        drafts.setValue(QStringLiteral("Date"), now);
        drafts.setValue(QStringLiteral("DateEntered"), now);
        drafts.setValue(QStringLiteral("EnteredBy"), context.account.userId());
        drafts.setValue(QStringLiteral("Printed"), false);
    } catch (...) {
        drafts.cancelUpdate();
        throw;
    }
    return commitNewDraft(drafts, transaction, context, logaction::Duplicate, checkId);
}

void DraftOperations::save(RecordSet& drafts, const WorkContext& context, const QString& shownCheckId)
{
    requireCommandRight(context.account, CommandId::CheckSave);
    const QVariant mark = drafts.bookmark();
    const qint64 checkId = drafts.value(QStringLiteral("CheckID")).toLongLong();
    Transaction transaction(context.db.session());
    const QString changes = DraftStamp::changedFields(drafts);
    drafts.update();
    WriteUserLog(context, logaction::Modify, shownCheckId, changes);
    transaction.commit();
    drafts.requery();
    drafts.setBookmark(mark);
    warnOfRepeatedNumber(context, checkId);
}

bool DraftOperations::archive(Connection& connection, const QString& checkId)
{
    const std::optional<double> number = us::parseNumber(checkId);
    const QString id = number ? us::plain(*number) : QStringLiteral("0");
    if (id == QLatin1String("0"))
        return false;
    // Only figures reach the statements: the text was read as a number above.
    if (connection.prepare(QLatin1String("select * from Checks_Deleted where CheckID = ") + id)->step())
        return false;
    return connection.execute(QLatin1String("insert into Checks_Deleted select * from Checks where CheckID = ") + id) >
           0;
}

int DraftOperations::remove(RecordSet& drafts, const WorkContext& context, const QString& shownCheckId)
{
    requireCommandRight(context.account, CommandId::CheckDelete);
    int position = drafts.absolutePosition();
    if (position > 1)
        --position;
    Transaction transaction(context.db.session());
    archive(context.db, shownCheckId);
    WriteUserLog(context, logaction::Delete, shownCheckId);
    drafts.deleteCurrent();
    transaction.commit();
    drafts.requery();
    if (drafts.recordCount() < position || position < 1)
        return 0;
    drafts.setAbsolutePosition(position);
    return position;
}

} // namespace vellora
