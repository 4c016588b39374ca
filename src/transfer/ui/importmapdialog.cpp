/*
 * Drives a mapped import. The operator picks a text or database file and reads its columns into an
 * ImportMapModel grid whose DBColumn cells are ImportTargetDelegate drop-downs. The mapping can be
 * loaded or saved through ImportMapStore before the import starts. importData checks the file's
 * content checksum against earlier imports on this thread, then runs an Importer on the JobRunner.
 * Too-long values are asked about through WindowThreadQuestion, which hands each call to the
 * window's thread. The running state blocks the steps until the job's end callback clears it.
 */
#include "transfer/ui/importmapdialog.h"

#include "common/errortext.h"
#include "common/prompter.h"
#include "common/startupvalues.h"
#include "data/connection.h"
#include "data/connectionstring.h"
#include "data/ui/jobrunner.h"
#include "security/usersession.h"
#include "transfer/importmapstore.h"
#include "transfer/importsource.h"
#include "transfer/importundo.h"
#include "transfer/ui/importmapmodel.h"
#include "transfer/ui/importpromptdialog.h"
#include "transfer/ui/importtargetdelegate.h"
#include "ui_frmimportmap.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QPointer>

namespace vellora {

namespace {

// Puts the too-long question to the window's dialog in the window's thread while the import waits.
class WindowThreadQuestion final : public TooLongQuestion {
public:
    // Only references are held: the job and the question must outlive every ask call.
    WindowThreadQuestion(JobContext& job, TooLongQuestion& question) : m_job(job), m_question(question) {}

    PromptResult ask(const QString& column, qint64 row) override
    {
        PromptResult answer = PromptResult::Cancel;
        // answer starts as Cancel, so Cancel is what the import gets if the lambda is never run.
        m_job.onWindow([&] { answer = m_question.ask(column, row); });
        return answer;
    }

private:
    JobContext& m_job;
    TooLongQuestion& m_question;
};

} // namespace

ImportMapDialog::ImportMapDialog(const WorkContext& context, const QString& defaultPayee, QWidget* parent,
                                 JobRunner* jobs)
    : QDialog(parent), m_ui(std::make_unique<Ui::frmImportMap>()), m_context(context), m_defaultPayee(defaultPayee),
      m_jobs(jobs != nullptr ? jobs : new JobRunner(this))
{
    // As in the export window, only a runner made here gets the context's connection string.
    if (jobs == nullptr)
        m_jobs->setConnectionString(ConnectionString::forPath(m_context.db.path()));
    m_ui->setupUi(this);
    m_ui->prgImport->hide();
    m_model = new ImportMapModel(this);
    m_ui->DataGrid1->setModel(m_model);
    m_ui->DataGrid1->horizontalHeader()->setStretchLastSection(true);
    // The prompt is a child of this window and is the default question; setQuestion can replace it
    // before an import starts.
    m_prompt = new ImportPromptDialog(this);
    m_question = m_prompt;

    try {
        const QList<ColumnInfo> columns = m_context.db.tableColumns(QStringLiteral("Checks"));
        // Every column but the first (CheckID) can receive values.
        for (qsizetype i = 1; i < columns.size(); ++i)
            m_targets.append(columns[i].name);
        // A failure in either call is only reported, and the window still opens with whatever
        // targets were read before it.
        fillMaps();
    } catch (const std::exception& e) {
        m_context.prompter.inform(errorText(e));
    }
    // The delegate copies m_targets here, so this must follow the list being filled; later changes
    // to m_targets do not reach it.
    m_ui->DataGrid1->setItemDelegateForColumn(ImportMapModel::kTargetColumn,
                                              new ImportTargetDelegate(m_targets, m_ui->DataGrid1));

    connect(m_ui->btnBrowse, &QPushButton::clicked, this, &ImportMapDialog::browse);
    connect(m_ui->btnShowColumns, &QPushButton::clicked, this, &ImportMapDialog::showColumns);
    connect(m_ui->btnLoadMap, &QPushButton::clicked, this, &ImportMapDialog::loadMap);
    connect(m_ui->btnSaveMap, &QPushButton::clicked, this, &ImportMapDialog::saveMap);
    connect(m_ui->btnImport, &QPushButton::clicked, this, &ImportMapDialog::importData);
    connect(m_ui->cmbField, &QComboBox::textActivated, this, &ImportMapDialog::chooseDelimiter);
    // Both a picked entry and typed text go through chooseDelimiter.
    connect(m_ui->cmbField, &QComboBox::editTextChanged, this, &ImportMapDialog::chooseDelimiter);
    // A path typed by hand counts once it names a file.
    connect(m_ui->txtFilePath, &QLineEdit::textEdited, this,
            [this](const QString& path) { m_ui->btnShowColumns->setEnabled(QFileInfo(path).isFile()); });
    // Any target written from the grid enables Import Data and Save Map. They are not disabled
    // here, even when a target is set back to the empty entry.
    connect(m_model, &ImportMapModel::targetAssigned, this, [this] {
        m_ui->btnImport->setEnabled(true);
        m_ui->btnSaveMap->setEnabled(true);
    });
}

ImportMapDialog::~ImportMapDialog()
{
    // The run asks this window's question: it ends before the window goes.
    if (m_running) {
        // The window cancels and then waits, because the job's default question is a child of this
        // window and is destroyed with it.
        m_jobs->cancel();
        m_jobs->waitForFinished();
    }
}

const ImportMap& ImportMapDialog::map() const
{
    return m_model->map();
}

void ImportMapDialog::fillMaps()
{
    m_ui->cmbMaps->clear();
    // The combo is refilled with the names stored in the database.
    m_ui->cmbMaps->addItems(ImportMapStore(m_context.db).names());
}

void ImportMapDialog::browse()
{
    FileRequest request;
    request.title = QStringLiteral("Import Text File");
    request.filter = QStringLiteral("Access database (*.mdb)|*.mdb|Text Files (*.txt)|*.txt|CSV Files (*.csv)|*.csv");
    // The file dialog opens in the database's folder.
    request.initialPath = QFileInfo(startup().dbPath).absolutePath();
    const std::optional<QString> chosen = m_context.prompter.openFile(request);
    if (!chosen)
        return;
    m_ui->txtFilePath->setText(*chosen);
    // For a path that is not a file, checkFile disables Show Columns, Import Data and Save Map and
    // says why.
    checkFile(*chosen);
}

void ImportMapDialog::checkFile(const QString& path)
{
    if (QFileInfo(path).isFile()) {
        m_ui->btnShowColumns->setEnabled(true);
        return;
    }
    m_ui->btnShowColumns->setEnabled(false);
    m_ui->btnImport->setEnabled(false);
    m_ui->btnSaveMap->setEnabled(false);
    m_context.prompter.inform(ImportSource::invalidFileMessage(path));
}

void ImportMapDialog::chooseDelimiter(const QString& text)
{
    // Only ",", "|", ":" and "{TAB}" change the delimiter. Anything else, such as ";" or a
    // half-typed entry, keeps the previous one, which starts as ','.
    if (text == QLatin1String(",") || text == QLatin1String("|") || text == QLatin1String(":"))
        m_delimiter = text.at(0);
    else if (text == QLatin1String("{TAB}"))
        m_delimiter = u'\t';
}

QChar ImportMapDialog::qualifier() const
{
    // A qualifier of more than one character never matches anything.
    const QString text = m_ui->cmbText->currentText();
    // An empty entry, like a longer one, gives a null QChar.
    return text.size() == 1 ? text.at(0) : QChar();
}

void ImportMapDialog::showColumns()
{
    const QString path = m_ui->txtFilePath->text();
    ImportSource::Columns columns;
    switch (ImportSource::kindOf(path)) {
    case ImportFileKind::Text:
        // A text file needs an entry in the delimiter combo; the check is on the combo's text, not
        // on m_delimiter.
        if (m_ui->cmbField->currentText().isEmpty()) {
            m_context.prompter.inform(ImportSource::noDelimiterMessage());
            m_ui->cmbField->setFocus();
            return;
        }
        columns = ImportSource::textColumns(path, m_delimiter, qualifier());
        break;
    case ImportFileKind::Database:
        columns = ImportSource::databaseColumns(path);
        break;
    case ImportFileKind::Unknown:
        // An unknown kind returns with no message and leaves Load Map as it was.
        return;
    }
    // A message and column names can both come back; the message is shown, then the names are
    // still used.
    if (!columns.message.isEmpty())
        m_context.prompter.inform(columns.message);
    if (!columns.names.isEmpty()) {
        ImportMap map = ImportMap::fromNames(columns.names);
        map.setSamples(columns.samples);
        // A first record naming the drafts' columns is a header: its columns go where they say.
        if (map.matchNames(m_targets) > 0 && ImportSource::kindOf(path) == ImportFileKind::Text)
            m_ui->chkSkipHeader->setChecked(true);
        // setMap resets the grid and enables Import Data and Save Map only when the new map
        // already has an assignment.
        setMap(map);
    }
    // Load Map becomes usable once a read was attempted, even if no columns came back.
    m_ui->btnLoadMap->setEnabled(true);
}

void ImportMapDialog::setMap(const ImportMap& map)
{
    m_model->setMap(map);
    // The drop-downs stay open in every DBColumn cell as persistent editors. A model reset drops
    // them, so they are reopened after each new map.
    openTargetEditors();
    m_ui->btnImport->setEnabled(map.hasAssignment());
    m_ui->btnSaveMap->setEnabled(map.hasAssignment());
}

void ImportMapDialog::openTargetEditors()
{
    for (int row = 0; row < m_model->rowCount(); ++row)
        m_ui->DataGrid1->openPersistentEditor(m_model->index(row, ImportMapModel::kTargetColumn));
}

void ImportMapDialog::loadMap()
{
    try {
        // The store loads into a copy of the current map, so the grid is not touched unless
        // loading succeeds.
        ImportMap map = m_model->map();
        const auto loaded = ImportMapStore(m_context.db).load(m_ui->cmbMaps->currentText(), map);
        if (loaded != ImportMapStore::Loaded::Done) {
            m_context.prompter.inform(ImportMapStore::message(loaded), {}, Icon::Information);
            return;
        }
        m_model->setMap(map);
        openTargetEditors();
        // After a successful load both buttons are enabled without checking for an assignment.
        m_ui->btnImport->setEnabled(true);
        m_ui->btnSaveMap->setEnabled(true);
    } catch (const std::exception& e) {
        m_context.prompter.inform(errorText(e));
    }
}

void ImportMapDialog::saveMap()
{
    try {
        const auto saved = ImportMapStore(m_context.db).save(m_ui->txtMapName->text(), m_model->map());
        // Only a successful save refreshes the list of saved maps; the message is shown for every
        // outcome.
        if (saved == ImportMapStore::Saved::Done)
            fillMaps();
        m_context.prompter.inform(ImportMapStore::message(saved), {}, Icon::Information);
        if (saved == ImportMapStore::Saved::NameRequired)
            m_ui->txtMapName->setFocus();
    } catch (const std::exception& e) {
        m_context.prompter.inform(errorText(e));
    }
}

void ImportMapDialog::setRunning(bool running)
{
    m_running = running;
    // The three step frames and Import are locked for the whole run.
    for (QWidget* step :
         std::initializer_list<QWidget*>{m_ui->fraStep1, m_ui->fraStep2, m_ui->fraStep3, m_ui->btnImport})
        step->setEnabled(!running);
    m_ui->prgImport->setVisible(running);
}

void ImportMapDialog::importData()
{
    if (m_running)
        return;
    const QString path = m_ui->txtFilePath->text();
    ImportRequest request;
    request.path = path;
    request.kind = ImportSource::kindOf(path);
    // An unknown kind stops here, before the busy check or any database read.
    if (request.kind == ImportFileKind::Unknown) {
        m_context.prompter.inform(ImportSource::invalidFileMessage(path));
        return;
    }
    request.delimiter = m_delimiter;
    request.qualifier = qualifier();
    request.skipHeader = m_ui->chkSkipHeader->isChecked();
    // The targets are taken from the model now, so edits made during the run do not reach this
    // import.
    request.targets = m_model->map().targets();
    request.userId = m_context.account.userId();
    request.defaultPayee = m_defaultPayee;

    // This check comes before the checksum, so a busy runner costs no read of the file.
    if (m_jobs->isRunning()) {
        m_context.prompter.inform(m_jobs->busyText());
        return;
    }
    // The same content once more is most often a file imported twice by mistake.
    try {
        // Reading the file or the earlier imports can throw; either way the import does not start.
        request.checksum = contentChecksum(path);
        if (const std::optional<EarlierImport> earlier = earlierImportOf(m_context.db, request.checksum))
            if (m_context.prompter.cautious(earlierImportText(path, *earlier) + QStringLiteral(" Import it again?"),
                                            QStringLiteral("Import"), Icon::Question, Buttons::YesNo) != Answer::Yes)
                return;
    } catch (const std::exception& e) {
        m_context.prompter.inform(errorText(e));
        return;
    }
    setRunning(true);
    // A text file reports progress in thousandths. A database gets a 0..0 range, which
    // QProgressBar shows as busy.
    m_ui->prgImport->setRange(0, request.kind == ImportFileKind::Text ? 1000 : 0);
    m_ui->prgImport->setValue(0);
    auto result = std::make_shared<ImportResult>();
    // The question is taken now, so setQuestion during a run does not change the one in use.
    TooLongQuestion* question = m_question;
    // self turns null if the window is destroyed, so the end callback never touches a deleted
    // dialog.
    const QPointer<ImportMapDialog> self(this);
    auto progress = connect(m_jobs, &JobRunner::progressed, this, [this](qint64 read, qint64 total) {
        // Example: 512 of 2048 bytes read gives 512 * 1000 / 2048 = 250; a zero total leaves the
        // bar as it is.
        if (total > 0)
            m_ui->prgImport->setValue(static_cast<int>(read * 1000 / total));
    });
    m_jobs->start(
        QStringLiteral("Import"),
        [request, question, result, account = &m_context.account](JobContext& job) {
            // Each question the importer asks is forwarded through the job to the window's thread.
            WindowThreadQuestion asked(job, *question);
            Importer importer(WorkContext{job.db(), *account, job.prompter()}, asked);
            // The job's cancel flag and progress reach the importer before run starts.
            importer.setCancelToken(job.cancelFlag());
            importer.setProgress([&job](const ImportProgress& p) { job.progress(p.bytesRead, p.bytesTotal); });
            *result = importer.run(request);
        },
        [self, result, progress, &asker = m_context.prompter] {
            // The end callback always disconnects the bar and shows the result's message. The
            // result is stored and the controls unlocked only while the window still exists.
            QObject::disconnect(progress);
            if (self) {
                self->m_lastResult = *result;
                self->setRunning(false);
            }
            asker.inform(result->message());
        });
}

void ImportMapDialog::reject()
{
    // Closing the window during a run ends it as "Cancel Import" does.
    if (m_running) {
        // This only asks the job to stop; the end callback unlocks the window.
        m_jobs->cancel();
        return;
    }
    QDialog::reject();
}

} // namespace vellora
