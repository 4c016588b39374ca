/*
 * Tests ExportJob, which writes chosen draft columns from the database to a file, asking through a
 * scripted prompter, and ends as Exported, Stopped or Failed. The fixture builds a fresh database
 * holding one draft, then each test queues prompter answers before calling run with a request of
 * columns, a condition and a file. Results are checked three ways: the returned ExportResult, the
 * dialogs and messages the prompter recorded, and the bytes left on disk. A request with an empty
 * file makes the job show a save dialog first; a request naming a file skips it.
 */
#include "common/startupvalues.h"
#include "data/connection.h"
#include "signedin.h"
#include "smalldisk.h"
#include "testenv.h"
#include "transfer/exportjob.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>

using namespace vellora;

namespace {

// Gives an empty array when the file cannot be opened, so a missing file compares as empty bytes
// instead of stopping the test.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ExportJobTest : public testing::Test {
protected:
    // The Connection here is local to SetUp and serves only to insert the draft; the job under
    // test works from the environment's context instead.
    void SetUp() override
    {
        m_path = m_env.createDatabase();
        Connection db;
        db.openFile(m_path, test::TestEnv::password());
        // One draft with only Payee set gives every export exactly one data row, which the byte
        // checks below expect as "1001","Ann Lee".
        test::insertDraft(db, 1001, {}, {{QStringLiteral("Payee"), QStringLiteral("Ann Lee")}});
        // Only a path in the test environment; nothing is written there until a test does.
        m_file = m_env.file(QStringLiteral("drafts.csv"));
    }
    ScriptedPrompter& prompter() { return m_env.prompter(); }
    // ASSERT_TRUE in a void helper returns from the helper only, so a failed open lets the calling
    // test go on without the file.
    void writeExisting()
    {
        QFile f(m_file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }

    test::TestEnv m_env;
    // Members are built in declaration order, so m_env and its account exist before this is
    // constructed from them.
    test::SignedIn m_signedIn{m_env.account()};
    QString m_path;
    QString m_file;
    // This order sets both the header order and the field order in every expected output.
    const QStringList m_columns{QStringLiteral("CheckID"), QStringLiteral("Payee")};
};

TEST_F(ExportJobTest, AsksForTheFileThenSaysItIsDone)
{
    // The single queued text answer fills the save dialog; the second recorded prompt is the
    // success message.
    prompter().answerText(m_file);
    const ExportResult result = ExportJob(m_env.context()).run({m_columns, {}, {}});
    EXPECT_EQ(result.end, ExportEnd::Exported);
    EXPECT_EQ(result.rows, 1);
    ASSERT_EQ(prompter().shown().size(), 2);
    const ScriptedPrompter::Shown& dialog = prompter().shown()[0];
    EXPECT_EQ(dialog.kind, ScriptedPrompter::Kind::SaveFile);
    EXPECT_EQ(dialog.file.title, QStringLiteral("Create Export File"));
    // Entries pair a description with a pattern, all joined by '|'; the index counts entries from
    // 1, so 2 selects the CSV entry and a comma-separated file results.
    EXPECT_EQ(dialog.file.filter,
              QStringLiteral("All Files (*.*)|*.*|Comma Seperated Value Files (*.csv)|*.csv|Text Files (*.txt)|*.txt"));
    EXPECT_EQ(dialog.file.filterIndex, 2);
    EXPECT_EQ(prompter().last().text, QStringLiteral("File exported successfully."));
    // Every field is quoted, the numeric CheckID too, and each line ends in CR LF.
    EXPECT_EQ(fileBytes(m_file), QByteArray("\"CheckID\",\"Payee\"\r\n\"1001\",\"Ann Lee\"\r\n"));
    // The operation's connection is closed again when it ends.
}

TEST_F(ExportJobTest, ANameTypedWithoutAnEndingGetsTheChosenFilters)
{
    // The typed name has no ending, so the chosen filter decides the name that is written.
    const QString typed = m_env.file(QStringLiteral("drafts"));
    const struct {
        int filter;
        QString written;
        QByteArray bytes;
    } cases[] = {
        {2, m_env.file(QStringLiteral("drafts.csv")), "\"CheckID\",\"Payee\"\r\n\"1001\",\"Ann Lee\"\r\n"},
        {3, m_env.file(QStringLiteral("drafts.txt")), "\"CheckID\"\t\"Payee\"\r\n\"1001\"\t\"Ann Lee\"\r\n"},
        // "All Files" names no ending: the name stays as typed.
        {1, typed, "\"CheckID\"\"Payee\"\r\n\"1001\"\"Ann Lee\"\r\n"},
    };
    // answerText leaves the preselected filter in place, while answerFile picks the given index;
    // tab separates fields for text files and All Files uses no separator, so fields run together.
    for (const auto& c : cases) {
        // The preselected entry is the CSV one.
        if (c.filter == 2)
            prompter().answerText(typed);
        else
            prompter().answerFile(typed, c.filter);
        EXPECT_EQ(ExportJob(m_env.context()).run({m_columns, {}, {}}).end, ExportEnd::Exported) << c.filter;
        EXPECT_EQ(fileBytes(c.written), c.bytes) << c.filter;
    }
    // A name with an ending of its own keeps it, whichever filter was chosen.
    EXPECT_EQ(withFilterEnding(QStringLiteral("/tmp/x.dat"), QStringLiteral("CSV (*.csv)|*.csv"), 1),
              QStringLiteral("/tmp/x.dat"));
    // Only the last path part counts: the dot in the folder "a.b" is no ending, so ".csv" is taken
    // from the filter's pattern.
    EXPECT_EQ(withFilterEnding(QStringLiteral("/tmp/a.b/x"), QStringLiteral("CSV (*.csv)|*.csv"), 1),
              QStringLiteral("/tmp/a.b/x.csv"));
}

// A cancelled dialog ends the job as Stopped with no further message, so the dialog is the only
// prompt recorded.
TEST_F(ExportJobTest, LeavingTheFileDialogEndsSilently)
{
    prompter().answerCancel();
    EXPECT_EQ(ExportJob(m_env.context()).run({m_columns, {}, {}}).end, ExportEnd::Stopped);
    EXPECT_EQ(prompter().shown().size(), 1);
}

TEST_F(ExportJobTest, AnExistingFileIsReplacedOnlyAfterYes)
{
    // The request names the file itself, so no save dialog appears; the existing file leads
    // straight to the overwrite question.
    writeExisting();
    // No ends the job as Stopped with the old bytes untouched and no message after the question.
    prompter().answer(Answer::No);
    EXPECT_EQ(ExportJob(m_env.context()).run({m_columns, {}, m_file}).end, ExportEnd::Stopped);
    ASSERT_EQ(prompter().shown().size(), 1);
    EXPECT_EQ(prompter().last().text, m_file + QStringLiteral(" already exists.  Overwrite?"));
    EXPECT_EQ(prompter().last().title, QStringLiteral("Export File"));
    EXPECT_EQ(prompter().last().buttons, Buttons::YesNoDefaultNo);
    EXPECT_EQ(fileBytes(m_file), QByteArray("keep me"));

    // Empties the recorded prompts so the second run's texts are compared on their own.
    prompter().clear();
    prompter().answer(Answer::Yes);
    EXPECT_EQ(ExportJob(m_env.context()).run({m_columns, {}, m_file}).end, ExportEnd::Exported);
    EXPECT_EQ(prompter().texts(), (QStringList{m_file + QStringLiteral(" already exists.  Overwrite?"),
                                               QStringLiteral("File exported successfully.")}));
    EXPECT_EQ(fileBytes(m_file), QByteArray("\"CheckID\",\"Payee\"\r\n\"1001\",\"Ann Lee\"\r\n"));
}

// A failure is said as one, never as success, and touches no file.
TEST_F(ExportJobTest, FailuresAreReportedNotCalledSuccess)
{
    // An empty message means the text is checked only for naming the path, since the folder
    // error's wording is not fixed here.
    struct Case {
        const char* name;
        ExportRequest request;
        QString message;
    };
    // The folder "missing" is never created, so the file cannot be made there.
    const QString missingFolder = m_env.file(QStringLiteral("missing/drafts.csv"));
    const Case cases[] = {
        {"NoColumns", {{}, {}, m_file}, QStringLiteral("There are no fields to export.")},
        {"UnknownColumn",
         {{QStringLiteral("Colour")}, {}, m_file},
         QStringLiteral("'Colour' is not a field of the drafts.")},
        {"ConditionWrites",
         {m_columns, QStringLiteral("1=1; delete from Checks"), m_file},
         QStringLiteral("SQL Syntax Error.")},
        {"FolderMissing", {m_columns, {}, missingFolder}, {}},
    };
    // SCOPED_TRACE tags every failure in the loop with the case name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompter().clear();
        const ExportResult result = ExportJob(m_env.context()).run(c.request);
        EXPECT_EQ(result.end, ExportEnd::Failed);
        ASSERT_EQ(prompter().shown().size(), 1);
        EXPECT_EQ(prompter().last().icon, Icon::Critical);
        EXPECT_EQ(prompter().last().title, QStringLiteral("Export"));
        if (!c.message.isEmpty())
            EXPECT_EQ(prompter().last().text, c.message);
        else
            EXPECT_TRUE(prompter().last().text.contains(missingFolder)) << prompter().last().text.toStdString();
        EXPECT_FALSE(QFile::exists(c.request.file));
    }
    // Reopening the database and still counting one draft shows the statement appended to the
    // condition never ran.
    Connection db;
    db.openFile(m_path, test::TestEnv::password());
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from Checks")).toInt(), 1);
}

TEST_F(ExportJobTest, AFullDiskIsNamedAndLeavesNoFile)
{
    // A small file system created at this path; where the platform can't provide one the test is
    // skipped.
    const test::SmallDisk disk(m_env.file(QStringLiteral("disk")), 8 * 1024);
    if (!disk.ok())
        GTEST_SKIP() << "no small file system to fill: " << disk.why().toStdString();
    {
        // Whatever the disk still takes goes to another file first.
        QFile filler(disk.path() + QStringLiteral("/filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        // Writes 1024-byte blocks until a write comes up short or a flush fails; the loop body is
        // empty because the condition does the work.
        while (filler.write(QByteArray(1024, 'x')) == 1024 && filler.flush()) {
        }
    }
    const QString file = disk.path() + QStringLiteral("/drafts.csv");
    const ExportResult result = ExportJob(m_env.context()).run({m_columns, {}, file});
    EXPECT_EQ(result.end, ExportEnd::Failed);
    // The job's error text has to carry the system's message for a full device.
    EXPECT_TRUE(prompter().last().text.contains(QStringLiteral("No space left on device")))
        << prompter().last().text.toStdString();
    // Hidden files are listed too, so a leftover temporary file would also show; only the filler
    // may remain.
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("filler")});
}

} // namespace
