#include "app/ui/selectionpanel.h"

#include "app/ui/conditioncancel.h"
#include "register/datacontrol.h"
#include "register/ui/draftgridmodel.h"
#include "register/ui/recordeditor.h"
#include "ui_frmmain.h"

#include <optional>
#include <QApplication>
#include <QKeySequence>
#include <QPlainTextEdit>
#include <QShortcut>

namespace vellora {

SelectionPanel::SelectionPanel(Ui::frmMain& ui, DataControl& data, RecordEditor& editor, QWidget* window)
    : QObject(window), m_ui(ui), m_editor(editor), m_selection(data)
{
    m_ui.cmbOperator->addItems(selection::operators());
    m_ui.cmbOperator->setCurrentText(QStringLiteral("Like"));
    m_ui.cmbSelby->addItems(selection::selectByFields({}));
    showSelectByControls(false);
    showDateControls(false);

    for (QAbstractButton* option :
         {static_cast<QAbstractButton*>(m_ui.optAllRecs), static_cast<QAbstractButton*>(m_ui.optUnPrint),
          static_cast<QAbstractButton*>(m_ui.optName), static_cast<QAbstractButton*>(m_ui.optDate)})
        connect(option, &QAbstractButton::clicked, this, &SelectionPanel::setDataMode);
    // A free condition has no operator.
    connect(m_ui.cmbSelby, &QComboBox::currentTextChanged, this, [this](const QString& field) {
        // Only while the select-by controls show: filling the list is no choice of mode.
        m_ui.cmbOperator->setVisible(!m_ui.cmbSelby->isHidden() && field != QLatin1String("SQL"));
    });
    connect(m_ui.cmdNameRefresh, &QAbstractButton::clicked, this, [this, &data, window] {
        // The operator's own condition may run long: it gets a Cancel while it runs.
        std::optional<ConditionCancel> cancel;
        if (m_ui.cmbSelby->currentText() == QLatin1String("SQL"))
            cancel.emplace(data.connection().session(), window);
        m_selection.refreshSelectBy(m_ui.cmbSelby->currentText(), m_ui.cmbOperator->currentText(),
                                    m_ui.txtSearchName->text());
    });
    connect(m_ui.cmdDateRefresh, &QAbstractButton::clicked, this,
            [this] { m_selection.refreshDateRange(m_ui.txtStartDate->text(), m_ui.txtEndDate->text()); });
    // Enter in a select-by field runs it, as its Refresh button does.
    connect(m_ui.txtSearchName, &QLineEdit::returnPressed, m_ui.cmdNameRefresh, &QAbstractButton::click);
    for (QLineEdit* date : {m_ui.txtStartDate, m_ui.txtEndDate})
        connect(date, &QLineEdit::returnPressed, m_ui.cmdDateRefresh, &QAbstractButton::click);

    // The keys act wherever the focus is in the window, and only without Shift, Ctrl or Alt.
    auto* f3 = new QShortcut(QKeySequence(Qt::Key_F3), window);
    connect(f3, &QShortcut::activated, this, &SelectionPanel::findByFocusedField);
    auto* f4 = new QShortcut(QKeySequence(Qt::Key_F4), window);
    connect(f4, &QShortcut::activated, this, &SelectionPanel::showAll);
}

void SelectionPanel::setUserLabels(const UserLabels& labels)
{
    m_selection.setUserLabels(labels);
    const QString chosen = m_ui.cmbSelby->currentText();
    m_ui.cmbSelby->clear();
    m_ui.cmbSelby->addItems(selection::selectByFields(labels));
    if (const int at = m_ui.cmbSelby->findText(chosen); at >= 0)
        m_ui.cmbSelby->setCurrentIndex(at);
}

SelectionMode SelectionPanel::checkedMode() const
{
    if (m_ui.optAllRecs->isChecked())
        return SelectionMode::AllRecords;
    if (m_ui.optUnPrint->isChecked())
        return SelectionMode::Unprinted;
    if (m_ui.optName->isChecked())
        return SelectionMode::SelectBy;
    if (m_ui.optDate->isChecked())
        return SelectionMode::DateRange;
    return SelectionMode::None;
}

void SelectionPanel::setDataMode()
{
    if (m_ui.tdbGrid->isHidden())
        return;
    const SelectionMode mode = checkedMode();
    if (!m_selection.setDataMode(mode))
        return;
    showSelectByControls(mode == SelectionMode::SelectBy);
    showDateControls(mode == SelectionMode::DateRange);
}

void SelectionPanel::showSelectByControls(bool visible)
{
    for (QWidget* w : {static_cast<QWidget*>(m_ui.txtSearchName), static_cast<QWidget*>(m_ui.cmdNameRefresh),
                       static_cast<QWidget*>(m_ui.Label13), static_cast<QWidget*>(m_ui.cmbSelby)})
        w->setVisible(visible);
    m_ui.cmbOperator->setVisible(visible && m_ui.cmbSelby->currentText() != QLatin1String("SQL"));
}

void SelectionPanel::showDateControls(bool visible)
{
    for (QWidget* w : {static_cast<QWidget*>(m_ui.txtStartDate), static_cast<QWidget*>(m_ui.txtEndDate),
                       static_cast<QWidget*>(m_ui.cmdDateRefresh), static_cast<QWidget*>(m_ui.Label1),
                       static_cast<QWidget*>(m_ui.Label2), static_cast<QWidget*>(m_ui.lblStartDate)})
        w->setVisible(visible);
}

void SelectionPanel::search()
{
    // The table view has no focused field: it searches the column of its current cell.
    bool searched = false;
    if (m_ui.tdbGrid->isHidden()) {
        searched = m_selection.search(m_editor.currentField());
    } else {
        const QModelIndex cell = m_ui.tdbGrid->currentIndex();
        const int column = cell.isValid() ? cell.column() : -1;
        searched = m_selection.searchColumn(
            column >= 0 ? DraftGridModel::columnField(column) : QString(),
            column >= 0 ? m_ui.tdbGrid->model()->headerData(column, Qt::Horizontal).toString() : QString());
    }
    if (!searched)
        return;
    m_ui.cmdBinoc->hide();
    m_ui.cmdAllRecs->show();
}

void SelectionPanel::allRecords()
{
    if (!m_selection.allRecords())
        return;
    m_ui.cmdBinoc->show();
    m_ui.cmdBinoc->setFocus();
    m_ui.cmdAllRecs->hide();
}

void SelectionPanel::findByFocusedField()
{
    QWidget* focus = QApplication::focusWidget();
    const bool textBox = qobject_cast<QLineEdit*>(focus) != nullptr || qobject_cast<QPlainTextEdit*>(focus) != nullptr;
    // Only a field bound to a column has one to search by; the frame's own boxes have none.
    if (textBox)
        m_selection.findByColumn(m_editor.boundColumn(focus));
}

void SelectionPanel::showAll()
{
    m_selection.showAll();
}

} // namespace vellora
