#pragma once

#include "data/connection.h"

#include <functional>
#include <QList>
#include <QString>
#include <QStringList>

namespace vellora {

// What a job does with the drafts it holds: it names the job to a clerk who finds them held.
enum class DraftWork { Print, Deposit, Reissue };

// The drafts one job works on (a print, a deposit, a reissue), held for it alone while it runs, so that
// jobs of several clerks at once never take the same draft.
//
// A job is a row of Jobs naming the lock that shows its process is alive: the engine's session lock (on a
// server the job's connection's, on a file a byte of the lock file beside it). The operating system or
// the server drops either when the process ends or its connection is lost, however that happens, so a
// job that was killed holds nothing: the next job to claim clears its claims and its TChecks rows.
class DraftClaims {
public:
    // The job is registered, and its lock taken, at its first claim.
    DraftClaims(Connection& db, DraftWork work, QString userName);
    ~DraftClaims();
    DraftClaims(const DraftClaims&) = delete;
    DraftClaims& operator=(const DraftClaims&) = delete;

    // In one short transaction of its own: clears what jobs whose process is gone left behind, and takes
    // those of `ids` that no other job holds. Of those, the ones that no longer meet `condition` (the
    // program's SQL over Checks; empty: the draft still exists) are let go at once: a draft another job
    // finished with a moment ago is seen as that job left it. `underClaim` runs inside the transaction
    // with the drafts taken (a deposit numbers its file there). Returns the drafts taken, in the given
    // order. Throws DbError.
    QList<qint64> claim(const QList<qint64>& ids, const QString& condition = {},
                        const std::function<void(Connection&, const QList<qint64>&)>& underClaim = {});

    // One line per job holding some of the drafts asked for: "12 drafts are being printed by dana: left out".
    const QStringList& heldElsewhere() const { return m_heldElsewhere; }
    // How many of the drafts taken were let go again for no longer meeting the condition.
    qint64 noLongerQualifying() const { return m_noLongerQualifying; }

    // The mark of the job's rows (its claims, its TChecks rows).
    const QString& jobId() const { return m_jobId; }

    // Inside the transaction that records the work: lets the claims go with the job's rows. With
    // `confirm`, a claim that is no longer this job's (another job took it over when this one's process
    // seemed gone) throws DbError, so the work is not recorded twice.
    void releaseIn(Connection& db, bool confirm = true);

    // The job ends: its rows go in a transaction of their own and its lock is dropped. The destructor
    // calls it; an error (a lost connection) leaves the rows to the next job, which finds this one gone.
    void end() noexcept;

    // Whether the lock a job row names is held by a live process. For the tests and the clean-up.
    static bool holderAlive(Connection& db, qint64 holder);

private:
    void registerJob();
    void clearDeadJobs();

    Connection m_db;
    DraftWork m_work;
    QString m_userName;
    QString m_jobId;
    qint64 m_holder = 0;
    bool m_registered = false;
    QStringList m_heldElsewhere;
    qint64 m_noLongerQualifying = 0;
    qint64 m_claimed = 0;
};

} // namespace vellora
