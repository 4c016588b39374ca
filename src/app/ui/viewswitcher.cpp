#include "app/ui/viewswitcher.h"

#include "register/datacontrol.h"
#include "register/pendingedit.h"
#include "register/ui/draftgridmodel.h"
#include "register/ui/recordeditor.h"
#include "ui_frmmain.h"

#include <QHeaderView>

namespace vellora {

ViewSwitcher::ViewSwitcher(Ui::frmMain& ui, DataControl& data, RecordEditor& editor, DraftGridModel& grid,
                           QObject* parent)
    : QObject(parent), m_ui(ui), m_data(data), m_editor(editor), m_grid(grid)
{
    QTableView* table = m_ui.tdbGrid;
    table->setModel(&m_grid);
    table->setItemDelegate(new DraftGridDelegate(table));
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
    table->horizontalHeader()->setStretchLastSection(false);
    // Widths in characters of the table's font, so that the payee, the check number and the amount show
    // beside the customer in the window's first width, at any scale.
    const int character = table->fontMetrics().averageCharWidth();
    const int characters[DraftGridModel::kColumns] = {20, 15, 11, 4, 18, 8, 12, 11, 5};
    for (int c = 0; c < DraftGridModel::kColumns; ++c)
        table->setColumnWidth(c, characters[c] * character + 8);
    connect(table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { onGridRowChanged(current.row()); });
    // Rows added or removed reset nothing the operator sees but the cursor, which goes back to the draft.
    connect(&m_grid, &QAbstractItemModel::rowsInserted, this, &ViewSwitcher::syncGridToRecord);
    connect(&m_grid, &QAbstractItemModel::rowsRemoved, this, &ViewSwitcher::syncGridToRecord);
    m_ui.cmdRecView->hide();
}

bool ViewSwitcher::isTableView() const
{
    return !m_ui.tdbGrid->isHidden();
}

void ViewSwitcher::showTable()
{
    if (!writePendingEdit(m_data.recordset(), m_data.asker()))
        return;
    m_data.notify(DataControl::Reason::Update);
    m_editor.setFormReady(true);
    m_ui.frmRecord->hide();
    m_ui.tdbGrid->show();
    m_ui.cmdRecView->show();
    m_ui.frmGrid->show();
    m_ui.cmdRecView->setFocus();
    m_ui.cmdGrid->hide();
    syncGridToRecord();
    emit panelsChanged();
}

void ViewSwitcher::showRecord()
{
    m_editor.setFormReady(true);
    m_ui.frmRecord->show();
    m_ui.tdbGrid->hide();
    m_ui.frmGrid->hide();
    m_ui.cmdGrid->show();
    m_ui.cmdGrid->setFocus();
    m_ui.cmdRecView->hide();
    emit panelsChanged();
}

void ViewSwitcher::syncGridToRecord()
{
    const RecordSet* rs = m_data.recordset();
    if (rs == nullptr || m_syncing)
        return;
    const int p = rs->absolutePosition();
    if (p < 1)
        return;
    m_syncing = true;
    const QModelIndex index = m_grid.index(p - 1, std::max(0, m_ui.tdbGrid->currentIndex().column()));
    m_ui.tdbGrid->setCurrentIndex(index);
    if (!m_ui.tdbGrid->isHidden())
        m_ui.tdbGrid->scrollTo(index);
    m_syncing = false;
}

void ViewSwitcher::onGridRowChanged(int row)
{
    if (m_syncing || row < 0)
        return;
    const RecordSet* rs = m_data.recordset();
    if (rs == nullptr || rs->absolutePosition() == row + 1)
        return;
    m_syncing = true;
    m_data.moveToPosition(row + 1, DataControl::Reason::Move);
    m_syncing = false;
}

} // namespace vellora
