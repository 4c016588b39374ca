#include "security/ui/frmuserlogs.h"

#include "common/prompter.h"
#include "data/dberror.h"
#include "data/recordset.h"
#include "data/ui/recordsetmodel.h"
#include "security/commandrights.h"
#include "ui_frmuserlogs.h"

#include <QHeaderView>

namespace vellora {

namespace {

constexpr int kRowsSized = 40;

} // namespace

frmUserLogs::frmUserLogs(const WorkContext& context, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::frmUserLogs>()), m_model(new RecordSetModel(this)), m_context(context)
{
    m_ui->setupUi(this);
    m_ui->DataGrid1->setModel(m_model);
    load();
}

frmUserLogs::~frmUserLogs()
{
    // The grid lets go of the rows before they go.
    m_model->setRecordSet(nullptr);
}

QString frmUserLogs::query()
{
    return QStringLiteral("select * from UserLogs_Query order by LogDate desc");
}

void frmUserLogs::load()
{
    try {
        requireCommandRight(m_context.account, CommandId::FileLogs);
        // It reads only the rows the grid asks for.
        m_records = std::make_unique<RecordSet>(m_context.db, query(), CursorType::Static, LockType::ReadOnly);
        m_model->setRecordSet(m_records.get());
        // Column widths from the first screen only: sizing by every row would read the whole log.
        m_ui->DataGrid1->horizontalHeader()->setResizeContentsPrecision(kRowsSized);
        m_ui->DataGrid1->resizeColumnsToContents();
    } catch (const DbError& e) {
        m_context.prompter.message(QString::number(e.number()) + QLatin1String(" - ") + e.description(), programTitle(),
                                   Icon::Critical, Buttons::Ok);
    } catch (const RightRefused& e) {
        m_context.prompter.message(QString::fromLocal8Bit(e.what()), programTitle(), Icon::Exclamation, Buttons::Ok);
    }
}

} // namespace vellora
