#pragma once

#include <QObject>

namespace Ui {
class frmMain;
}

namespace vellora {

class DataControl;
class DraftGridModel;
class RecordEditor;

// The record view and the table view of the main window: which one shows, and the table's cursor
// following the current draft (and the draft following the table's cursor).
class ViewSwitcher final : public QObject {
    Q_OBJECT
public:
    ViewSwitcher(Ui::frmMain& ui, DataControl& data, RecordEditor& editor, DraftGridModel& grid,
                 QObject* parent = nullptr);

    bool isTableView() const;
    // Stores what was typed first, as a move does; stays in the record view when the operator says so.
    void showTable();
    void showRecord();
    // Puts the table's cursor on the current draft.
    void syncGridToRecord();

signals:
    // The panels changed size: the window places them again.
    void panelsChanged();

private:
    void onGridRowChanged(int row);

    Ui::frmMain& m_ui;
    DataControl& m_data;
    RecordEditor& m_editor;
    DraftGridModel& m_grid;
    bool m_syncing = false;
};

} // namespace vellora
