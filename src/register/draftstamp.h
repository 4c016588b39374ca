#pragma once

#include <QDateTime>
#include <QString>

namespace vellora {

class RecordSet;
struct WorkContext;

// The mark an operator's change leaves on a draft: who and when on the row, and a "MODIFY" entry in the
// activity log. The editor and the table view both use it, so no change goes unrecorded.
class DraftStamp {
public:
    // Stamps the current row of the drafts (which must be on a row) with the context's account and logs
    // the change through the context's connection.
    static void apply(RecordSet& drafts, const WorkContext& context, const QDateTime& when);
    // The same, at the clock's current second.
    static void apply(RecordSet& drafts, const WorkContext& context);
    // The fields of the row's edit the entry names ("Amount, Payee"), who and when left out.
    static QString changedFields(const RecordSet& drafts);
};

} // namespace vellora
