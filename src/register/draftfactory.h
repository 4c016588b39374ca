#pragma once

#include <QDateTime>
#include <QString>

namespace vellora {

class Connection;
class RecordSet;
struct WorkContext;

// The account defaults a new draft may start with (the settings' "Use Default Account Information").
struct AccountDefaults {
    bool use = false;
    QString payee;
    QString accountNumber;
    QString routingNumber;
};

// Makes new drafts with the values every new draft starts with.
class DraftFactory {
public:
    // Starts a new row in the drafts (all Checks columns) with the number and the defaults; the caller
    // stores it with update().
    static void startNew(RecordSet& drafts, int checkId, const QString& userId, const AccountDefaults& defaults,
                         const QDateTime& now);
    // An empty database gets one draft as soon as the main window opens on it, so the editor always has a
    // row to show. Adds it, with its "NEW" log entry, when the drafts are empty; returns whether it did.
    // The number comes from the context's connection (the drafts' own), so it sees what that connection has
    // written; the draft is entered by the context's account.
    static bool addFirstIfEmpty(RecordSet& drafts, const WorkContext& context, const AccountDefaults& defaults);
    // The message shown when that fails; the window still loads.
    static QString firstDraftFailureMessage(int number, const QString& description);
};

} // namespace vellora
