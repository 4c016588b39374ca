#include "app/ui/filecommands.h"

#include "app/printoptions.h"
#include "common/prompter.h"
#include "data/ui/jobrunner.h"
#include "deposit/ui/depositdialog.h"
#include "options/systemsettings.h"
#include "options/ui/optionsdialog.h"
#include "register/datacontrol.h"
#include "register/pendingedit.h"
#include "security/commandrights.h"
#include "security/ui/frmuserlogs.h"
#include "security/ui/frmusers.h"
#include "security/usersession.h"
#include "transfer/importundo.h"
#include "transfer/ui/exportdialog.h"
#include "transfer/ui/importmapdialog.h"

namespace vellora {

void FileCommands::showOptions()
{
    // Also reached from the print job's rejected report files: only for an account that may change them.
    if (!isCommandAvailable(m_data.account(), CommandId::FileOptions))
        return;
    auto* options = qobject_cast<OptionsDialog*>(m_settings.data());
    if (options == nullptr)
        return;
    options->loadSettings();
    options->show();
    options->raise();
    options->activateWindow();
}

void FileCommands::showReportFileOption()
{
    showOptions();
    if (m_settings != nullptr)
        if (auto* field = m_settings->findChild<QWidget*>(QStringLiteral("txtCheckReportFile")))
            field->setFocus();
}

void FileCommands::showUsers()
{
    frmUsers users(m_data.context(), &m_window);
    users.exec();
}

void FileCommands::showLogs()
{
    frmUserLogs logs(m_data.context(), &m_window);
    logs.exec();
}

void FileCommands::showImport()
{
    // What was typed into the current draft is stored before the import adds rows around it.
    if (!writePendingEdit(m_data.recordset(), m_data.asker()))
        return;
    ImportMapDialog import(m_data.context(), liveSettings().defaultPayee, &m_window, &m_jobs);
    import.exec();
}

void FileCommands::undoLastImport()
{
    // What was typed into the current draft is stored first; the views follow the drafts removed.
    if (!writePendingEdit(m_data.recordset(), m_data.asker()))
        return;
    ImportUndo(m_data.context()).undoLast();
}

void FileCommands::showExport()
{
    // The export reads the drafts from the file: what was typed into the current one goes there first.
    if (!writePendingEdit(m_data.recordset(), m_data.asker()))
        return;
    ExportDialog dialog(m_data.context(), &m_window, &m_jobs);
    QList<qint64> ids;
    if (const RecordSet* rows = m_data.recordset()) {
        const int column = rows->fieldIndex(QStringLiteral("CheckID"));
        for (int row = 0; column >= 0 && row < rows->recordCount(); ++row)
            ids << rows->valueAt(row, column).toLongLong();
    }
    dialog.setSelection(ids);
    dialog.exec();
}

void FileCommands::showDeposit()
{
    // The drafts go from the file: what was typed into the current one goes there first.
    if (!writePendingEdit(m_data.recordset(), m_data.asker()))
        return;
    QList<qint64> ids;
    if (const RecordSet* rows = m_data.recordset()) {
        const int column = rows->fieldIndex(QStringLiteral("CheckID"));
        for (int row = 0; column >= 0 && row < rows->recordCount(); ++row)
            ids << rows->valueAt(row, column).toLongLong();
    }
    DepositDialog dialog(m_data.context(), printSettingsFrom(liveSettings()), ids, &m_window, &m_jobs);
    dialog.exec();
}

} // namespace vellora
