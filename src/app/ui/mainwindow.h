#pragma once

#include "options/userfieldcaptions.h"
#include "security/commandrights.h"

#include <functional>
#include <memory>
#include <QMainWindow>

class QLabel;

namespace Ui {
class frmMain;
}

namespace vellora {

class Prompter;
class UserSession;

class DataControl;
class DraftGridModel;
class FileCommands;
class JobRunner;
class MainWindowLayout;
class PrintRunner;
class RecordEditor;
class RecordOperations;
class Selection;
class SelectionPanel;
class ViewSwitcher;

// frmMain: the program's one main window. It owns the widgets, registers a handler per command id
// beside the rights table's rows (menu entries and buttons reach them by id), and ends the program when
// it closes. The rules live in the services it calls.
class MainWindow final : public QMainWindow, public UserFieldCaptions {
    Q_OBJECT
public:
    // The window works for the signed-in account and asks through the prompter; its data control owns the
    // connection, and the three make the context its services run in.
    MainWindow(UserSession& account, Prompter& prompter, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Creation: opens the drafts and adds the first one to an empty database. Returns whether it did.
    bool create();
    // Load: rights, placement, caption, views. Each failing step is reported and the next one runs.
    void load();

    DataControl* dataControl() const { return m_data; }
    RecordEditor* editor() const { return m_editor; }
    DraftGridModel* gridModel() const { return m_grid; }
    // Which drafts the window shows; subDataRefresh after a routine changed them.
    Selection& selection();

    // The print jobs of the Print menu and the print buttons; tests give it a PDF file for a printer.
    PrintRunner& printRunner() { return *m_printer; }
    // The window's long jobs (import, export, print, reissue) run here, off the window's thread.
    JobRunner& jobs() const { return *m_jobs; }

    // Runs a command as its menu entry or button does. While a long job runs, a command that writes is
    // refused and the status line says what runs.
    void run(CommandId command);
    void showRecordCounter();
    void moveFirst() { run(CommandId::MoveFirst); }
    void movePrevious() { run(CommandId::MovePrevious); }
    void moveNext() { run(CommandId::MoveNext); }
    void moveLast() { run(CommandId::MoveLast); }
    void switchToTableView() { run(CommandId::ViewTable); }
    void switchToRecordView() { run(CommandId::ViewRecord); }
    bool isTableView() const;

    // Where the hidden settings window lives (shown by File > Options, closed with the program).
    void setSettingsWindow(QWidget* settings);
    // The two user-field captions from the settings: a blank caption disables and greys its field.
    void applyUserFieldCaptions(const UserFieldCaption& field1, const UserFieldCaption& field2) override;

    // The available screen height in twips; tests give their own.
    void setScreenHeightTwips(std::function<int()> provider);
    double dpi() const;

    // Ends the program: every window closes, the settings window last but one, this one last.
    void closeAllWindows();
    // File > Sign Out: what was typed is written (or the operator stays), then the account signs out and
    // start-up shows the sign-in again, the program going on.
    void signOut();
    // Closes this window alone, the program going on (start-up runs again after a change of database).
    void closeForRestart();
    // The program is stopped by a signal: the unsaved edit is dropped rather than written, the sign-in is
    // released and the windows close without questions.
    void closeForSignal();

signals:
    // Everything is closed: the program ends.
    void programEnded();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void registerCommands();
    void applyUserRights();
    void exitWithQuestion();
    void onMoveComplete(int reason);
    // The status line's count and total of the drafts shown.
    void showSelectionTotal();

    std::unique_ptr<Ui::frmMain> m_ui;
    UserSession& m_account;
    Prompter& m_prompter;
    DataControl* m_data = nullptr;
    RecordEditor* m_editor = nullptr;
    DraftGridModel* m_grid = nullptr;
    ViewSwitcher* m_views = nullptr;
    RecordOperations* m_operations = nullptr;
    SelectionPanel* m_selection = nullptr;
    std::unique_ptr<MainWindowLayout> m_layout;
    std::unique_ptr<PrintRunner> m_printer;
    JobRunner* m_jobs = nullptr;
    std::unique_ptr<FileCommands> m_files;
    CommandHandlers m_commands;
    QLabel* m_selectionTotal = nullptr;
    bool m_closingAll = false;
    bool m_unloaded = false;
};

} // namespace vellora
