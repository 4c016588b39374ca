#pragma once

#include "app/windowplacement.h"
#include "options/userfieldcaptions.h"

#include <functional>
#include <memory>
#include <QMainWindow>
#include <QPointer>

namespace Ui {
class frmMain;
}

namespace vellora {

class DataControl;
class DraftGridModel;
class RecordEditor;

// frmMain: the program's one main window. It holds the draft editor, the table of drafts and the
// selection controls, offers the menus (each gated by the signed-in user's rights) and ends the program
// when it closes.
class MainWindow final : public QMainWindow, public UserFieldCaptions {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Creation: opens the drafts and adds the first one to an empty database. Returns whether it did.
    bool create();
    // Load: rights, placement, caption, views. Each failing step is reported and the next one runs.
    void load();

    DataControl* dataControl() const { return m_data; }
    RecordEditor* editor() const { return m_editor; }
    DraftGridModel* gridModel() const { return m_grid; }

    // Navigation and views.
    void showRecordCounter();
    void moveFirst();
    void movePrevious();
    void moveNext();
    void moveLast();
    void switchToTableView();
    void switchToRecordView();
    bool isTableView() const;

    // Where the hidden settings window lives (shown by File > Options, closed with the program).
    void setSettingsWindow(QWidget* settings) { m_settingsWindow = settings; }
    // The two user-field captions from the settings: a blank caption disables and greys its field.
    void applyUserFieldCaptions(const UserFieldCaption& field1, const UserFieldCaption& field2) override;

    // The available screen height in twips; tests give their own.
    void setScreenHeightTwips(std::function<int()> provider) { m_screenHeightTwips = std::move(provider); }
    double dpi() const;

    // Ends the program: every window closes, the settings window last but one, this one last.
    void closeAllWindows();
    // Closes this window alone, the program going on (start-up runs again after a change of database).
    void closeForRestart();

signals:
    // Everything is closed: the program ends.
    void programEnded();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void wireMenus();
    void applyUserRights();
    void applyPlacement();
    void setUpScrollBar();
    void placePanels();
    void exitWithQuestion();
    // Saves what the operator typed into the current draft; false when it cannot and they want to stay.
    bool writePendingEdit();
    void showOptions();
    void showLogs();
    void reportInitError(const std::exception& e);
    void onMoveComplete(int reason);
    void onDataError(int number, const QString& description);
    void syncGridToRecord();
    void onGridRowChanged(int row);

    std::unique_ptr<Ui::frmMain> m_ui;
    DataControl* m_data = nullptr;
    RecordEditor* m_editor = nullptr;
    DraftGridModel* m_grid = nullptr;
    bool m_syncingGrid = false;
    bool m_handlingError = false;
    QPointer<QWidget> m_settingsWindow;
    std::function<int()> m_screenHeightTwips;
    bool m_closingAll = false;
    bool m_unloaded = false;
};

} // namespace vellora
