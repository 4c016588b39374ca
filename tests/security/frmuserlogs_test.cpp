/*
 * Checks the user-log viewer and the RecordSetModel behind its grid. The fixture signs admin in
 * and seeds three log rows, and each test opens frmUserLogs on the environment's context and reads
 * the grid through its QAbstractItemModel, finding columns by their header text. Filtering is
 * driven by setting the account and action combos and the From and To fields, then clicking Show.
 * Further tests cover the model's locale-independent display text, rows that are fetched only as
 * the grid reaches them, and a model that follows requery and refresh on its RecordSet.
 */
#include "common/startupvalues.h"
#include "data/recordset.h"
#include "data/ui/recordsetmodel.h"
#include "security/ui/frmuserlogs.h"
#include "securityfixture.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

using namespace vellora;

namespace {

class UserLogsViewerTest : public test::SecurityTest {
protected:
    // Signs admin in as UserID 1 with set() applied to its rights, and seeds three rows. Two rows
    // share check 1001 on different days. The LOGIN row falls exactly at midnight, which displays
    // as a date alone.
    void SetUp() override
    {
        SecurityTest::SetUp();
        UserSession::Rights all;
        all.set();
        env.account().set(QStringLiteral("1"), QStringLiteral("admin"), all);
        execute(QStringLiteral("insert into UserLogs (UserID, LogAction, CheckID, LogDate) values "
                               "(1, 'NEW', 1001, '2026-01-30 09:05:07'), (1, 'PRINT', 1001, '2026-01-31 14:00:00'), "
                               "(1, 'LOGIN', 0, '2026-01-30 00:00:00')"));
    }
    // Finds a column by header text, so tests do not depend on column order. When the header is
    // missing it records a failure and returns an empty string.
    static QString cell(const QAbstractItemModel& m, int row, const QString& column)
    {
        for (int c = 0; c < m.columnCount(); ++c) {
            if (m.headerData(c, Qt::Horizontal).toString() == column)
                return m.index(row, c).data().toString();
        }
        ADD_FAILURE() << "no column " << column.toStdString();
        return {};
    }
};

TEST_F(UserLogsViewerTest, ListsEveryColumnNewestFirstWithUsDates)
{
    frmUserLogs viewer(env.context());
    EXPECT_EQ(viewer.windowTitle(), QStringLiteral("User Logs"));
    auto* grid = viewer.findChild<QTableView*>(QStringLiteral("DataGrid1"));
    ASSERT_NE(grid, nullptr);
    const QAbstractItemModel& m = *grid->model();
    ASSERT_EQ(m.rowCount(), 3);
    QStringList headers;
    for (int c = 0; c < m.columnCount(); ++c)
        headers.append(m.headerData(c, Qt::Horizontal).toString());
    // UserName, Workstation and Changes are not in the inserted rows; they come from
    // UserLogs_Query, which the viewer selects from, as the query test below shows.
    EXPECT_EQ(headers, (QStringList{QStringLiteral("LogDate"), QStringLiteral("UserName"), QStringLiteral("LogAction"),
                                    QStringLiteral("CheckID"), QStringLiteral("UserID"), QStringLiteral("Workstation"),
                                    QStringLiteral("Changes")}));
    // Newest first. Times carry AM/PM without leading zeros on month, day or hour, and the
    // midnight row shows only its date.
    const QStringList expected[] = {
        {QStringLiteral("1/31/2026 2:00:00 PM"), QStringLiteral("PRINT"), QStringLiteral("admin")},
        {QStringLiteral("1/30/2026 9:05:07 AM"), QStringLiteral("NEW"), QStringLiteral("admin")},
        {QStringLiteral("1/30/2026"), QStringLiteral("LOGIN"), QStringLiteral("admin")},
    };
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(cell(m, r, QStringLiteral("LogDate")), expected[r][0]);
        EXPECT_EQ(cell(m, r, QStringLiteral("LogAction")), expected[r][1]);
        EXPECT_EQ(cell(m, r, QStringLiteral("UserName")), expected[r][2]);
    }
}

TEST_F(UserLogsViewerTest, IsReadOnly)
{
    auto viewer = std::make_unique<frmUserLogs>(env.context());
    auto* grid = viewer->findChild<QTableView*>(QStringLiteral("DataGrid1"));
    ASSERT_NE(grid, nullptr);
    // Editing is refused at every level checked: the view starts no edits, the model flags no cell
    // editable, and setData fails.
    EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    const QModelIndex first = grid->model()->index(0, 0);
    EXPECT_FALSE(grid->model()->flags(first).testFlag(Qt::ItemIsEditable));
    EXPECT_FALSE(grid->model()->setData(first, QStringLiteral("x")));

    viewer->show();
    viewer->close();
    // Column 2 is LogAction by the header order above; the model is still readable after the
    // window closes.
    EXPECT_EQ(grid->model()->index(0, 2).data().toString(), QStringLiteral("PRINT"));
    viewer.reset();
    // Opening and closing the viewer wrote no log row of its own.
    EXPECT_EQ(logRows(), 3);
}

// The filter row narrows the log by account, action and whole days; a day that is no date says so and
// leaves the rows shown.
TEST_F(UserLogsViewerTest, FiltersByAccountActionAndDays)
{
    NewUser clerkAccount;
    clerkAccount.name = QStringLiteral("clerk");
    const qint64 clerk = addUser(clerkAccount);
    // The clerk's MODIFY is one second before midnight and its PRINT is the next morning. These
    // rows tell whether a To day covers the whole day.
    execute(QStringLiteral("insert into UserLogs (UserID, LogAction, CheckID, LogDate) values "
                           "(?, 'MODIFY', 1001, '2026-01-31 23:59:59'), (?, 'PRINT', 1002, '2026-02-01 08:00:00')"),
            {clerk, clerk});
    frmUserLogs viewer(env.context());
    auto* grid = viewer.findChild<QTableView*>(QStringLiteral("DataGrid1"));
    ASSERT_NE(grid, nullptr);
    auto* account = viewer.findChild<QComboBox*>(QStringLiteral("cmbAccount"));
    auto* action = viewer.findChild<QComboBox*>(QStringLiteral("cmbAction"));
    auto* from = viewer.findChild<QLineEdit*>(QStringLiteral("txtFrom"));
    auto* to = viewer.findChild<QLineEdit*>(QStringLiteral("txtTo"));
    auto* show = viewer.findChild<QPushButton*>(QStringLiteral("cmdShow"));
    ASSERT_TRUE(account && action && from && to && show);
    // The clerk appears at index 1 or later, so it is not the first entry of the account list.
    EXPECT_GE(account->findText(QStringLiteral("clerk")), 1);
    // Each row is shown as action and check number joined by commas, for example "PRINT
    // 1002,MODIFY 1001".
    const auto shown = [&] {
        QStringList rows;
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            rows << cell(*grid->model(), r, QStringLiteral("LogAction")) + u' ' +
                        cell(*grid->model(), r, QStringLiteral("CheckID"));
        return rows.join(u',');
    };
    const struct {
        const char* account;
        const char* action;
        const char* from;
        const char* to;
        const char* rows;
    } cases[] = {
        {"clerk", "MODIFY", "2/1/2026", "", ""},
        {"clerk", "(All)", "", "", "PRINT 1002,MODIFY 1001"},
        {"(All)", "PRINT", "", "", "PRINT 1002,PRINT 1001"},
        {"(All)", "(All)", "1/31/2026", "1/31/2026", "MODIFY 1001,PRINT 1001"},
        {"admin", "(All)", "1/30/2026", "", "PRINT 1001,NEW 1001,LOGIN 0"},
    };
    for (const auto& c : cases) {
        account->setCurrentText(QString::fromLatin1(c.account));
        action->setCurrentText(QString::fromLatin1(c.action));
        from->setText(QString::fromLatin1(c.from));
        to->setText(QString::fromLatin1(c.to));
        show->click();
        EXPECT_EQ(shown(), QString::fromLatin1(c.rows)) << c.account << " " << c.action << " " << c.from;
    }
    // A typed value is only ever a value.
    EXPECT_EQ(frmUserLogs::query({QStringLiteral("o'brien"), {}, {}, {}}, nullptr),
              QStringLiteral("select * from UserLogs_Query where UserName = 'o''brien' order by LogDate desc"));

    account->setCurrentText(QStringLiteral("(All)"));
    from->setText(QStringLiteral("yesterday"));
    show->click();
    // The message names the field and quotes the text that was typed.
    EXPECT_EQ(env.prompter().last().text, QStringLiteral("The From day \"yesterday\" is not a date."));
    // The grid keeps the previous result, which is the last case's admin rows.
    EXPECT_EQ(shown(), QStringLiteral("PRINT 1001,NEW 1001,LOGIN 0")) << "the rows stay";
}

TEST_F(UserLogsViewerTest, ReadsOnlyTheRowsOnScreen)
{
    // A recursive select adds 5000 older VIEW rows with check numbers 1 to 5000, for 5003 rows in
    // all.
    execute(QStringLiteral("insert into UserLogs (UserID, LogAction, CheckID, LogDate) with recursive n(i) as "
                           "(select 1 union all select i + 1 from n where i < 5000) "
                           "select 1, 'VIEW', i, '2025-01-01 00:00:00' from n"));
    frmUserLogs viewer(env.context());
    viewer.show();
    auto* grid = viewer.findChild<QTableView*>(QStringLiteral("DataGrid1"));
    ASSERT_NE(grid, nullptr);
    const auto* model = qobject_cast<const RecordSetModel*>(grid->model());
    ASSERT_NE(model, nullptr);
    // The row count is known up front even though the rows themselves are not read yet.
    ASSERT_EQ(model->rowCount(), 5003);
    grid->viewport()->repaint();
    EXPECT_EQ(cell(*model, 0, QStringLiteral("LogAction")), QStringLiteral("PRINT"));
    // Painting the top of the grid reads far fewer than all the rows.
    EXPECT_LT(model->recordSet()->rowsRead(), 1000);
    // The oldest rows are there when the grid reaches them.
    grid->scrollToBottom();
    grid->viewport()->repaint();
    // The oldest row, last in newest-first order, is at midnight, so only its date shows.
    EXPECT_EQ(cell(*model, 5002, QStringLiteral("LogDate")), QStringLiteral("1/1/2025"));
    EXPECT_EQ(model->recordSet()->rowsRead(), 5003);
}

TEST_F(UserLogsViewerTest, LeavesTheConnectionItWasGivenOpen)
{
    {
        frmUserLogs viewer(env.context());
        viewer.show();
        viewer.close();
    }
    // The viewer uses the connection it is given and does not close it.
    EXPECT_TRUE(env.db().isOpen());
    EXPECT_EQ(env.db().scalar(QStringLiteral("select count(*) from UserLogs")).toInt(), 3);
}

TEST(RecordSetModel, DisplayTextIsTheUsFormWhateverTheLocale)
{
    // The tests run under a German locale: no "," decimal point or day-first date may leak through.
    const ColumnKindInfo text{ColumnKind::Text}, integer{ColumnKind::Integer}, money{ColumnKind::Money},
        yesNo{ColumnKind::YesNo}, dateTime{ColumnKind::DateTime};
    const struct {
        QVariant value;
        ColumnKindInfo kind;
        const char* shown;
    } cases[] = {
        {QDateTime(QDate(2026, 1, 31), QTime(14, 5, 9)), dateTime, "1/31/2026 2:05:09 PM"},
        {QDateTime(QDate(2026, 12, 1), QTime(0, 0, 0)), dateTime, "12/1/2026"},
        {1234.5, money, "1234.5"},
        {-1, yesNo, "True"},
        {0, yesNo, "False"},
        {1042, integer, "1042"},
        {QVariant(), text, ""},
        {QVariant(QMetaType::fromType<QString>()), text, ""},
        {QStringLiteral("O'Brien"), text, "O'Brien"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RecordSetModel::displayText(c.value, c.kind), QString::fromLatin1(c.shown)) << c.shown;
}

TEST_F(UserLogsViewerTest, RecordSetModelFollowsItsRecordSet)
{
    // A plain table select is read page by page: the model must show it the same way.
    RecordSet logs(env.db(), QStringLiteral("select LogAction, CheckID from UserLogs order by LogDate"));
    RecordSetModel model;
    EXPECT_EQ(model.rowCount(), 0);
    // Until a RecordSet is set, the model has no rows.
    model.setRecordSet(&logs);
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("CheckID"));
    EXPECT_EQ(model.index(2, 0).data().toString(), QStringLiteral("PRINT"));
    // EditRole gives the raw value, while DisplayRole gives the formatted text.
    EXPECT_EQ(model.index(2, 1).data(Qt::EditRole).toInt(), 1001);
    // One past the last row is not a valid index.
    EXPECT_FALSE(model.index(3, 0).isValid());

    env.db().execute(
        QStringLiteral("insert into UserLogs (UserID, LogAction, CheckID, LogDate) values (1, 'DELETE', 1002, "
                       "'2026-02-01 08:00:00')"));
    // Both calls are needed: requery reloads the rows, and refresh makes the model report the new
    // count. Ordered by LogDate ascending, the new latest row comes last.
    logs.requery();
    model.refresh();
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.index(3, 0).data().toString(), QStringLiteral("DELETE"));
    // Clearing the RecordSet empties the model's columns as well.
    model.setRecordSet(nullptr);
    EXPECT_EQ(model.columnCount(), 0);
}

} // namespace
