#include "app/ui/mainwindow.h"

#include "app/ui/commandcontrols.h"
#include "app/ui/dataerrordisplay.h"
#include "app/ui/filecommands.h"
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
#include "data/ui/jobrunner.h"
#include "options/databaselocation.h"
#include "options/systemsettings.h"
#include "register/datacontrol.h"
#include "register/draftfactory.h"
#include "register/pendingedit.h"
#include "register/selectiontotal.h"
#include "register/ui/draftgridmodel.h"
#include "register/ui/recordeditor.h"
#include "security/commandrights.h"
#include "security/signin.h"
#include "security/usersession.h"
#include "ui_frmmain.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QLabel>
#include <QScrollBar>
#include <QStatusBar>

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
        showSelectionTotal();
    });
    connect(m_data, &DataControl::rowsChanged, this, &MainWindow::showSelectionTotal);
    m_selectionTotal = new QLabel(this);
    m_selectionTotal->setObjectName(QStringLiteral("lblSelectionTotal"));
    statusBar()->addPermanentWidget(m_selectionTotal);
    new DataErrorDisplay(*m_data, this);
    m_operations = new RecordOperations(*this, *m_data);
    m_jobs = new JobRunner(this);
    m_jobs->showIn(this);
    m_files = std::make_unique<FileCommands>(*this, *m_data, *m_jobs);
    m_printer = std::make_unique<PrintRunner>(
        PrintWindowParts{this, m_data, m_editor, &m_selection->selection(), m_ui->tdbGrid, m_ui->optUnPrint,
                         m_ui->optAllRecs, [this] { return isTableView(); },
                         [this] { m_files->showReportFileOption(); }, [this] { showRecordCounter(); }});
    connect(m_views, &ViewSwitcher::panelsChanged, this, [this] { m_layout->placePanels(); });
    connect(m_ui->VScroll1, &QScrollBar::valueChanged, this, [this] { m_layout->placePanels(); });
    registerCommands();
    CommandControls(*this).routeTo(this, [this](CommandId id) { run(id); });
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

void MainWindow::setSettingsWindow(QWidget* settings)
{
    m_files->setSettingsWindow(settings);
}

void MainWindow::run(CommandId command)
{
    // A greyed entry is not the only guard: a command the account may not give is refused here too.
    const CommandRight& row = commandRight(command);
    if (row.built && row.right && !m_account.has(*row.right)) {
        m_prompter.inform(rightRefusal(m_account, *row.right), programTitle(), Icon::Exclamation);
        return;
    }
    if (row.waitsForJob && m_jobs->isRunning()) {
        statusBar()->showMessage(m_jobs->busyText());
        return;
    }
    // Commands still to come have no handler: they are shown disabled and do nothing.
    if (const CommandHandlers::Handler* handler = m_commands.find(command)) {
        try {
            (*handler)();
        } catch (const RightRefused& e) {
            m_prompter.inform(QString::fromLocal8Bit(e.what()), programTitle(), Icon::Exclamation);
        }
    }
}

bool MainWindow::create()
{
    const StartupValues& s = startup();
    m_data->setConnectionString(s.connectionString);
    m_jobs->setConnectionString(s.connectionString);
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
    // An empty selection has nowhere to move: its arrows and menu entries are greyed until drafts show.
    const bool any = m_data->hasRecords();
    for (const CommandId id :
         {CommandId::MoveFirst, CommandId::MovePrevious, CommandId::MoveNext, CommandId::MoveLast}) {
        const CommandRight& command = commandRight(id);
        if (auto* action = findChild<QAction*>(QString::fromLatin1(command.menuEntry)))
            action->setEnabled(any);
        if (auto* button = findChild<QWidget*>(QString::fromLatin1(command.button)))
            button->setEnabled(any);
    }
}

void MainWindow::showSelectionTotal()
{
    QString text;
    if (m_data->recordset() != nullptr) {
        try {
            text = selection::selectionTotalText(
                selection::selectionTotal(m_data->connection(), m_data->recordSource(), m_data->recordSourceOrigin()));
        } catch (const std::exception&) {
            // The selection itself reports what is wrong with its statement; the line stays empty.
        }
    }
    m_selectionTotal->setText(text);
}

void MainWindow::onMoveComplete(int reason)
{
    // Every change of the current row refreshes the bound fields and the table's cursor.
    m_editor->showRecord();
    if (reason != static_cast<int>(DataControl::Reason::Update))
        m_views->syncGridToRecord();
    if (m_editor->busy())
        return;
    const auto why = static_cast<DataControl::Reason>(reason);
    if (why == DataControl::Reason::AddNew || why == DataControl::Reason::Requery || why == DataControl::Reason::Update)
        showSelectionTotal();
    switch (why) {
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
        if (w != this && w != m_files->settingsWindow() && w->windowType() != Qt::Desktop && w->isVisible())
            w->close();
    }
    if (auto* options = qobject_cast<QDialog*>(m_files->settingsWindow()))
        options->reject();
    close();
    emit programEnded();
}

void MainWindow::signOut()
{
    if (!writePendingEdit(m_data->recordset(), m_prompter))
        return;
    // The window program's switch ends the session on its database and runs start-up again; without one
    // (a window made alone) the window signs out as it closes.
    if (DatabaseSwitch* restart = DatabaseSwitch::current()) {
        restart->restartWithSignIn(startup().connectionString);
        return;
    }
    closeAllWindows();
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
