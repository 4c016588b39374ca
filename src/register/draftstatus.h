#pragma once

#include <optional>
#include <QDateTime>
#include <QString>

namespace vellora {

class Connection;

// Whether and when a draft went out: its printed mark with the last PRINT entry of the activity log, and
// its last deposit. The record view shows it beside the draft.
struct DraftStatus {
    bool printed = false;
    std::optional<QDateTime> printedAt; // the last PRINT entry, when the log has one
    QString printedBy;
    std::optional<QDateTime> depositedAt;
    QString depositFile;

    static DraftStatus read(Connection& db, qint64 checkId, bool printedMark);
    // "Printed 12/13/2026 3:04:05 PM by admin." or "Not printed."; then "Deposited 12/13/2026 in dec.icl."
    // or "Not deposited."
    QString text() const;
};

} // namespace vellora
