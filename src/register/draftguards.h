#pragma once

#include <optional>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

namespace vellora {

class Connection;
class Prompter;

// What a job does with drafts that need the operator's word before they go out.
enum class Confirm {
    Ask,    // the window: a question whose safe answer, No, is the default
    Allow,  // the operator said so beforehand (the command line's option)
    Refuse, // the command line without that option: nothing goes out
};

// A draft as the questions name it: "Draft 1002, Blue Harbor LLC, $50.00" (the name the check carries).
QString draftTitle(Connection& db, qint64 checkId);

// A draft that went out before: printed (when and by whom, from its last PRINT entry of the log) or
// recorded in a deposit file.
struct EarlierOutput {
    qint64 checkId = 0;
    QString title;
    bool printed = false;
    QDateTime printedAt; // invalid when the log has no PRINT entry for it
    QString printedBy;
    QDateTime depositedAt; // invalid when it was never deposited
    QString depositFile;
    bool deposited() const { return depositedAt.isValid(); }
};

// The drafts of `ids` marked printed or recorded in a deposit, in the given order.
QList<EarlierOutput> earlierOutputs(Connection& db, const QList<qint64>& ids);
// "Draft 1002, Blue Harbor LLC, $50.00, was printed on 12/13/2026 by admin." For a deposited draft the
// deposit and its file.
QString earlierOutputText(const EarlierOutput& earlier);

// Two drafts of the same routing and account number with the same check number: the bank returns the
// second item it sees.
struct RepeatedNumber {
    qint64 checkId = 0;
    qint64 otherId = 0;
    qint64 number = 0;
    QString routing;
    QString account;
};

// For each draft of `ids` (not a credit-card record, with a check number), the other draft that has its
// check number on the same routing and account number, if any.
QList<RepeatedNumber> repeatedNumbers(Connection& db, const QList<qint64>& ids);
// "Draft 1002, Blue Harbor LLC, $50.00 (record 12) has the check number of Draft 1002, Acme, $20.00
// (record 7), on routing 021000021 account 12345."
QString repeatedNumberText(Connection& db, const RepeatedNumber& repeat);
// The warning given when a draft is saved with another draft's check number; empty when it has none.
QString repeatedNumberWarning(Connection& db, qint64 checkId);

// Which drafts of a job may go on, and whether the job is to end with none of them.
struct Guarded {
    QList<qint64> ids;    // in the given order
    bool refused = false; // the operator's word was missing (Confirm::Refuse): nothing is to go out
};

// Before a print: a draft printed before, or recorded in a deposit, goes again only by the operator's
// word. Asked (the safe answer No leaves the drafts out), allowed, or refused naming each of them and
// `allowWord`, the option that allows it.
Guarded confirmReprints(Connection& db, Prompter& prompter, const QList<qint64>& ids, Confirm mode,
                        const QString& allowWord = {});

// What a job does with the drafts it guards: "print", "deposit".
enum class GuardedWork { Print, Deposit };

// Before a print or a deposit: a draft whose check number repeats another draft's on the same account goes
// out only by the operator's word, as above.
Guarded confirmRepeatedNumbers(Connection& db, Prompter& prompter, const QList<qint64>& ids, Confirm mode,
                               GuardedWork work, const QString& allowWord = {});

} // namespace vellora
