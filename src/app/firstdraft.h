#pragma once

#include <QString>

namespace vellora {

class Connection;
class RecordSet;

// The account defaults a new draft may start with (the settings' "Use Default Account Information").
struct AccountDefaults {
    bool use = false;
    QString payee;
    QString accountNumber;
    QString routingNumber;
};

// An empty database gets one draft as soon as the main window opens on it, so the editor always has a
// row to show.
class FirstDraft {
public:
    // Adds the draft to an empty record set (of all Checks columns, opened on `connection`) and writes its
    // "NEW" log entry. Returns whether it added one. Engine errors reach the caller.
    static bool addIfEmpty(const Connection& connection, RecordSet& drafts, const QString& userId,
                           const AccountDefaults& defaults);
    // The message shown when that fails; the window still loads.
    static QString failureMessage(int number, const QString& description);
};

} // namespace vellora
