#include "data/draftclaims.h"

#include "common/clock.h"
#include "data/databaseaddress.h"
#include "data/dberror.h"
#include "data/engine.h"
#include "data/session.h"
#include "data/statement.h"
#include "data/transaction.h"

#include <algorithm>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>

namespace vellora {

namespace {

// The claim transactions of a server go one at a time, as they do on a file under its write lock.
constexpr qint64 kClaimingLock = 2;
// A job's lock number: clear of the accounts' sign-in locks, which are their small user numbers.
constexpr qint64 kFirstHolder = qint64(1) << 30;
constexpr qint64 kHolderRange = (qint64(1) << 31) - 1 - kFirstHolder;

QString kindName(DraftWork work)
{
    switch (work) {
    case DraftWork::Deposit:
        return QStringLiteral("deposit");
    case DraftWork::Reissue:
        return QStringLiteral("reissue");
    case DraftWork::Print:
        break;
    }
    return QStringLiteral("print");
}

QString participle(const QString& kind)
{
    if (kind == QLatin1String("deposit"))
        return QStringLiteral("deposited");
    if (kind == QLatin1String("reissue"))
        return QStringLiteral("reissued");
    return QStringLiteral("printed");
}

bool onServer(const Connection& db)
{
    return address::isServer(db.path());
}

} // namespace

DraftClaims::DraftClaims(Connection& db, DraftWork work, QString userName)
    : m_work(work), m_userName(std::move(userName))
{
    m_db.openFile(db.path(), databasePassword());
    m_jobId = kindName(work) + u'-' + nowToSecond().toString(QStringLiteral("yyyyMMddHHmmss-")) +
              QString::number(QRandomGenerator::global()->generate64(), 16);
}

DraftClaims::~DraftClaims()
{
    end();
}

bool DraftClaims::holderAlive(Connection& db, qint64 holder)
{
    // The engine's session lock: the server's on its connection, a file's on a byte beside it. Only a lock
    // that can be taken shows that its holder is gone; anything else keeps the job's drafts its own.
    if (db.takeSessionLock(holder) == SessionLock::Taken) {
        db.releaseSessionLock(holder);
        return false;
    }
    return true;
}

void DraftClaims::registerJob()
{
    if (m_registered)
        return;
    // A number no live job holds: the lock itself decides, so two jobs never share one.
    for (int attempt = 0;; ++attempt) {
        const qint64 holder = kFirstHolder + qint64(QRandomGenerator::global()->bounded(quint64(kHolderRange)));
        const SessionLock taken = m_db.takeSessionLock(holder);
        if (taken == SessionLock::Taken) {
            m_holder = holder;
            break;
        }
        if (taken == SessionLock::Unsupported)
            throw DbError(dberr::General, QStringLiteral("A job cannot hold its drafts on %1: no lock can be kept "
                                                         "beside the database.")
                                              .arg(address::shown(m_db.path())));
        if (attempt > 100)
            throw DbError(dberr::General, QStringLiteral("No lock was free for the job."));
    }
    m_db.execute(QStringLiteral("INSERT INTO Jobs (JobID, Kind, UserName, Holder, Started) VALUES (?, ?, ?, ?, ?)"),
                 {m_jobId, kindName(m_work), m_userName, m_holder, nowToSecond()});
    m_registered = true;
}

void DraftClaims::clearDeadJobs()
{
    QList<std::pair<QString, qint64>> jobs;
    {
        auto st = m_db.prepare(QStringLiteral("SELECT JobID, Holder FROM Jobs WHERE JobID <> ?"));
        st->bindAll({m_jobId});
        while (st->step())
            jobs.append({st->value(0).toString(), st->value(1).toLongLong()});
    }
    for (const auto& [job, holder] : jobs) {
        if (holderAlive(m_db, holder))
            continue;
        m_db.execute(QStringLiteral("DELETE FROM Claims WHERE JobID = ?"), {job});
        m_db.execute(QStringLiteral("DELETE FROM TChecks WHERE JobID = ?"), {job});
        m_db.execute(QStringLiteral("DELETE FROM Jobs WHERE JobID = ?"), {job});
    }
    // Rows of no job at all: from before jobs were registered.
    m_db.execute(QStringLiteral("DELETE FROM Claims WHERE JobID NOT IN (SELECT JobID FROM Jobs)"));
    m_db.execute(QStringLiteral("DELETE FROM TChecks WHERE JobID IS NULL OR JobID NOT IN (SELECT JobID FROM Jobs)"));
}

QList<qint64> DraftClaims::claim(const QList<qint64>& ids, const QString& condition,
                                 const std::function<void(Connection&, const QList<qint64>&)>& underClaim)
{
    Transaction tx(m_db);
    if (onServer(m_db))
        m_db.database()->withEngine([](Engine& engine) { engine.lockUntilCommit(kClaimingLock); });
    registerJob();
    clearDeadJobs();

    QHash<qint64, QString> holders;
    {
        auto st = m_db.prepare(QStringLiteral("SELECT CheckID, JobID FROM Claims"));
        while (st->step())
            holders.insert(st->value(0).toLongLong(), st->value(1).toString());
    }
    QHash<QString, qint64> heldBy;
    QList<qint64> order;
    QList<qint64> free;
    {
        QSet<qint64> seen;
        for (const qint64 id : ids) {
            if (seen.contains(id))
                continue;
            seen.insert(id);
            const auto holder = holders.constFind(id);
            if (holder == holders.cend())
                free << id;
            else if (*holder != m_jobId) {
                ++heldBy[*holder];
                continue;
            }
            order << id;
        }
    }
    // Many rows a statement: the claim transaction is one every other claim waits for.
    constexpr qsizetype kRowsPerStatement = 500;
    for (qsizetype first = 0; first < free.size(); first += kRowsPerStatement) {
        QStringList rows;
        QVariantList params;
        for (qsizetype i = first; i < std::min(free.size(), first + kRowsPerStatement); ++i) {
            rows << QStringLiteral("(%1, ?)").arg(free.at(i));
            params << m_jobId;
        }
        m_db.execute(QStringLiteral("INSERT INTO Claims (CheckID, JobID) VALUES ") + rows.join(QStringLiteral(", ")),
                     params);
    }
    // Let go of what changed before the claim: a draft gone, or no longer what the job was asked for.
    const QString still = condition.trimmed().isEmpty()
                              ? QStringLiteral("SELECT CheckID FROM Checks")
                              : QStringLiteral("SELECT CheckID FROM Checks WHERE ") + condition;
    m_noLongerQualifying += m_db.execute(
        QStringLiteral("DELETE FROM Claims WHERE JobID = ? AND CheckID NOT IN (") + still + u')', {m_jobId});
    QSet<qint64> mine;
    {
        auto st = m_db.prepare(QStringLiteral("SELECT CheckID FROM Claims WHERE JobID = ?"));
        st->bindAll({m_jobId});
        while (st->step())
            mine.insert(st->value(0).toLongLong());
    }
    QList<qint64> taken;
    for (const qint64 id : order)
        if (mine.contains(id))
            taken << id;
    m_claimed = mine.size();

    m_heldElsewhere.clear();
    for (auto it = heldBy.cbegin(); it != heldBy.cend(); ++it) {
        auto st = m_db.prepare(QStringLiteral("SELECT UserName, Kind FROM Jobs WHERE JobID = ?"));
        st->bindAll({it.key()});
        QString user;
        QString kind;
        if (st->step()) {
            user = st->value(0).toString();
            kind = st->value(1).toString();
        }
        const QString drafts =
            it.value() == 1 ? QStringLiteral("1 draft is") : QStringLiteral("%1 drafts are").arg(it.value());
        m_heldElsewhere << QStringLiteral("%1 being %2 by %3: left out").arg(drafts, participle(kind), user);
    }
    m_heldElsewhere.sort();
    if (underClaim)
        underClaim(m_db, taken);
    tx.commit();
    return taken;
}

void DraftClaims::releaseIn(Connection& db, bool confirm)
{
    const qint64 released = db.execute(QStringLiteral("DELETE FROM Claims WHERE JobID = ?"), {m_jobId});
    if (confirm && released != m_claimed)
        throw DbError(dberr::Busy, QStringLiteral("Another job took over %1 of this job's drafts while it ran: "
                                                  "nothing of this job was recorded.")
                                       .arg(m_claimed - released));
    db.execute(QStringLiteral("DELETE FROM TChecks WHERE JobID = ?"), {m_jobId});
}

void DraftClaims::end() noexcept
{
    if (!m_registered)
        return;
    try {
        if (m_registered) {
            Transaction tx(m_db);
            m_db.execute(QStringLiteral("DELETE FROM Claims WHERE JobID = ?"), {m_jobId});
            m_db.execute(QStringLiteral("DELETE FROM TChecks WHERE JobID = ?"), {m_jobId});
            m_db.execute(QStringLiteral("DELETE FROM Jobs WHERE JobID = ?"), {m_jobId});
            tx.commit();
        }
    } catch (...) {
        // Left for the next job: without the lock below they are a gone job's rows.
    }
    try {
        m_db.releaseSessionLock(m_holder);
    } catch (...) {
        // A lost connection has dropped it already.
    }
    m_registered = false;
}

} // namespace vellora
