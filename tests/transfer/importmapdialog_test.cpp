/*
 * Drives ImportMapDialog and ImportPromptDialog through their named child widgets. The prompter
 * stands in for file choice and message boxes. The main test maps a spreadsheet's columns, saves
 * the map and closes the dialog. A second dialog then loads that map, imports the file, and is
 * asked to import it again. Other tests cover refusals for a missing file, a wrong or empty
 * delimiter, or no chosen map. The last test checks the too-long prompt's wording and result for
 * each option.
 */
#include "common/startupvalues.h"
#include "data/ui/jobrunner.h"
#include "importfixture.h"
#include "register/datacontrol.h"
#include "transfer/ui/importmapdialog.h"
#include "transfer/ui/importpromptdialog.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTimer>

using namespace vellora;

namespace {

// Row 1 holds a quoted comma and doubled quotes. Row 2's 51-character memo is the one value the
// import asks about as too long.
const QByteArray kSpreadsheet = "Company,Payee,Amount,Memo\r\n"
                                "\"Hartwell Supply, Inc\",\"Bob \"\"Ace\"\" Smith\",250.75,\"net 30\"\r\n"
                                "Ostrander Farms,Ann Lee,99," +
                                QByteArray(51, 'm') + "\r\n";

class ImportMapDialogTest : public test::ImportTest {
protected:
    // A missing child is reported by name as a non-fatal failure, and null is returned.
    template <typename W> W* find(QWidget& parent, const char* name)
    {
        auto* w = parent.findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Browse to the file and show its columns.
    void open(ImportMapDialog& dialog, const QString& file)
    {
        // The browse button takes its path from this queued prompter answer.
        m_env.prompter().answerText(file);
        find<QPushButton>(dialog, "btnBrowse")->click();
        ASSERT_TRUE(find<QPushButton>(dialog, "btnShowColumns")->isEnabled());
        find<QPushButton>(dialog, "btnShowColumns")->click();
        // A header naming the drafts' columns is taken for one.
        EXPECT_TRUE(find<QCheckBox>(dialog, "chkSkipHeader")->isChecked());
    }
    // Chooses a target in the grid's drop-down of a row, as the operator does.
    void assign(ImportMapDialog& dialog, int row, const QString& target)
    {
        auto* grid = find<QTableView>(dialog, "DataGrid1");
        // Column 2 of each grid row carries a combo box as its index widget.
        auto* combo = qobject_cast<QComboBox*>(grid->indexWidget(grid->model()->index(row, 2)));
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(combo->objectName(), QStringLiteral("cmbDBFields"));
        const int at = combo->findText(target);
        ASSERT_GE(at, 0) << target.toStdString();
        combo->setCurrentIndex(at);
        // setCurrentIndex does not emit activated, which Qt sends only on user action. The signal
        // is emitted here so the dialog's handler runs.
        emit combo->activated(at);
    }
};

TEST_F(ImportMapDialogTest, ASpreadsheetFileImportsThroughASavedMap)
{
    const QString file = writeFile(kSpreadsheet);
    {
        ImportMapDialog first(m_env.context(), QString());
        // Show Columns stays disabled until a file has been chosen.
        EXPECT_FALSE(find<QPushButton>(first, "btnShowColumns")->isEnabled());
        open(first, file);
        EXPECT_EQ(m_env.prompter().shown().first().title, QStringLiteral("Import Text File"));
        EXPECT_EQ(first.map().size(), 4);
        EXPECT_EQ(first.map().rows()[0].name, QStringLiteral("Company"));
        EXPECT_TRUE(find<QPushButton>(first, "btnLoadMap")->isEnabled());
        // The header names three of the drafts' columns: they go there, and the grid shows what they hold.
        EXPECT_EQ(first.map().targets(),
                  QStringList({QString(), QStringLiteral("Payee"), QStringLiteral("Amount"), QStringLiteral("Memo")}));
        EXPECT_TRUE(find<QPushButton>(first, "btnImport")->isEnabled());
        auto* grid = find<QTableView>(first, "DataGrid1");
        EXPECT_EQ(grid->model()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Sample Values"));
        // Sample values join that row's field across data rows with " | ". Row 0 is Company, row 2
        // is Amount.
        EXPECT_EQ(grid->model()->index(0, 3).data().toString(),
                  QStringLiteral("Hartwell Supply, Inc | Ostrander Farms"));
        EXPECT_EQ(grid->model()->index(2, 3).data().toString(), QStringLiteral("250.75 | 99"));
        assign(first, 0, QStringLiteral("CompanyName"));
        // An empty target takes the Amount column out of the import. Import stays enabled, since
        // other columns are still mapped.
        assign(first, 2, QString());
        EXPECT_TRUE(find<QPushButton>(first, "btnImport")->isEnabled());
        find<QLineEdit>(first, "txtMapName")->setText(QStringLiteral("Spreadsheet"));
        find<QPushButton>(first, "btnSaveMap")->click();
        EXPECT_EQ(m_env.prompter().last().text, QStringLiteral("Import map saved successfully."));
    }

    // The table view's data control follows the rows the import adds.
    DataControl data{m_env.account(), m_env.prompter()};
    // Opened before the import, with no rows, so the later count shows rows added by the import.
    data.setConnectionString(startup().connectionString);
    data.setRecordSource(QStringLiteral("select * from checks;"));
    data.open();
    ASSERT_EQ(data.recordset()->recordCount(), 0);

    ImportMapDialog second(m_env.context(), QString());
    test::ScriptedQuestion question;
    // A single SkipField answer, as one question is expected; a second one would throw.
    question.answers = {PromptResult::SkipField};
    second.setQuestion(&question);
    open(second, file);
    auto* maps = find<QComboBox>(second, "cmbMaps");
    ASSERT_EQ(maps->count(), 1);
    maps->setCurrentIndex(0);
    find<QPushButton>(second, "btnLoadMap")->click();
    EXPECT_EQ(second.map().targets(),
              QStringList({QStringLiteral("CompanyName"), QStringLiteral("Payee"), QString(), QStringLiteral("Memo")}));
    ASSERT_TRUE(find<QPushButton>(second, "btnImport")->isEnabled());
    find<QPushButton>(second, "btnImport")->click();
    // The import runs as a job, so its results are checked only after it finishes.
    second.jobs().waitForFinished();
    // Row 2 counts data rows after the header, so it is the Ostrander line. Its memo is too long.
    EXPECT_EQ(question.asked, QStringList{QStringLiteral("MEMO 2")});
    // The field left out is named in the closing message.
    EXPECT_EQ(m_env.prompter().last().text, QStringLiteral("Data imported successfully.\r\n2 records imported.\r\n"
                                                           "1 value left out: row 2 Memo (too long)."));
    // Ids 1001 and 1002 follow the file's order. The doubled quotes come back as single ones.
    EXPECT_EQ(value(1001, QStringLiteral("Payee")).toString(), QStringLiteral("Bob \"Ace\" Smith"));
    EXPECT_EQ(value(1001, QStringLiteral("Memo")).toString(), QStringLiteral("net 30"));
    // Skipping the field still imports its record, leaving only the memo null.
    EXPECT_TRUE(value(1002, QStringLiteral("Memo")).isNull());

    // Pending events are delivered before the data control's count is read again.
    QCoreApplication::processEvents();
    EXPECT_EQ(data.recordset()->recordCount(), 2);

    // The same content again is asked about, No the default; No imports nothing.
    m_env.prompter().answer(Answer::No);
    find<QPushButton>(second, "btnImport")->click();
    second.jobs().waitForFinished();
    // The run's date comes from the fixed clock, in MM/dd/yyyy form.
    EXPECT_EQ(m_env.prompter().last().text,
              QStringLiteral("drafts.csv was imported on %1 as run 1 (2 drafts). Import it again?")
                  .arg(m_env.clock().now().toString(QStringLiteral("MM/dd/yyyy"))));
    EXPECT_TRUE(m_env.prompter().last().cautious);
    // Answering No leaves the two rows from the first run.
    EXPECT_EQ(count(), 2);
}

TEST_F(ImportMapDialogTest, AMissingFileOrDelimiterIsRefused)
{
    ImportMapDialog dialog(m_env.context(), QString());
    const QString missing = m_env.file(QStringLiteral("gone.csv"));
    m_env.prompter().answerText(missing);
    find<QPushButton>(dialog, "btnBrowse")->click();
    EXPECT_EQ(m_env.prompter().last().text, QStringLiteral("Invalid file: ") + missing);
    // An invalid file leaves Show Columns disabled.
    EXPECT_FALSE(find<QPushButton>(dialog, "btnShowColumns")->isEnabled());

    // A first line without the chosen delimiter makes no rows.
    m_env.prompter().answerText(writeFile("one column only\n"));
    find<QPushButton>(dialog, "btnBrowse")->click();
    find<QPushButton>(dialog, "btnShowColumns")->click();
    EXPECT_EQ(m_env.prompter().last().text, QStringLiteral("Field Delimiter invalid, please select a valid one."));
    EXPECT_EQ(dialog.map().size(), 0);
    // A failed column read still leaves Load Map enabled.
    EXPECT_TRUE(find<QPushButton>(dialog, "btnLoadMap")->isEnabled());

    // Clearing the delimiter's edit text tests the case where no delimiter is chosen.
    find<QComboBox>(dialog, "cmbField")->setEditText(QString());
    find<QPushButton>(dialog, "btnShowColumns")->click();
    EXPECT_EQ(m_env.prompter().last().text, QStringLiteral("Please select a Field Delimiter."));
    find<QPushButton>(dialog, "btnLoadMap")->click();
    // With no map saved, none is selected.
    EXPECT_EQ(m_env.prompter().last().text, QStringLiteral("Please select a saved map."));
}

TEST_F(ImportMapDialogTest, ThePromptNamesTheFieldAndKeepsTheLastChoice)
{
    ImportPromptDialog prompt;
    // ask blocks in its own loop, so the choice and OK click are queued to run inside it. Null
    // clicks OK without changing the option.
    const auto answer = [&prompt](const char* option) {
        QTimer::singleShot(0, &prompt, [&prompt, option] {
            if (option != nullptr)
                prompt.findChild<QRadioButton*>(QString::fromLatin1(option))->setChecked(true);
            prompt.findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
        });
    };
    answer(nullptr);
    // OK with no option ever chosen gives NoChoice.
    EXPECT_EQ(prompt.ask(QStringLiteral("COMPANYNAME"), 3), PromptResult::NoChoice);
    EXPECT_EQ(prompt.findChild<QLabel*>(QStringLiteral("lblMsg"))->text(),
              QStringLiteral("The information in the field mapped to COMPANYNAME in Row 3 is larger than the data "
                             "allows.  Please choose one of the following options:"));
    EXPECT_EQ(prompt.windowTitle(), QStringLiteral("Import"));
    answer("optCancel");
    EXPECT_EQ(prompt.ask(QStringLiteral("MEMO"), 4), PromptResult::Cancel);
    answer("optSkipRecord");
    EXPECT_EQ(prompt.ask(QStringLiteral("MEMO"), 5), PromptResult::SkipRecord);
    answer(nullptr);
    // The previous SkipRecord choice stays selected, so OK alone returns it again.
    EXPECT_EQ(prompt.ask(QStringLiteral("MEMO"), 6), PromptResult::SkipRecord);
    EXPECT_FALSE(prompt.isVisible());
}

} // namespace
