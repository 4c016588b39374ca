#pragma once

#include "deposit/iclwriter.h"
#include "printing/printjob.h"
#include "security/workcontext.h"

#include <functional>
#include <QList>
#include <QString>

namespace vellora {

struct DepositRequest {
    QList<qint64> ids;  // the drafts, in the order they go into the file
    QString profile;    // the bank's deposit profile
    QString path;       // the file to write
    bool again = false; // drafts already deposited go again (the operator re-presents them)
    // A draft whose check number another draft of its account has: asked about, allowed or refused.
    Confirm repeatedNumber = Confirm::Ask;
};

enum class DepositEnd {
    Deposited,        // the file is complete and the drafts are marked deposited
    NoRecords,        // nothing given
    NoProfile,        // no profile of that name, or one that cannot be used (depositProfileFault)
    AlreadyDeposited, // some drafts were deposited before and `again` was not given
    NothingDeposited, // every draft was left out
    Cancelled,
};

struct DepositOutcome {
    DepositEnd end = DepositEnd::NothingDeposited;
    QList<qint64> deposited;
    QList<qint64> refused; // left out, each said why through the prompter
    IclTotals totals;
    QString cashLetterId;
    QDate businessDate; // the banking day the file belongs to
};

// One deposited draft as recorded: for the deposit list and the table view.
struct DepositedItem {
    qint64 checkId = 0;
    qint64 sequence = 0;
    QString payer;
    QString checkNumber;
    qint64 cents = 0;
    int bundle = 0;
};

// Writes the image cash letter of a set of drafts for one bank's profile: needs the account's right to
// print drafts (RightRefused before anything is read). The drafts are held for the job first (DraftClaims:
// those another job holds are left out and said so), then asked whether they were deposited before, and
// the file's numbers taken (takeFileNumbers). Composes each draft's face as the print job does, makes its
// two images and writes its records, one draft at a time (no draft's images are kept once its records are
// written). In the one transaction that finishes the file, each deposited draft is recorded in
// DepositedDrafts (date, file, item sequence number) with a DEPOSIT log entry, and the claims end. A failure
// or a cancel leaves no file and no marks. Messages go through the context's
// prompter. Throws RightRefused, TemplateError, DbError and std::runtime_error (the file).
class DepositJob {
public:
    DepositJob(const WorkContext& context, PrintSettings settings);
    DepositOutcome run(const DepositRequest& request);

    void onProgress(std::function<void(int, int)> progress) { m_progress = std::move(progress); }
    void onCancelled(std::function<bool()> cancelled) { m_cancelled = std::move(cancelled); }
    // Called with each draft's items as it goes into the file (the deposit list reads them).
    void onItem(std::function<void(const DepositedItem&)> item) { m_item = std::move(item); }

private:
    WorkContext m_context;
    PrintSettings m_settings;
    std::function<void(int, int)> m_progress;
    std::function<bool()> m_cancelled;
    std::function<void(const DepositedItem&)> m_item;
};

// The drafts of the list that were deposited before: each with the date and file of its last deposit.
struct EarlierDeposit {
    qint64 checkId = 0;
    QDateTime date;
    QString file;
};
QList<EarlierDeposit> earlierDeposits(Connection& db, const QList<qint64>& ids);

// What a deposit of some drafts would send, shown before it is written.
struct DepositPreview {
    qint64 count = 0;
    qint64 total = 0; // in ten-thousandths of a dollar, as Money holds amounts
    qint64 unprinted = 0;
    qint64 withoutNumber = 0;
    qint64 depositedBefore = 0;
    // "3 drafts, total $150.00, go to the bank of First Bank.", then a line for each kind of draft worth a
    // look: not printed, without a check number, deposited before.
    QString text(const QString& profile) const;
};
DepositPreview previewDeposit(Connection& db, const QList<qint64>& ids);

} // namespace vellora
