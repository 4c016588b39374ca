#pragma once

#include <QPointer>

class QWidget;

namespace vellora {

class DataControl;
class JobRunner;

// The File menu's windows of the main window: settings, accounts, the activity log, import, undo of the
// last import and export. The long parts run on the window's job runner.
class FileCommands {
public:
    FileCommands(QWidget& window, DataControl& data, JobRunner& jobs) : m_window(window), m_data(data), m_jobs(jobs) {}

    // Where the hidden settings window lives (shown by File > Options, closed with the program).
    void setSettingsWindow(QWidget* settings) { m_settings = settings; }
    QWidget* settingsWindow() const { return m_settings; }

    void showOptions();
    // The options, on the check report file (the print job rejected the report files).
    void showReportFileOption();
    void showUsers();
    void showLogs();
    void showImport();
    void undoLastImport();
    void showExport();
    // File > Electronic Deposit ...: the drafts of the window's selection to the bank, as an image cash letter.
    void showDeposit();

private:
    QWidget& m_window;
    DataControl& m_data;
    JobRunner& m_jobs;
    QPointer<QWidget> m_settings;
};

} // namespace vellora
