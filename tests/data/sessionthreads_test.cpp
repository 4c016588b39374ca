#include "data/connection.h"
#include "data/dberror.h"
#include "data/session.h"
#include "data/transaction.h"
#include "testenv.h"

#include <atomic>
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QObject>
#include <semaphore>
#include <thread>

using namespace vellora;

namespace {

// The window's thread (the test's own) and one job thread sharing a file's session, each through a
// connection of its own. The job runs its steps one at a time, handing the baton back and forth.
class SessionThreadsTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_path = m_env.createDatabase();
        m_db.openFile(m_path, test::TestEnv::password());
    }
    int drafts() { return m_db.scalar(QStringLiteral("select count(*) from Checks")).toInt(); }
    static void addDraft(Connection& c, qint64 id)
    {
        c.execute(QStringLiteral("insert into Checks (CheckID, Payee) values (?, 'P')"), {id});
    }
    // Runs the job on a thread of its own with a connection to the same file; a failure in it is
    // reported, not thrown across threads.
    std::thread startJob(std::function<void(Connection&)> job)
    {
        return std::thread([this, job = std::move(job)] {
            try {
                Connection c;
                c.openFile(m_path, test::TestEnv::password());
                job(c);
            } catch (const std::exception& e) {
                ADD_FAILURE() << "the job failed: " << e.what();
                m_jobDone.release();
            }
        });
    }
    // Gives the baton to the job and waits for it back.
    void letJobRun()
    {
        m_windowDone.release();
        m_jobDone.acquire();
    }
    void handBack()
    {
        m_jobDone.release();
        m_windowDone.acquire();
    }

    test::TestEnv m_env;
    QString m_path;
    Connection m_db;
    std::binary_semaphore m_jobDone{0};
    std::binary_semaphore m_windowDone{0};
};

const QString kLongCount = QStringLiteral(
    "with recursive c(x) as (select 1 union all select x + 1 from c where x < 200000) select count(*) from c");
const QString kEndless =
    QStringLiteral("with recursive c(x) as (select 1 union all select x + 1 from c) select count(*) from c");

TEST_F(SessionThreadsTest, AJobsTransactionIsReadByTheWindowButNotJoinedAndReportedOnCommit)
{
    const std::thread::id window = std::this_thread::get_id();
    QObject receiver;
    std::vector<RowChanges> heard;
    std::vector<std::thread::id> heardOn;
    Session::Subscription subscription = m_db.session()->subscribeChecks(
        [&](const RowChanges& changes) {
            heard.push_back(changes);
            heardOn.push_back(std::this_thread::get_id());
        },
        &receiver);

    std::thread job = startJob([&](Connection& c) {
        EXPECT_EQ(c.session(), m_db.session());
        Transaction t(c);
        addDraft(c, 1000);
        addDraft(c, 1001);
        handBack();
        t.commit();
        m_jobDone.release();
    });
    m_jobDone.acquire();

    // The window reads the job's rows before they are committed.
    EXPECT_EQ(drafts(), 2);
    // Its writes and transactions would land inside the job's transaction: refused at once.
    for (const auto& write : std::vector<std::function<void()>>{
             [&] { addDraft(m_db, 2000); },
             [&] { Transaction t(m_db); },
         }) {
        try {
            write();
            ADD_FAILURE() << "the window wrote inside the job's transaction";
        } catch (const DbError& e) {
            EXPECT_EQ(e.number(), dberr::Busy);
            EXPECT_EQ(e.description(),
                      QStringLiteral("The database is busy with another job; try again when it has finished."));
        }
    }
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(heard.empty()); // nothing is reported before the commit

    letJobRun();
    job.join();
    // Reported on the receiver's thread, by a queued call: not yet, from the job's thread.
    EXPECT_TRUE(heard.empty());
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].inserted, (std::vector<qint64>{1000, 1001}));
    EXPECT_EQ(heardOn[0], window);

    // With the job's transaction over, the window writes again.
    addDraft(m_db, 2000);
    EXPECT_EQ(drafts(), 3);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(heard.size(), 2u);
}

TEST_F(SessionThreadsTest, EachThreadsCancelStopsOnlyItsOwnStatements)
{
    std::vector<RowChanges> heard;
    Session::Subscription subscription =
        m_db.session()->subscribeChecks([&](const RowChanges& changes) { heard.push_back(changes); });
    std::atomic<bool> cancelJob = false;
    std::thread job = startJob([&](Connection& c) {
        Transaction t(c);
        addDraft(c, 1000);
        c.session()->setCancelCheck([&] { return cancelJob.load(); });
        handBack();
        // The window's Cancel box is pressed now; the job's own statement runs whole.
        EXPECT_EQ(c.scalar(kLongCount).toInt(), 200000);
        cancelJob = true;
        EXPECT_EQ(test::engineErrorOf([&] { c.scalar(kEndless); }), dberr::Cancelled);
        t.rollback();
        c.session()->setCancelCheck({});
        m_jobDone.release();
    });
    m_jobDone.acquire();

    // A cancel check the job set does not reach the window's statements.
    cancelJob = true;
    EXPECT_EQ(m_db.scalar(kLongCount).toInt(), 200000);
    EXPECT_EQ(drafts(), 1);
    cancelJob = false;
    m_db.session()->setCancelCheck([] { return true; });

    letJobRun();
    job.join();
    m_db.session()->setCancelCheck({});

    // The job's work is gone, the window's session goes on, and nothing was reported.
    EXPECT_EQ(drafts(), 0);
    EXPECT_FALSE(m_db.session()->inEngineTransaction());
    EXPECT_EQ(m_db.session()->transactionDepth(), 0);
    addDraft(m_db, 2000);
    EXPECT_EQ(drafts(), 1);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].inserted, (std::vector<qint64>{2000}));
}

} // namespace
