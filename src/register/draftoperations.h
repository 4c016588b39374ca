#pragma once

#include "register/draftfactory.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace vellora {

class Connection;
class RecordSet;
struct WorkContext;

// What the new-customer frame collects for a new draft, as typed.
struct NewCustomer {
    QString company;
    QString contact;
    QString address;
    QString address2;
    QString city;
    QString state;
    QString postalCode;
    QString phone;
    QString email;
};

// The values a history line in a draft's notes records of the issue it replaces.
struct PreviousIssue {
    QVariant date;
    QVariant checkNumber; // left out of the line when the draft keeps its number (credit cards)
    QVariant amount;
    QVariant memo;
    QVariant notes;
};

// The record operations of the register: new, duplicate, save and delete (with its archive copy). Each
// runs as one transaction together with its activity-log entry, on the context's connection (the record
// set's own), entered and logged for the context's account, so
// a failure leaves neither a half-made draft nor an entry for something that did not happen. Engine
// errors reach the caller, who reports them. Each needs the signed-in account's right for its menu entry
// (CheckNew, CheckDuplicate, CheckSave, CheckDelete) and throws RightRefused, changing nothing, without it.
class DraftOperations {
public:
    // Adds a draft for a new customer with the values every new draft starts with, logs "NEW" and
    // leaves the record set on it. Returns its CheckID.
    static int create(RecordSet& drafts, const WorkContext& context, const NewCustomer& customer,
                      const AccountDefaults& defaults, const QDateTime& now);

    // Copies the current draft to a new one dated now and unprinted, with a history line in its notes
    // and (except for a credit-card record) the next check number; logs "DUPLICATE" and leaves the
    // record set on the copy. Returns its CheckID.
    static int duplicate(RecordSet& drafts, const WorkContext& context, const QDateTime& now);

    // "<prefix> <now>: Prev <date>[ Ck#:<number>]  $<amount> <memo>" and a line break before the old notes.
    static QString historyNote(const QString& prefix, const QDateTime& now, const PreviousIssue& previous,
                               bool withCheckNumber);

    // Writes the current row and logs "MODIFY" for the draft number shown, then re-reads the selection
    // and returns to the same draft. A row the engine refuses stays unwritten in the record set.
    static void save(RecordSet& drafts, const WorkContext& context, const QString& shownCheckId);

    // Copies the draft into Checks_Deleted unless a copy with that number is there already, through the
    // given connection (so inside the caller's transaction). A number that is not numeric counts as 0,
    // and 0 archives nothing. Returns whether a copy was made.
    static bool archive(Connection& connection, const QString& checkId);

    // Archives the current draft, logs "DELETE" and deletes it, then re-reads the selection. Returns
    // the position to show next (the one before, or the first), 0 when the selection has no row there.
    static int remove(RecordSet& drafts, const WorkContext& context, const QString& shownCheckId);
};

} // namespace vellora
