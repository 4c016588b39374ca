#include "app/ui/filecommands.h"
#include "app/ui/mainwindow.h"
#include "app/ui/printrunner.h"
#include "app/ui/recordoperations.h"
#include "app/ui/selectionpanel.h"
#include "app/ui/viewswitcher.h"
#include "common/prompter.h"
#include "help/ui/frmabout.h"
#include "help/ui/frmbrowser.h"
#include "register/datacontrol.h"
#include "register/navigation.h"

namespace vellora {

// Each command the window offers, by its id in the rights table.
void MainWindow::registerCommands()
{
    const auto move = [this](Move where, void (DataControl::*go)()) {
        return [this, where, go] {
            if (canMove(m_data->recordset(), where))
                (m_data->*go)();
        };
    };
    const auto print = [this](const QString& report, bool marks) {
        return [this, report, marks] { m_printer->print(report, marks); };
    };
    FileCommands& files = *m_files;
    CommandHandlers& on = m_commands;
    using C = CommandId;
    on.add(C::FileOptions, [&files] { files.showOptions(); });
    on.add(C::FileUsers, [&files] { files.showUsers(); });
    on.add(C::FileLogs, [&files] { files.showLogs(); });
    on.add(C::FileImport, [&files] { files.showImport(); });
    on.add(C::FileUndoImport, [&files] { files.undoLastImport(); });
    on.add(C::FileExport, [&files] { files.showExport(); });
    on.add(C::FileDeposit, [&files] { files.showDeposit(); });
    on.add(C::FileSignOut, [this] { signOut(); });
    on.add(C::FileExit, [this] { closeAllWindows(); });
    on.add(C::ExitAsking, [this] { exitWithQuestion(); });
    on.add(C::MoveFirst, move(Move::First, &DataControl::moveFirst));
    on.add(C::MovePrevious, move(Move::Previous, &DataControl::movePrevious));
    on.add(C::MoveNext, move(Move::Next, &DataControl::moveNext));
    on.add(C::MoveLast, move(Move::Last, &DataControl::moveLast));
    on.add(C::ViewTable, [this] { m_views->showTable(); });
    on.add(C::ViewRecord, [this] { m_views->showRecord(); });
    on.add(C::CheckNew, [this] { m_operations->startNew(); });
    on.add(C::CheckDuplicate, [this] { m_operations->duplicate(); });
    on.add(C::CheckSave, [this] { m_operations->save(); });
    on.add(C::CheckDelete, [this] { m_operations->remove(); });
    on.add(C::CheckReissue, [this] { m_operations->reissue(); });
    on.add(C::Search, [this] { m_selection->search(); });
    on.add(C::AllRecords, [this] { m_selection->allRecords(); });
    on.add(C::PrintCheck, print(QString(), true));
    on.add(C::PrintBlank, print(QStringLiteral("Blank"), false));
    on.add(C::PrintInvoice, print(QStringLiteral("Invoice"), true));
    on.add(C::PrintRegister, print(QStringLiteral("register"), false));
    on.add(C::PrintTestPage, [this] { m_printer->printTestPage(); });
    on.add(C::PrintCalibrate, [this] { m_printer->calibrate(); });
    on.add(C::Help, [] { frmBrowser::showShared(); });
    on.add(C::About, [this] {
        frmAbout about(this);
        about.exec();
    });
}

void MainWindow::exitWithQuestion()
{
    if (m_prompter.askYesNo(QStringLiteral("Exit Vellora now?"), QStringLiteral("Confirm Application Close")))
        closeAllWindows();
}

} // namespace vellora
