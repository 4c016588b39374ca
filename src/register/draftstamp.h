#pragma once

#include <QDateTime>
#include <QString>

namespace vellora {

class RecordSet;

// The mark an operator's change leaves on a draft: who and when on the row, and a "MODIFY" entry in the
// activity log. The editor and the table view both use it, so no change goes unrecorded.
class DraftStamp {
public:
    // Stamps the current row of the drafts (which must be on a row) and logs the change.
    static void apply(RecordSet& drafts, const QString& userId, const QDateTime& when);
    // The same, by the signed-in user at the clock's current second.
    static void apply(RecordSet& drafts);
};

} // namespace vellora
