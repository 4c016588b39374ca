#include "security/ui/frmuserlogs.h"

#include "common/prompter.h"
#include "data/dberror.h"
#include "data/recordset.h"
#include "data/sharedconnection.h"
#include "data/ui/recordsetmodel.h"
#include "security/commandrights.h"
#include "ui_frmuserlogs.h"

#include <QEvent>
#include <QHeaderView>

namespace vellora {

namespace {

constexpr int kRowsSized = 40;

} // namespace

frmUserLogs::frmUserLogs(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::frmUserLogs>()), m_model(new RecordSetModel(this))
{
    m_ui->setupUi(this);
    m_ui->DataGrid1->setModel(m_model);
    load();
}

frmUserLogs::~frmUserLogs()
{
    // The grid lets go of the rows before they go.
    m_model->setRecordSet(nullptr);
    releaseConnection();
}

QString frmUserLogs::query()
{
    return QStringLiteral("select * from UserLogs_Query order by LogDate desc");
}

void frmUserLogs::load()
{
    try {
        requireRight(CommandId::FileLogs);
        m_openedConnection = !SharedConnection::connection().isOpen();
        OpenDatabase();
        // The record set keeps its own hold on the database file, so the rows stay readable after the
        // shared connection closes; it reads only the rows the grid asks for.
        m_records = std::make_unique<RecordSet>(SharedConnection::connection(), query(), CursorType::Static,
                                                LockType::ReadOnly);
        m_model->setRecordSet(m_records.get());
        // Column widths from the first screen only: sizing by every row would read the whole log.
        m_ui->DataGrid1->horizontalHeader()->setResizeContentsPrecision(kRowsSized);
        m_ui->DataGrid1->resizeColumnsToContents();
    } catch (const DbError& e) {
        prompter().message(QString::number(e.number()) + QLatin1String(" - ") + e.description(), programTitle(),
                           Icon::Critical, Buttons::Ok);
    } catch (const RightRefused& e) {
        prompter().message(QString::fromLocal8Bit(e.what()), programTitle(), Icon::Exclamation, Buttons::Ok);
    }
}

void frmUserLogs::releaseConnection()
{
    if (m_openedConnection) {
        m_openedConnection = false;
        CloseDatabase();
    }
}

void frmUserLogs::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        releaseConnection();
    QDialog::changeEvent(event);
}

void frmUserLogs::done(int result)
{
    releaseConnection();
    QDialog::done(result);
}

} // namespace vellora
