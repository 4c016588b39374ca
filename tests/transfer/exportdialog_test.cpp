#include "app/ui/mainwindow.h"
#include "common/startupvalues.h"
#include "data/connection.h"
#include "data/connectionstring.h"
#include "data/schema.h"
#include "options/systemsettings.h"
#include "security/userlog.h"
#include "security/usersession.h"
#include "signedin.h"
#include "testenv.h"
#include "transfer/ui/exportdialog.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

using namespace vellora;

namespace {

class ExportDialogTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_path = m_env.createDatabase();
        m_db.openFile(m_path, test::TestEnv::password());
        for (int i = 0; i < 3; ++i)
            test::insertDraft(m_db, 1001 + i, {}, {{QStringLiteral("Payee"), QStringLiteral("Payee %1").arg(i)}});
        m_file = m_env.file(QStringLiteral("drafts.csv"));
    }
    template <class T> static T* child(QWidget& w, const char* name)
    {
        auto* found = w.findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    static QStringList entries(QListWidget* list)
    {
        QStringList items;
        for (int i = 0; i < list->count(); ++i)
            items << list->item(i)->text();
        return items;
    }
    static void select(QListWidget* list, const QStringList& names)
    {
        list->clearSelection();
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setSelected(names.contains(list->item(i)->text()));
    }
    QByteArray file() const
    {
        QFile f(m_file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    test::TestEnv m_env;
    test::SignedIn m_signedIn{m_env.account()};
    QString m_path;
    QString m_file;
    Connection m_db;
};

TEST_F(ExportDialogTest, ShowsEveryColumnAndItsButtons)
{
    ExportDialog dialog{m_env.context()};
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Export"));
    QStringList table;
    for (const ColumnInfo& c : m_db.tableColumns(QStringLiteral("Checks")))
        table << c.name;
    EXPECT_EQ(entries(child<QListWidget>(dialog, "lstDBFields")), table);
    EXPECT_TRUE(entries(child<QListWidget>(dialog, "lstExportFields")).isEmpty());
    const struct {
        const char* name;
        const char* caption;
        const char* tip;
    } buttons[] = {{"btnRight", "-->", "Move one field"},
                   {"btnRightAll", "-->>", "Export all fields"},
                   {"btnLeft", "<--", "Remove one field"},
                   {"btnLeftAll", "<<--", "Remove all fields"},
                   {"btnExport", "Export", "Export"}};
    for (const auto& b : buttons) {
        auto* button = child<QPushButton>(dialog, b.name);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), QLatin1String(b.caption));
        EXPECT_EQ(button->toolTip(), QLatin1String(b.tip));
    }
    EXPECT_TRUE(child<QProgressBar>(dialog, "prgExport")->isHidden());
}

TEST_F(ExportDialogTest, MoveButtonsComposeTheListWithRepeats)
{
    ExportDialog dialog{m_env.context()};
    auto* available = child<QListWidget>(dialog, "lstDBFields");
    auto* chosen = child<QListWidget>(dialog, "lstExportFields");
    // Picked in any order, they go over in list order, and the available list keeps them.
    select(available, {QStringLiteral("Payee"), QStringLiteral("CheckID")});
    child<QPushButton>(dialog, "btnRight")->click();
    select(available, {QStringLiteral("Payee")});
    child<QPushButton>(dialog, "btnRight")->click();
    EXPECT_EQ(entries(chosen),
              (QStringList{QStringLiteral("CheckID"), QStringLiteral("Payee"), QStringLiteral("Payee")}));
    EXPECT_TRUE(entries(available).contains(QStringLiteral("Payee")));

    // "<--" takes the first selected entry only.
    chosen->item(0)->setSelected(true);
    chosen->item(2)->setSelected(true);
    child<QPushButton>(dialog, "btnLeft")->click();
    EXPECT_EQ(dialog.exportColumns(), (QStringList{QStringLiteral("Payee"), QStringLiteral("Payee")}));

    child<QPushButton>(dialog, "btnRightAll")->click();
    EXPECT_EQ(entries(chosen), entries(available));
    child<QPushButton>(dialog, "btnLeftAll")->click();
    EXPECT_EQ(chosen->count(), 0);
}

TEST_F(ExportDialogTest, ExportWritesTheChosenColumnsAfterTheQuestions)
{
    ExportDialog dialog{m_env.context()};
    select(child<QListWidget>(dialog, "lstDBFields"), {QStringLiteral("CheckID")});
    child<QPushButton>(dialog, "btnRight")->click();
    child<QPushButton>(dialog, "btnRight")->click();
    {
        QFile f(m_file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    // No to the question: nothing changes and nothing more is said.
    m_env.prompter().answerText(m_file);
    m_env.prompter().answer(Answer::No);
    child<QPushButton>(dialog, "btnExport")->click();
    EXPECT_EQ(file(), QByteArray("keep me"));
    EXPECT_EQ(m_env.prompter().shown().size(), 2);

    m_env.prompter().clear();
    m_env.prompter().answerText(m_file);
    m_env.prompter().answer(Answer::Yes);
    child<QPushButton>(dialog, "btnExport")->click();
    EXPECT_EQ(m_env.prompter().last().text, QStringLiteral("File exported successfully."));
    EXPECT_EQ(file(), QByteArray("\"CheckID\",\"CheckID\"\r\n\"1001\",\"1001\"\r\n\"1002\",\"1002\"\r\n"
                                 "\"1003\",\"1003\"\r\n"));
    EXPECT_FALSE(dialog.isRunning());
    EXPECT_TRUE(child<QProgressBar>(dialog, "prgExport")->isHidden());
    EXPECT_TRUE(child<QPushButton>(dialog, "btnExport")->isEnabled());
}

TEST_F(ExportDialogTest, TheCurrentSelectionIsTheDefaultAndEveryDraftTheOtherChoice)
{
    ExportDialog dialog{m_env.context()};
    EXPECT_EQ(dialog.findChild<QRadioButton*>(QStringLiteral("optSelection")), nullptr)
        << "without a selection there is nothing to choose";
    dialog.setSelection({1003, 1001});
    auto* selection = child<QRadioButton>(dialog, "optSelection");
    EXPECT_TRUE(selection->isChecked());
    EXPECT_EQ(selection->text(), QStringLiteral("The current &selection (2 drafts)"));
    select(child<QListWidget>(dialog, "lstDBFields"), {QStringLiteral("CheckID")});
    child<QPushButton>(dialog, "btnRight")->click();

    m_env.prompter().answerText(m_file);
    child<QPushButton>(dialog, "btnExport")->click();
    EXPECT_EQ(file(), QByteArray("\"CheckID\"\r\n\"1001\"\r\n\"1003\"\r\n")) << "still in record order";

    child<QRadioButton>(dialog, "optAll")->setChecked(true);
    m_env.prompter().answerText(m_file);
    m_env.prompter().answer(Answer::Yes);
    child<QPushButton>(dialog, "btnExport")->click();
    EXPECT_EQ(file(), QByteArray("\"CheckID\"\r\n\"1001\"\r\n\"1002\"\r\n\"1003\"\r\n"));
}

TEST_F(ExportDialogTest, TheRawBoxWritesTextAsItStands)
{
    m_db.execute(QStringLiteral("update Checks set Payee = '@SUM(A1)' where CheckID = 1001"));
    ExportDialog dialog{m_env.context()};
    select(child<QListWidget>(dialog, "lstDBFields"), {QStringLiteral("Payee")});
    child<QPushButton>(dialog, "btnRight")->click();
    auto* raw = child<QCheckBox>(dialog, "chkRaw");
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw->text(), QStringLiteral("Raw values (for another program, not a spreadsheet)"));
    EXPECT_FALSE(raw->isChecked());
    for (const bool checked : {false, true}) {
        SCOPED_TRACE(checked);
        raw->setChecked(checked);
        QFile::remove(m_file);
        m_env.prompter().answerText(m_file);
        child<QPushButton>(dialog, "btnExport")->click();
        EXPECT_TRUE(file().startsWith(checked ? QByteArray("\"Payee\"\r\n\"@SUM(A1)\"\r\n")
                                              : QByteArray("\"Payee\"\r\n\"'@SUM(A1)\"\r\n")))
            << file().constData();
    }
}

TEST_F(ExportDialogTest, TheUtf8BoxPutsAByteOrderMarkFirst)
{
    ExportDialog dialog{m_env.context()};
    select(child<QListWidget>(dialog, "lstDBFields"), {QStringLiteral("CheckID")});
    child<QPushButton>(dialog, "btnRight")->click();
    auto* bom = child<QCheckBox>(dialog, "chkBom");
    ASSERT_NE(bom, nullptr);
    EXPECT_FALSE(bom->isChecked());
    bom->setChecked(true);
    m_env.prompter().answerText(m_file);
    child<QPushButton>(dialog, "btnExport")->click();
    EXPECT_TRUE(file().startsWith("\xEF\xBB\xBF\"CheckID\"\r\n")) << file().constData();
}

TEST_F(ExportDialogTest, EmptyListIsSaidBeforeAnyFileIsChosen)
{
    ExportDialog dialog{m_env.context()};
    child<QPushButton>(dialog, "btnExport")->click();
    ASSERT_EQ(m_env.prompter().shown().size(), 1);
    EXPECT_EQ(m_env.prompter().last().text, QStringLiteral("There are no fields to export."));
}

// The window's events run during the export: its progress shows, and Cancel stops it with the old file kept.
TEST_F(ExportDialogTest, StaysResponsiveAndCanBeCancelled)
{
    m_db.execute(QStringLiteral("delete from Checks"));
    m_db.execute(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 200000) "
                                "insert into Checks (CheckID, Payee) select i, 'Payee ' || i from n"));
    {
        QFile f(m_file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    ExportDialog dialog{m_env.context()};
    dialog.show();
    child<QPushButton>(dialog, "btnRightAll")->click();
    m_env.prompter().answerText(m_file);
    m_env.prompter().answer(Answer::Yes);
    bool sawProgress = false;
    bool sawLocked = false;
    QTimer::singleShot(0, &dialog, [&] {
        sawProgress = dialog.findChild<QProgressBar*>(QStringLiteral("prgExport"))->isVisible();
        sawLocked = !dialog.findChild<QPushButton*>(QStringLiteral("btnExport"))->isEnabled();
        dialog.findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
    });
    const ExportResult result = dialog.exportFile();
    EXPECT_TRUE(sawProgress);
    EXPECT_TRUE(sawLocked);
    EXPECT_EQ(result.end, ExportEnd::Cancelled);
    EXPECT_LT(result.rows, 200000);
    EXPECT_EQ(file(), QByteArray("keep me"));
    EXPECT_NE(m_env.prompter().last().text, QStringLiteral("File exported successfully."));
    EXPECT_FALSE(dialog.isRunning());
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(ExportDialogTest, FileExportFollowsItsRightAndOpensTheWindow)
{
    startup() = StartupValues{};
    startup().dbPath = m_path;
    startup().connectionString = ConnectionString::forPath(m_path);
    liveSettings() = SystemSettings{};
    for (const bool granted : {false, true}) {
        SCOPED_TRACE(granted);
        UserSession::Rights rights;
        for (int i = 0; i < kPermissionCount; ++i)
            rights.set(static_cast<size_t>(i), granted || Schema::permissionFlags()[i] != QLatin1String("FileExport"));
        m_env.account().set(QStringLiteral("1"), QStringLiteral("admin"), rights);
        MainWindow window{m_env.account(), m_env.prompter()};
        window.create();
        window.load();
        auto* entry = window.findChild<QAction*>(QStringLiteral("mnuExport"));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->isEnabled(), granted);
        if (!granted)
            continue;
        QString opened;
        QTimer::singleShot(0, &window, [&] {
            if (auto* dialog = qobject_cast<ExportDialog*>(QApplication::activeModalWidget())) {
                opened = dialog->objectName();
                dialog->reject();
            }
        });
        entry->trigger();
        EXPECT_EQ(opened, QStringLiteral("frmExport"));
    }
    m_env.account().clear();
}

} // namespace
