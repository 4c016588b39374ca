#include "app/ui/mainwindow.h"

#include "app/firstdraft.h"
#include "common/prompter.h"
#include "common/startupvalues.h"
#include "data/dberror.h"
#include "options/systemsettings.h"
#include "options/ui/optionsdialog.h"
#include "register/datacontrol.h"
#include "register/ui/draftgridmodel.h"
#include "register/ui/recordeditor.h"
#include "security/signin.h"
#include "security/ui/frmuserlogs.h"
#include "security/usersession.h"
#include "ui_frmmain.h"

#include <cmath>
#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

namespace vellora {

namespace {

// The menu entries and buttons each right enables. Entries whose window comes later stay disabled.
struct Gate {
    const char* control;
    Permission right;
};

const Gate kMenuGates[] = {
    {"mnuImport", Permission::FileImport},
    {"mnuExport", Permission::FileExport},
    {"mnuOptions", Permission::FileOptions},
    {"mnuUsers", Permission::FileUsers},
    {"mnuLogs", Permission::FileLogs},
    {"mnuBlankCheck", Permission::PrintBlank},
    {"mnuCheck", Permission::PrintCheck},
    {"mnuInvoice", Permission::PrintInvoice},
    {"mnuRegister", Permission::PrintRegister},
    {"mnuCheckNew", Permission::CheckNew},
    {"mnuCheckDuplicate", Permission::CheckDuplicate},
    {"mnuReIssue", Permission::CheckReissue},
    {"mnuCheckSave", Permission::CheckSave},
    {"mnuCheckDelete", Permission::CheckDelete},
};

const Gate kButtonGates[] = {
    {"cmdNewRec", Permission::CheckNew},  {"cmdDuplicate", Permission::CheckDuplicate},
    {"Command3", Permission::CheckSave},  {"cmdDelete", Permission::CheckDelete},
    {"cmdPrint", Permission::PrintCheck}, {"cmdInvoice", Permission::PrintInvoice},
};

// What this build already does; everything else is shown disabled rather than doing nothing.
bool isWired(const QString& name)
{
    static const QStringList wired{
        QStringLiteral("mnuOptions"),     QStringLiteral("mnuLogs"),          QStringLiteral("mnuFileExit"),
        QStringLiteral("mnuCheckNext"),   QStringLiteral("mnuCheckPrevious"), QStringLiteral("mnuCheckFirst"),
        QStringLiteral("mnuCheckLast"),   QStringLiteral("mnuTable"),         QStringLiteral("mnuSingle"),
        QStringLiteral("cmdGrid"),        QStringLiteral("cmdRecView"),       QStringLiteral("TData1First"),
        QStringLiteral("TData1Previous"), QStringLiteral("TData1Next"),       QStringLiteral("TData1Last")};
    return wired.contains(name);
}

} // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), m_ui(std::make_unique<Ui::frmMain>())
{
    m_ui->setupUi(this);
    m_data = new DataControl(this);
    m_data->setObjectName(QStringLiteral("TData1Source"));
    connect(m_data, &DataControl::captionChanged, m_ui->TData1Caption, &QLabel::setText);
    connect(m_data, &DataControl::moveComplete, this,
            [this](DataControl::Reason r) { onMoveComplete(static_cast<int>(r)); });
    connect(m_data, &DataControl::recordsetReplaced, this, [this] {
        m_editor->showRecord();
        syncGridToRecord();
    });
    connect(m_data, &DataControl::dataError, this, &MainWindow::onDataError);

    m_editor = new RecordEditor(m_data, m_ui->frmRecord);
    m_ui->recordLayout->addWidget(m_editor);
    m_grid = new DraftGridModel(m_data, this);
    m_ui->tdbGrid->setModel(m_grid);
    m_ui->tdbGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_ui->tdbGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_ui->tdbGrid->verticalHeader()->setDefaultSectionSize(m_ui->tdbGrid->fontMetrics().height() + 6);
    m_ui->tdbGrid->horizontalHeader()->setStretchLastSection(false);
    m_ui->tdbGrid->setColumnWidth(0, 220);
    m_ui->tdbGrid->setColumnWidth(1, 160);
    connect(m_ui->tdbGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { onGridRowChanged(current.row()); });
    m_ui->cmdAllRecs->hide();
    m_ui->cmdRecView->hide();
    m_screenHeightTwips = [this] {
        const QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
        return WindowPlacement::toTwips(screen->availableGeometry().height(), dpi());
    };
    wireMenus();
    connect(m_ui->VScroll1, &QScrollBar::valueChanged, this, [this] { placePanels(); });
    UserFieldCaptions::setCurrent(this);
}

MainWindow::~MainWindow()
{
    if (UserFieldCaptions::current() == this)
        UserFieldCaptions::setCurrent(nullptr);
}

double MainWindow::dpi() const
{
    const QScreen* s = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    return s != nullptr ? s->logicalDotsPerInch() : 96.0;
}

void MainWindow::wireMenus()
{
    connect(m_ui->mnuFileExit, &QAction::triggered, this, &MainWindow::closeAllWindows);
    connect(m_ui->Command2, &QPushButton::clicked, this, &MainWindow::exitWithQuestion);
    connect(m_ui->mnuOptions, &QAction::triggered, this, &MainWindow::showOptions);
    connect(m_ui->mnuLogs, &QAction::triggered, this, &MainWindow::showLogs);
    connect(m_ui->mnuCheckFirst, &QAction::triggered, this, &MainWindow::moveFirst);
    connect(m_ui->mnuCheckPrevious, &QAction::triggered, this, &MainWindow::movePrevious);
    connect(m_ui->mnuCheckNext, &QAction::triggered, this, &MainWindow::moveNext);
    connect(m_ui->mnuCheckLast, &QAction::triggered, this, &MainWindow::moveLast);
    connect(m_ui->mnuTable, &QAction::triggered, this, &MainWindow::switchToTableView);
    connect(m_ui->mnuSingle, &QAction::triggered, this, &MainWindow::switchToRecordView);
    connect(m_ui->cmdGrid, &QPushButton::clicked, this, &MainWindow::switchToTableView);
    connect(m_ui->cmdRecView, &QPushButton::clicked, this, &MainWindow::switchToRecordView);
    // The data control's own arrows move the record set directly.
    connect(m_ui->TData1First, &QToolButton::clicked, m_data, &DataControl::moveFirst);
    connect(m_ui->TData1Previous, &QToolButton::clicked, this, [this] {
        if (m_data->recordset() != nullptr && !m_data->recordset()->bof())
            m_data->movePrevious();
    });
    connect(m_ui->TData1Next, &QToolButton::clicked, this, [this] {
        if (m_data->recordset() != nullptr && !m_data->recordset()->eof())
            m_data->moveNext();
    });
    connect(m_ui->TData1Last, &QToolButton::clicked, m_data, &DataControl::moveLast);
}

bool MainWindow::create()
{
    const StartupValues& s = startup();
    m_data->setConnectionString(s.connectionString);
    m_data->setRecordSource(QStringLiteral("select * from checks;"));
    try {
        m_data->open();
        const SystemSettings& settings = liveSettings();
        AccountDefaults defaults{settings.useAccountDefaults, settings.defaultPayee, settings.defaultAcctNum,
                                 settings.defaultRoutingNum};
        if (FirstDraft::addIfEmpty(m_data->connection(), *m_data->recordset(), userSession().userId(), defaults)) {
            startup().firstRecordCreated = true;
            m_data->notify(DataControl::Reason::AddNew);
            return true;
        }
    } catch (const DbError& e) {
        prompter().inform(FirstDraft::failureMessage(e.number(), e.description()));
    } catch (const std::exception& e) {
        prompter().inform(FirstDraft::failureMessage(0, QString::fromLocal8Bit(e.what())));
    }
    return false;
}

void MainWindow::reportInitError(const std::exception& e)
{
    if (const auto* db = dynamic_cast<const DbError*>(&e))
        prompter().inform(QStringLiteral("Init Error: ") + QString::number(db->number()) + QStringLiteral(" - ") +
                          db->description());
    else
        prompter().inform(QStringLiteral("Init Error: 0 - ") + QString::fromLocal8Bit(e.what()));
}

void MainWindow::load()
{
    const auto step = [this](const std::function<void()>& f) {
        try {
            f();
        } catch (const std::exception& e) {
            reportInitError(e);
        }
    };
    step([this] { applyUserRights(); });
    step([this] { applyPlacement(); });
    step([this] { placePanels(); });
    step([this] { setWindowTitle(QStringLiteral("Vellora ") + QLatin1Char(' ') + startup().versionText); });
    step([this] {
        const SystemSettings& settings = liveSettings();
        applyUserFieldCaptions(UserFieldCaption::fromLabel(settings.user1Label),
                               UserFieldCaption::fromLabel(settings.user2Label));
    });
    step([this] { setUpScrollBar(); });
    step([this] { switchToRecordView(); });
    step([this] { showRecordCounter(); });
}

void MainWindow::applyUserRights()
{
    const UserSession& session = userSession();
    for (const Gate& g : kMenuGates) {
        auto* action = findChild<QAction*>(QString::fromLatin1(g.control));
        if (action != nullptr)
            action->setEnabled(session.has(g.right) && isWired(action->objectName()));
    }
    m_editor->applyUserRights([&session](const QString& right) { return session.has(right); });
    const Permission gridRights[] = {Permission::CustCompany, Permission::CustContact, Permission::CustCity,
                                     Permission::CustState,   Permission::DraftDate,   Permission::DraftAmt};
    for (int c = 0; c < 6; ++c)
        m_grid->setColumnLocked(c, !session.has(gridRights[c]));
    for (const Gate& g : kButtonGates) {
        auto* button = findChild<QWidget*>(QString::fromLatin1(g.control));
        if (button != nullptr)
            button->setEnabled(session.has(g.right) && isWired(button->objectName()));
    }
    // Entries without a right of their own, but whose work comes later.
    for (QAction* action : findChildren<QAction*>()) {
        const QString name = action->objectName();
        if (!name.startsWith(QLatin1String("mnu")))
            continue;
        bool gated = false;
        for (const Gate& g : kMenuGates)
            gated = gated || name == QLatin1String(g.control);
        if (!gated && action->menu() == nullptr)
            action->setEnabled(isWired(name));
    }
    for (const char* name : {"cmdGrid", "cmdRecView", "cmdBinoc", "cmdAllRecs", "cmdHelp", "TData1First",
                             "TData1Previous", "TData1Next", "TData1Last"}) {
        if (auto* w = findChild<QWidget*>(QString::fromLatin1(name)))
            w->setEnabled(isWired(QString::fromLatin1(name)));
    }
}

void MainWindow::applyPlacement()
{
    const WindowPlacement p = WindowPlacement::load();
    const double d = dpi();
    move(WindowPlacement::toPixels(p.left, d), WindowPlacement::toPixels(p.top, d));
    resize(WindowPlacement::toPixels(p.width, d), height());
}

void MainWindow::setUpScrollBar()
{
    const int screenTwips = m_screenHeightTwips();
    const double d = dpi();
    if (screenTwips < WindowPlacement::kTallEnough) {
        setWindowState(windowState() | Qt::WindowMaximized);
        const int maximum = static_cast<int>(std::lround(1.5 * (WindowPlacement::kTallEnough - screenTwips)));
        const int small = static_cast<int>(std::lround(maximum / 60.0));
        m_ui->VScroll1->setMinimum(0);
        m_ui->VScroll1->setMaximum(WindowPlacement::toPixels(maximum, d));
        m_ui->VScroll1->setSingleStep(std::max(1, WindowPlacement::toPixels(small, d)));
        m_ui->VScroll1->setPageStep(std::max(1, WindowPlacement::toPixels(10 * small, d)));
        m_ui->VScroll1->show();
    } else {
        m_ui->VScroll1->hide();
        // The stored height, but never less than the panels of the current view need.
        const QLayout* layout = centralWidget()->layout();
        const QMargins margins = layout->contentsMargins();
        int needed = menuBar()->sizeHint().height() + margins.top() + margins.bottom() + 2 * layout->spacing() +
                     m_ui->frmCommands->sizeHint().height() + m_ui->TData1->sizeHint().height() +
                     m_ui->frmRecord->sizeHint().height(); // the window opens on the record view
        if (const QScreen* s = screen())
            needed = std::min(needed, s->availableGeometry().bottom() - y() - 32); // room for the title bar
        resize(width(), std::max(WindowPlacement::toPixels(WindowPlacement::load().height, d), needed));
    }
}

void MainWindow::placePanels()
{
    // On short screens VScroll1 moves the panels up by its value; otherwise the area scrolls by itself
    // only when the operator makes the window smaller than the panels.
    auto* area = m_ui->panelArea;
    if (m_ui->VScroll1->isVisible()) {
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->verticalScrollBar()->setMaximum(
            std::max(area->verticalScrollBar()->maximum(), m_ui->VScroll1->maximum()));
        area->verticalScrollBar()->setValue(m_ui->VScroll1->value());
    } else {
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    placePanels();
}

void MainWindow::applyUserFieldCaptions(const UserFieldCaption& field1, const UserFieldCaption& field2)
{
    m_editor->applyUserFieldCaptions(field1.caption, field1.enabled, field2.caption, field2.enabled);
    const SystemSettings& settings = liveSettings();
    m_editor->setUserLabels(settings.user1Label, settings.user2Label);
}

bool MainWindow::isTableView() const
{
    return !m_ui->tdbGrid->isHidden();
}

void MainWindow::switchToTableView()
{
    m_editor->setFormReady(true);
    m_ui->frmRecord->hide();
    m_ui->tdbGrid->show();
    m_ui->cmdRecView->show();
    m_ui->frmGrid->show();
    m_ui->cmdRecView->setFocus();
    m_ui->cmdGrid->hide();
    syncGridToRecord();
    placePanels();
}

void MainWindow::switchToRecordView()
{
    m_editor->setFormReady(true);
    m_ui->frmRecord->show();
    m_ui->tdbGrid->hide();
    m_ui->frmGrid->hide();
    m_ui->cmdGrid->show();
    m_ui->cmdGrid->setFocus();
    m_ui->cmdRecView->hide();
    placePanels();
}

void MainWindow::moveFirst()
{
    if (m_data->recordset() != nullptr && !m_data->recordset()->isEmpty())
        m_data->moveFirst();
}

void MainWindow::moveLast()
{
    if (m_data->recordset() != nullptr && !m_data->recordset()->isEmpty())
        m_data->moveLast();
}

void MainWindow::moveNext()
{
    const RecordSet* rs = m_data->recordset();
    if (rs != nullptr && rs->recordCount() >= 2 && rs->absolutePosition() > 0 &&
        rs->absolutePosition() < rs->recordCount())
        m_data->moveNext();
}

void MainWindow::movePrevious()
{
    const RecordSet* rs = m_data->recordset();
    if (rs != nullptr && rs->recordCount() >= 2 && rs->absolutePosition() >= 2)
        m_data->movePrevious();
}

void MainWindow::showRecordCounter()
{
    if (!m_editor->formReady() || m_editor->busy())
        return;
    m_editor->setBusy(true);
    try {
        RecordSet* rs = m_data->recordset();
        if (rs == nullptr || rs->isEmpty()) {
            m_data->setCaption(DataControl::counterCaption(0, 0));
        } else {
            const int count = rs->recordCount();
            int p = rs->absolutePosition();
            if (p == RecordSet::PosEOF) {
                m_data->moveLast();
                p = count;
            } else if (p <= 0) {
                m_data->moveFirst();
                p = 1;
            }
            m_data->setCaption(DataControl::counterCaption(p, count));
            m_editor->selectFormat(rs->value(QStringLiteral("Format")));
            m_editor->setDraftFormat();
        }
    } catch (const DbError& e) {
        prompter().message(QString::number(e.number()) + QStringLiteral(":  ") + e.description(),
                           QStringLiteral("Update Error"), Icon::Critical);
    } catch (const std::exception& e) {
        prompter().message(QStringLiteral("0:  ") + QString::fromLocal8Bit(e.what()), QStringLiteral("Update Error"),
                           Icon::Critical);
    }
    m_editor->setBusy(false);
}

void MainWindow::onMoveComplete(int reason)
{
    // Every change of the current row refreshes the bound fields and the table's cursor.
    m_editor->showRecord();
    if (reason != static_cast<int>(DataControl::Reason::Update))
        syncGridToRecord();
    if (m_editor->busy())
        return;
    switch (static_cast<DataControl::Reason>(reason)) {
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

void MainWindow::syncGridToRecord()
{
    const RecordSet* rs = m_data->recordset();
    if (rs == nullptr || m_syncingGrid)
        return;
    const int p = rs->absolutePosition();
    if (p < 1)
        return;
    m_syncingGrid = true;
    const QModelIndex index = m_grid->index(p - 1, std::max(0, m_ui->tdbGrid->currentIndex().column()));
    m_ui->tdbGrid->setCurrentIndex(index);
    if (!m_ui->tdbGrid->isHidden())
        m_ui->tdbGrid->scrollTo(index);
    m_syncingGrid = false;
}

void MainWindow::onGridRowChanged(int row)
{
    if (m_syncingGrid || row < 0)
        return;
    const RecordSet* rs = m_data->recordset();
    if (rs == nullptr || rs->absolutePosition() == row + 1)
        return;
    m_syncingGrid = true;
    m_data->moveToPosition(row + 1, DataControl::Reason::Move);
    m_syncingGrid = false;
}

void MainWindow::onDataError(int number, const QString& description)
{
    if (m_handlingError)
        return;
    m_handlingError = true;
    m_data->refresh();
    constexpr int kIgnored = 3662;
    constexpr int kConnectionLost = 16389;
    if (number == kConnectionLost) {
        m_data->setConnectionString(startup().connectionString);
    } else if (number != kIgnored) {
        prompter().message(QString::number(number) + QStringLiteral(": ") + description,
                           QStringLiteral("DataSourceError"), Icon::Critical);
    }
    m_handlingError = false;
}

void MainWindow::exitWithQuestion()
{
    if (prompter().askYesNo(QStringLiteral("Exit Vellora now?"), QStringLiteral("Confirm Application Close")))
        closeAllWindows();
}

void MainWindow::showOptions()
{
    auto* options = qobject_cast<OptionsDialog*>(m_settingsWindow.data());
    if (options == nullptr)
        return;
    options->loadSettings();
    options->show();
    options->raise();
    options->activateWindow();
}

void MainWindow::showLogs()
{
    frmUserLogs logs(this);
    logs.exec();
}

bool MainWindow::writePendingEdit()
{
    RecordSet* rs = m_data->recordset();
    if (rs == nullptr || rs->editMode() == RecordSet::EditMode::None)
        return true;
    try {
        rs->update();
        return true;
    } catch (const DbError& e) {
        // What was typed is not dropped without the operator's word.
        const QString question = QStringLiteral("The changes to this draft cannot be saved:\r\n") +
                                 QString::number(e.number()) + QStringLiteral(" - ") + e.description() +
                                 QStringLiteral("\r\n\r\nLeave without them?");
        if (!prompter().askYesNo(question, QStringLiteral("Unsaved Draft"), Icon::Exclamation))
            return false;
        rs->cancelUpdate();
        return true;
    }
}

void MainWindow::closeAllWindows()
{
    if (m_closingAll)
        return;
    if (!writePendingEdit())
        return;
    m_closingAll = true;
    // Last opened first: dialogs, then the settings window (its closing remembers the path and saves),
    // then this window, whose unload releases the sign-in.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        QWidget* w = *it;
        if (w == this || w == m_settingsWindow || w->windowType() == Qt::Desktop)
            continue;
        if (w->isVisible())
            w->close();
    }
    // The hidden settings window closes as if its own close button were used: it remembers the database
    // path and saves.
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

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!m_closingAll && !writePendingEdit()) {
        event->ignore();
        return;
    }
    if (!m_unloaded) {
        m_unloaded = true;
        // A minimized window keeps its user signed in and its old placement.
        if (!isMinimized()) {
            try {
                SignIn::logout();
            } catch (const std::exception&) {
                // The lock stays; "Clear Sessions" releases it at the next sign-in.
            }
            const double d = dpi();
            // The place of the frame, as move() takes it; the size of the window inside it.
            const QRect g = isMaximized() ? normalGeometry() : QRect(pos(), size());
            WindowPlacement p;
            p.left = WindowPlacement::toTwips(g.x(), d);
            p.top = WindowPlacement::toTwips(g.y(), d);
            p.width = WindowPlacement::toTwips(g.width(), d);
            p.height = WindowPlacement::toTwips(g.height(), d);
            p.save();
        }
    }
    event->accept();
    if (!m_closingAll)
        closeAllWindows();
}

} // namespace vellora
