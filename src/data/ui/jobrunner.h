#pragma once

#include "common/prompter.h"

#include <atomic>
#include <functional>
#include <memory>
#include <QObject>
#include <QString>
#include <stop_token>
#include <thread>

class QLabel;
class QProgressBar;
class QPushButton;
class QMainWindow;

namespace vellora {

class Connection;
class JobRunner;

// What a job sees on its own thread: a connection of its own on the window's file, a prompter that asks
// on the window's thread, the Cancel and a way to report progress. Nothing in it may be kept after the
// job's body returns.
class JobContext {
public:
    Connection& db() { return m_db; }
    // Each question waits for the operator's answer in the window's thread.
    Prompter& prompter() { return *m_prompter; }
    // Runs `work` in the window's thread and waits for it (a window's own question, a widget's answer).
    void onWindow(const std::function<void()>& work);

    bool cancelled() const;
    // For services that take a flag or a token to stop at.
    const std::atomic<bool>* cancelFlag() const;
    std::stop_token stopToken() const;
    // Any thread; the window shows it once its thread is free. A total of 0 means "of an unknown number".
    void progress(qint64 done, qint64 total);

private:
    friend class JobRunner;
    JobContext(JobRunner& runner, Connection& db);

    JobRunner& m_runner;
    Connection& m_db;
    std::unique_ptr<Prompter> m_prompter;
};

// Runs one long job at a time on a worker thread, so the window's thread keeps painting and answering
// while a transaction is open elsewhere. The job works on its own connection (a second open of the
// window's file joins its live session); when Cancel stops it, what it began is rolled back by its own
// transaction. The window asks `isRunning()` before a command that writes and says why it waits.
class JobRunner final : public QObject {
    Q_OBJECT
public:
    // The body runs on the worker thread; `done` runs on the window's thread after it, whatever the end.
    using Body = std::function<void(JobContext&)>;
    using Done = std::function<void()>;

    explicit JobRunner(QObject* parent = nullptr);
    // A job still running is cancelled and waited for.
    ~JobRunner() override;

    // The window's file, which each job opens a connection of its own to.
    void setConnectionString(const QString& connectionString) { m_connectionString = connectionString; }
    // The window whose status line shows the job, its progress and Cancel while one runs (and only then).
    void showIn(QMainWindow* window) { m_window = window; }

    // Starts `body` under the name the status line shows ("Import"). Returns false, starting nothing,
    // while another job runs.
    bool start(const QString& title, Body body, Done done = {});
    bool isRunning() const { return m_running; }
    QString runningTitle() const { return m_title; }
    // "Import is running: changes wait until it ends."
    QString busyText() const;
    // Stops the job at its next check; its transaction rolls back.
    void cancel();
    // Keeps the window's events going until the job has ended (and its `done` has run).
    void waitForFinished();

signals:
    void started(const QString& title);
    void progressed(qint64 done, qint64 total);
    // After `done`.
    void finished();

private:
    friend class JobContext;
    void end();

    QString m_connectionString;
    QString m_title;
    bool m_running = false;
    std::thread m_thread;
    Done m_jobDone;
    std::atomic<bool> m_cancel{false};
    std::stop_source m_stop;
    // The latest progress, handed to the window's thread one update at a time.
    std::atomic<qint64> m_done{0};
    std::atomic<qint64> m_total{0};
    std::atomic<bool> m_progressQueued{false};
    void showStatus(bool running);

    QMainWindow* m_window = nullptr;
    QLabel* m_label = nullptr;
    QProgressBar* m_bar = nullptr;
    QPushButton* m_cancelButton = nullptr;
};

} // namespace vellora
