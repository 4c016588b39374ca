#pragma once

#include "register/selection.h"

#include <QObject>

class QWidget;

namespace Ui {
class frmMain;
}

namespace vellora {

class DataControl;
class RecordEditor;

// The table view's selection frame, the Search / All Records pair and the F3 and F4 keys of the main
// window: it reads the controls and hands them to the Selection service.
class SelectionPanel final : public QObject {
    Q_OBJECT
public:
    SelectionPanel(Ui::frmMain& ui, DataControl& data, RecordEditor& editor, QWidget* window);

    Selection& selection() { return m_selection; }
    // The user-field labels join the field list and the Search button's rows.
    void setUserLabels(const UserLabels& labels);

    // SetDataMode: the option chosen in the frame, in the table view only.
    void setDataMode();
    // The Search button: after a search only All Records is offered, and the other way round.
    void search();
    void allRecords();
    // F3: by the column of the focused field, when it is a text box bound to one.
    void findByFocusedField();
    // F4.
    void showAll();

private:
    SelectionMode checkedMode() const;
    void showSelectByControls(bool visible);
    void showDateControls(bool visible);

    Ui::frmMain& m_ui;
    RecordEditor& m_editor;
    Selection m_selection;
};

} // namespace vellora
