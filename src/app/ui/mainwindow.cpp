#include "app/ui/mainwindow.h"

#include "app/ui/commandcontrols.h"
#include "app/ui/dataerrordisplay.h"
#include "app/ui/mainwindowlayout.h"
#include "app/ui/printrunner.h"
#include "app/ui/recordcounter.h"
#include "app/ui/recordoperations.h"
#include "app/ui/selectionpanel.h"
#include "app/ui/viewswitcher.h"
#include "common/errortext.h"
#include "common/prompter.h"
#include "common/startupvalues.h"
#include "data/dberror.h"
#include "data/recordset.h"
#include "help/ui/frmabout.h"
#include "help/ui/frmbrowser.h"
#include "options/systemsettings.h"
#include "options/ui/optionsdialog.h"
#include "register/datacontrol.h"
#include "register/draftfactory.h"
#include "register/navigation.h"
#include "register/pendingedit.h"
#include "register/ui/draftgridmodel.h"
#include "register/ui/recordeditor.h"
#include "security/signin.h"
#include "security/ui/frmuserlogs.h"
#include "security/ui/frmusers.h"
#include "security/usersession.h"
#include "transfer/importundo.h"
#include "transfer/ui/exportdialog.h"
#include "transfer/ui/importmapdialog.h"
#include "ui_frmmain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QScrollBar>

namespace vellora {

MainWindow::MainWindow(UserSession& account, Prompter& prompter, QWidget* parent)
    : QMainWindow(parent), m_ui(std::make_unique<Ui::frmMain>()), m_account(account), m_prompter(prompter)
{
    m_ui->setupUi(this);
    m_layout = std::make_unique<MainWindowLayout>(*this, *m_ui);
    m_data = new DataControl(m_account, m_prompter, this);
    m_data->setObjectName(QStringLiteral("TData1Source"));
    m_editor = new RecordEditor(m_data, m_ui->frmRecord);
    m_ui->recordLayout->addWidget(m_editor);
    m_grid = new DraftGridModel(m_data, this);
    m_views = new ViewSwitcher(*m_ui, *m_data, *m_editor, *m_grid, this);
    m_ui->cmdAllRecs->hide();
    m_selection = new SelectionPanel(*m_ui, *m_data, *m_editor, this);

    connect(m_data, &DataControl::captionChanged, m_ui->TData1Caption, &QLabel::setText);
    connect(m_data, &DataControl::moveComplete, this,
            [this](DataControl::Reason r) { onMoveComplete(static_cast<int>(r)); });
    connect(m_data, &DataControl::recordsetReplaced, this, [this] {
        m_editor->showRecord();
        m_views->syncGridToRecord();
    });
    new DataErrorDisplay(*m_data, this);
    m_operations = new RecordOperations(*this, *m_data);
    m_printer = std::make_unique<PrintRunner>(PrintWindowParts{
        this, m_data, m_editor, &m_selection->selection(), m_ui->tdbGrid, m_ui->optUnPrint, m_ui->optAllRecs,
        [this] { return isTableView(); },
        [this] {
            // Rejected report files: the options, on the check report file.
            showOptions();
            if (m_settingsWindow != nullptr)
                if (auto* field = m_settingsWindow->findChild<QWidget*>(QStringLiteral("txtCheckReportFile")))
                    field->setFocus();
        },
        [this] { showRecordCounter(); }});
    connect(m_views, &ViewSwitcher::panelsChanged, this, [this] { m_layout->placePanels(); });
    connect(m_ui->VScroll1, &QScrollBar::valueChanged, this, [this] { m_layout->placePanels(); });
    wireCommands();
    UserFieldCaptions::setCurrent(this);
}

MainWindow::~MainWindow()
{
    if (UserFieldCaptions::current() == this)
        UserFieldCaptions::setCurrent(nullptr);
}

void MainWindow::setScreenHeightTwips(std::function<int()> provider)
{
    m_layout->setScreenHeightTwips(std::move(provider));
}

double MainWindow::dpi() const
{
    return m_layout->dpi();
}

void MainWindow::wireCommands()
{
    CommandControls(*this).routeTo(this, [this](CommandId id) { run(id); });
}

void MainWindow::run(CommandId command)
{
    // A greyed entry is not the only guard: a command the account may not give is refused here too.
    if (const auto& row = commandRight(command); row.built && row.right && !m_account.has(*row.right)) {
        m_prompter.inform(rightRefusal(m_account, *row.right), programTitle(), Icon::Exclamation);
        return;
    }
    try {
        dispatch(command);
    } catch (const RightRefused& e) {
        m_prompter.inform(QString::fromLocal8Bit(e.what()), programTitle(), Icon::Exclamation);
    }
}

void MainWindow::dispatch(CommandId command)
{
    const auto move = [this](Move where, void (DataControl::*go)()) {
        if (canMove(m_data->recordset(), where))
            (m_data->*go)();
    };
    switch (command) {
    case CommandId::FileOptions:
        return showOptions();
    case CommandId::FileUsers:
        return showUsers();
    case CommandId::FileLogs:
        return showLogs();
    case CommandId::FileImport:
        return showImport();
    case CommandId::FileUndoImport:
        return undoLastImport();
    case CommandId::FileExport:
        return showExport();
    case CommandId::FileExit:
        return closeAllWindows();
    case CommandId::ExitAsking:
        return exitWithQuestion();
    case CommandId::MoveFirst:
        return move(Move::First, &DataControl::moveFirst);
    case CommandId::MovePrevious:
        return move(Move::Previous, &DataControl::movePrevious);
    case CommandId::MoveNext:
        return move(Move::Next, &DataControl::moveNext);
    case CommandId::MoveLast:
        return move(Move::Last, &DataControl::moveLast);
    case CommandId::ViewTable:
        return m_views->showTable();
    case CommandId::ViewRecord:
        return m_views->showRecord();
    case CommandId::CheckNew:
        return m_operations->startNew();
    case CommandId::CheckDuplicate:
        return m_operations->duplicate();
    case CommandId::CheckSave:
        return m_operations->save();
    case CommandId::CheckDelete:
        return m_operations->remove();
    case CommandId::CheckReissue:
        return m_operations->reissue();
    case CommandId::Search:
        return m_selection->search();
    case CommandId::AllRecords:
        return m_selection->allRecords();
    case CommandId::PrintCheck:
        m_printer->print(QString(), true);
        return;
    case CommandId::PrintBlank:
        m_printer->print(QStringLiteral("Blank"), false);
        return;
    case CommandId::PrintInvoice:
        m_printer->print(QStringLiteral("Invoice"), true);
        return;
    case CommandId::PrintRegister:
        m_printer->print(QStringLiteral("register"), false);
        return;
    case CommandId::PrintTestPage:
        m_printer->printTestPage();
        return;
    case CommandId::PrintCalibrate:
        return m_printer->calibrate();
    case CommandId::Help:
        frmBrowser::showShared();
        return;
    case CommandId::About: {
        frmAbout about(this);
        about.exec();
        return;
    }
    default:
        // Commands still to come are shown disabled and do nothing.
        return;
    }
}

bool MainWindow::create()
{
    const StartupValues& s = startup();
    m_data->setConnectionString(s.connectionString);
    m_data->setRecordSource(QStringLiteral("select * from checks;"));
    try {
        m_data->open();
        const SystemSettings& settings = liveSettings();
        const AccountDefaults defaults{settings.useAccountDefaults, settings.defaultPayee, settings.defaultAcctNum,
                                       settings.defaultRoutingNum};
        if (DraftFactory::addFirstIfEmpty(*m_data->recordset(), m_data->context(), defaults)) {
            startup().firstRecordCreated = true;
            m_data->notify(DataControl::Reason::AddNew);
            return true;
        }
    } catch (const std::exception& e) {
        m_prompter.inform(DraftFactory::firstDraftFailureMessage(errorNumber(e), errorDescription(e)));
    }
    return false;
}

void MainWindow::load()
{
    const auto step = [this](const std::function<void()>& f) {
        try {
            f();
        } catch (const std::exception& e) {
            m_prompter.inform(QStringLiteral("Init Error: ") + errorText(e));
        }
    };
    step([this] { applyUserRights(); });
    step([this] { m_layout->applyPlacement(); });
    step([this] { m_layout->placePanels(); });
    step([this] { setWindowTitle(QStringLiteral("Vellora ") + QLatin1Char(' ') + startup().versionText); });
    step([this] {
        const SystemSettings& settings = liveSettings();
        applyUserFieldCaptions(UserFieldCaption::fromLabel(settings.user1Label),
                               UserFieldCaption::fromLabel(settings.user2Label));
    });
    step([this] { m_layout->setUpScrollBar(); });
    step([this] { switchToRecordView(); });
    step([this] { showRecordCounter(); });
}

void MainWindow::applyUserRights()
{
    const UserSession& session = m_account;
    CommandControls(*this).enableFor(session);
    m_editor->applyUserRights(session);
    m_grid->applyUserRights(session);
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    m_layout->placePanels();
}

void MainWindow::applyUserFieldCaptions(const UserFieldCaption& field1, const UserFieldCaption& field2)
{
    m_editor->applyUserFieldCaptions(field1.caption, field1.enabled, field2.caption, field2.enabled);
    const SystemSettings& settings = liveSettings();
    m_editor->setUserLabels(settings.user1Label, settings.user2Label);
    m_selection->setUserLabels({settings.user1Label, settings.user2Label});
}

Selection& MainWindow::selection()
{
    return m_selection->selection();
}

bool MainWindow::isTableView() const
{
    return m_views->isTableView();
}

void MainWindow::showRecordCounter()
{
    RecordCounter(*m_data, *m_editor).show();
}

void MainWindow::onMoveComplete(int reason)
{
    // Every change of the current row refreshes the bound fields and the table's cursor.
    m_editor->showRecord();
    if (reason != static_cast<int>(DataControl::Reason::Update))
        m_views->syncGridToRecord();
    if (m_editor->busy())
        return;
    switch (static_cast<DataControl::Reason>(reason)) {
    case DataControl::Reason::AddNew:
    case DataControl::Reason::Requery:
    case DataControl::Reason::Move:
    case DataControl::Reason::MoveFirst:
    case DataControl::Reason::MoveNext:
    case DataControl::Reason::MovePrevious:
    case DataControl::Reason::MoveLast:
        showRecordCounter();
        break;
    default:
        break;
    }
}

void MainWindow::exitWithQuestion()
{
    if (m_prompter.askYesNo(QStringLiteral("Exit Vellora now?"), QStringLiteral("Confirm Application Close")))
        closeAllWindows();
}

void MainWindow::showOptions()
{
    // Also reached from the print job's rejected report files: only for an account that may change them.
    if (!isCommandAvailable(m_account, CommandId::FileOptions))
        return;
    auto* options = qobject_cast<OptionsDialog*>(m_settingsWindow.data());
    if (options == nullptr)
        return;
    options->loadSettings();
    options->show();
    options->raise();
    options->activateWindow();
}

void MainWindow::showUsers()
{
    frmUsers users(m_data->context(), this);
    users.exec();
}

void MainWindow::showLogs()
{
    frmUserLogs logs(m_data->context(), this);
    logs.exec();
}

void MainWindow::showImport()
{
    // What was typed into the current draft is stored before the import adds rows around it.
    if (!writePendingEdit(m_data->recordset(), m_prompter))
        return;
    ImportMapDialog import(m_data->context(), liveSettings().defaultPayee, this);
    import.exec();
}

void MainWindow::undoLastImport()
{
    // What was typed into the current draft is stored first; the views follow the drafts removed.
    if (!writePendingEdit(m_data->recordset(), m_prompter))
        return;
    ImportUndo(m_data->context()).undoLast();
}

void MainWindow::showExport()
{
    // The export reads the drafts from the file: what was typed into the current one goes there first.
    if (!writePendingEdit(m_data->recordset(), m_prompter))
        return;
    ExportDialog dialog(m_data->context(), this);
    dialog.exec();
}

void MainWindow::closeAllWindows()
{
    if (m_closingAll || !writePendingEdit(m_data->recordset(), m_prompter))
        return;
    m_closingAll = true;
    // Last opened first: dialogs, then the settings window (its closing remembers the path and saves),
    // then this window, whose unload releases the sign-in.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        QWidget* w = *it;
        if (w != this && w != m_settingsWindow && w->windowType() != Qt::Desktop && w->isVisible())
            w->close();
    }
    if (auto* options = qobject_cast<QDialog*>(m_settingsWindow.data()))
        options->reject();
    close();
    emit programEnded();
}

void MainWindow::closeForRestart()
{
    m_closingAll = true;
    close();
}

void MainWindow::closeForSignal()
{
    if (RecordSet* rs = m_data->recordset(); rs != nullptr && rs->editMode() != RecordSet::EditMode::None)
        rs->cancelUpdate();
    if (!m_unloaded) {
        try {
            SignIn::logout(m_data->context().db, m_account);
        } catch (const std::exception&) {
            // The lock stays; "Clear Sessions" releases it at the next sign-in.
        }
    }
    m_unloaded = true;
    m_closingAll = true;
    close();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!m_closingAll && !writePendingEdit(m_data->recordset(), m_prompter)) {
        event->ignore();
        return;
    }
    // A minimized window keeps its user signed in and its old placement.
    if (!m_unloaded && !isMinimized()) {
        try {
            SignIn::logout(m_data->context().db, m_account);
        } catch (const std::exception&) {
            // The lock stays; "Clear Sessions" releases it at the next sign-in.
        }
        m_layout->storePlacement();
    }
    m_unloaded = true;
    event->accept();
    if (!m_closingAll)
        closeAllWindows();
}

} // namespace vellora
