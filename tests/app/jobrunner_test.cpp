#include "data/connection.h"
#include "data/connectionstring.h"
#include "data/ui/jobrunner.h"
#include "testenv.h"

#include <gtest/gtest.h>
#include <latch>
#include <QMainWindow>
#include <QSignalSpy>
#include <QStatusBar>
#include <QThread>

using namespace vellora;

namespace {

class JobRunnerTest : public testing::Test {
protected:
    void SetUp() override { m_connection = ConnectionString::forPath(m_env.createDatabase()); }

    test::TestEnv m_env;
    QString m_connection;
};

// The job's questions reach the window's prompter in the window's thread, and its answer comes back.
TEST_F(JobRunnerTest, QuestionsAreAskedInTheWindowThreadAndAnswered)
{
    JobRunner jobs;
    jobs.setConnectionString(m_connection);
    QSignalSpy finished(&jobs, &JobRunner::finished);
    QThread* window = QThread::currentThread();
    QThread* jobThread = nullptr;
    QThread* askedIn = nullptr;
    bool yes = false;
    bool done = false;
    m_env.prompter().answer(Answer::Yes);
    ASSERT_TRUE(jobs.start(
        QStringLiteral("Check"),
        [&](JobContext& job) {
            jobThread = QThread::currentThread();
            job.onWindow([&] { askedIn = QThread::currentThread(); });
            yes = job.prompter().askYesNo(QStringLiteral("Go on?"));
            EXPECT_EQ(job.db().scalar(QStringLiteral("select count(*) from Checks")).toInt(), 0);
        },
        [&] { done = true; }));
    jobs.waitForFinished();
    EXPECT_NE(jobThread, window);
    EXPECT_EQ(askedIn, window);
    EXPECT_TRUE(yes);
    EXPECT_EQ(m_env.prompter().last().text, QStringLiteral("Go on?"));
    EXPECT_TRUE(done);
    EXPECT_EQ(finished.count(), 1);
}

// One job at a time: a second is refused while the first runs; Cancel reaches the running job, and the
// status line shows the job only while it runs.
TEST_F(JobRunnerTest, OneJobAtATimeWithItsCancelOnTheStatusLine)
{
    QMainWindow window;
    JobRunner jobs;
    jobs.setConnectionString(m_connection);
    jobs.showIn(&window);
    std::latch started(1);
    std::latch release(1);
    bool sawCancel = false;
    ASSERT_TRUE(jobs.start(QStringLiteral("Import"), [&](JobContext& job) {
        started.count_down();
        release.wait();
        sawCancel = job.cancelled() && job.stopToken().stop_requested();
    }));
    started.wait();
    EXPECT_TRUE(jobs.isRunning());
    EXPECT_EQ(jobs.busyText(), QStringLiteral("Import is running: changes wait until it ends."));
    EXPECT_FALSE(window.statusBar()->isHidden());
    bool secondRan = false;
    EXPECT_FALSE(jobs.start(QStringLiteral("Export"), [&](JobContext&) { secondRan = true; }));
    jobs.cancel();
    release.count_down();
    jobs.waitForFinished();
    EXPECT_TRUE(sawCancel);
    EXPECT_FALSE(secondRan);
    EXPECT_FALSE(jobs.isRunning());
    EXPECT_TRUE(window.statusBar()->isHidden());
    // The next job starts afresh.
    bool cancelledAtStart = true;
    ASSERT_TRUE(jobs.start(QStringLiteral("Export"), [&](JobContext& job) { cancelledAtStart = job.cancelled(); }));
    jobs.waitForFinished();
    EXPECT_FALSE(cancelledAtStart);
}

// A job that fails says why in the window, and the runner is free again.
TEST_F(JobRunnerTest, AFailureIsToldAndEndsTheJob)
{
    JobRunner jobs;
    jobs.setConnectionString(m_connection);
    ASSERT_TRUE(jobs.start(QStringLiteral("Print"), [](JobContext&) { throw std::runtime_error("paper jam"); }));
    jobs.waitForFinished();
    EXPECT_TRUE(m_env.prompter().last().text.contains(QStringLiteral("paper jam")));
    EXPECT_FALSE(jobs.isRunning());
}

} // namespace
