#include "data/ui/jobrunner.h"

#include "common/errortext.h"
#include "data/connection.h"

#include <algorithm>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QThread>

namespace vellora {

namespace {

// Puts every question of a job to the window's prompter, in the window's thread, and waits for the answer.
class WindowThreadPrompter final : public Prompter {
public:
    explicit WindowThreadPrompter(JobContext& job) : m_job(job) {}

    template <typename F> auto ask(F&& question) -> decltype(question())
    {
        decltype(question()) answer{};
        m_job.onWindow([&] { answer = question(); });
        return answer;
    }

    Answer message(const QString& text, const QString& title, Icon icon, Buttons buttons) override
    {
        return ask([&] { return vellora::prompter().message(text, title, icon, buttons); });
    }
    Answer cautious(const QString& text, const QString& title, Icon icon, Buttons buttons) override
    {
        return ask([&] { return vellora::prompter().cautious(text, title, icon, buttons); });
    }
    std::optional<QString> input(const QString& prompt, const QString& title, const QString& initialText) override
    {
        return ask([&] { return vellora::prompter().input(prompt, title, initialText); });
    }
    std::optional<QString> openFile(const FileRequest& request) override
    {
        return ask([&] { return vellora::prompter().openFile(request); });
    }
    std::optional<QString> saveFile(const FileRequest& request) override
    {
        return ask([&] { return vellora::prompter().saveFile(request); });
    }
    std::optional<FontChoice> chooseFont(const QString& title, const FontChoice& current) override
    {
        return ask([&] { return vellora::prompter().chooseFont(title, current); });
    }
    std::optional<ColorNumber> chooseColor(const QString& title, ColorNumber current) override
    {
        return ask([&] { return vellora::prompter().chooseColor(title, current); });
    }
    int choose(const QString& text, const QString& title, Icon icon, const QStringList& choices) override
    {
        return ask([&] { return vellora::prompter().choose(text, title, icon, choices); });
    }

private:
    JobContext& m_job;
};

} // namespace

JobContext::JobContext(JobRunner& runner, Connection& db)
    : m_runner(runner), m_db(db), m_prompter(std::make_unique<WindowThreadPrompter>(*this))
{
}

void JobContext::onWindow(const std::function<void()>& work)
{
    if (QThread::currentThread() == m_runner.thread())
        work();
    else
        QMetaObject::invokeMethod(&m_runner, work, Qt::BlockingQueuedConnection);
}

bool JobContext::cancelled() const
{
    return m_runner.m_cancel.load();
}

const std::atomic<bool>* JobContext::cancelFlag() const
{
    return &m_runner.m_cancel;
}

std::stop_token JobContext::stopToken() const
{
    return m_runner.m_stop.get_token();
}

void JobContext::progress(qint64 done, qint64 total)
{
    m_runner.m_done = done;
    m_runner.m_total = total;
    // One update waits in the window's queue at a time, however fast the job reports.
    if (m_runner.m_progressQueued.exchange(true))
        return;
    QMetaObject::invokeMethod(
        &m_runner,
        [runner = &m_runner] {
            runner->m_progressQueued = false;
            if (runner->m_running)
                emit runner->progressed(runner->m_done.load(), runner->m_total.load());
        },
        Qt::QueuedConnection);
}

JobRunner::JobRunner(QObject* parent) : QObject(parent)
{
    connect(this, &JobRunner::progressed, this, [this](qint64 done, qint64 total) {
        if (m_bar == nullptr)
            return;
        // The bar counts in thousandths, whatever the job counts in.
        m_bar->setRange(0, total > 0 ? 1000 : 0);
        if (total > 0)
            m_bar->setValue(static_cast<int>(std::min(done, total) * 1000 / total));
    });
}

JobRunner::~JobRunner()
{
    if (m_running) {
        cancel();
        waitForFinished();
    }
}

void JobRunner::showStatus(bool running)
{
    if (m_window == nullptr)
        return;
    QStatusBar* line = m_window->statusBar();
    if (m_label == nullptr) {
        m_label = new QLabel(line);
        m_label->setObjectName(QStringLiteral("lblJob"));
        m_bar = new QProgressBar(line);
        m_bar->setObjectName(QStringLiteral("prgJob"));
        m_bar->setMaximumWidth(200);
        m_cancelButton = new QPushButton(QStringLiteral("Cancel"), line);
        m_cancelButton->setObjectName(QStringLiteral("cmdCancelJob"));
        connect(m_cancelButton, &QPushButton::clicked, this, &JobRunner::cancel);
        line->addPermanentWidget(m_label);
        line->addPermanentWidget(m_bar);
        line->addPermanentWidget(m_cancelButton);
    }
    m_label->setText(m_title + QStringLiteral("..."));
    m_bar->setRange(0, 0);
    // The status line is there while a job runs only, so the window's panels keep their room otherwise.
    line->clearMessage();
    line->setVisible(running);
}

QString JobRunner::busyText() const
{
    return m_title + QStringLiteral(" is running: changes wait until it ends.");
}

bool JobRunner::start(const QString& title, Body body, Done done)
{
    if (m_running)
        return false;
    if (m_thread.joinable())
        m_thread.join();
    m_running = true;
    m_title = title;
    m_done = 0;
    m_total = 0;
    m_cancel = false;
    m_stop = std::stop_source();
    m_jobDone = std::move(done);
    showStatus(true);
    emit started(title);
    const QString connectionString = m_connectionString;
    m_thread = std::thread([this, connectionString, body = std::move(body)] {
        QString failure;
        try {
            Connection db;
            db.open(connectionString);
            JobContext context(*this, db);
            body(context);
        } catch (const std::exception& e) {
            failure = errorText(e);
        }
        QMetaObject::invokeMethod(
            this,
            [this, failure] {
                if (!failure.isEmpty())
                    vellora::prompter().inform(failure);
                end();
            },
            Qt::QueuedConnection);
    });
    return true;
}

void JobRunner::cancel()
{
    if (!m_running)
        return;
    m_cancel = true;
    m_stop.request_stop();
}

void JobRunner::end()
{
    if (m_thread.joinable())
        m_thread.join();
    m_running = false;
    showStatus(false);
    m_title.clear();
    if (Done done = std::exchange(m_jobDone, {}))
        done();
    emit finished();
}

void JobRunner::waitForFinished()
{
    // Event by event rather than a nested event loop, which an earlier request to quit would end at once.
    while (m_running)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

} // namespace vellora
