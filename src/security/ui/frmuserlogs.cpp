/*
 * Shows the activity log in a read-only grid and builds the query that filters it. The constructor
 * adds a filter row of drop-downs, date fields and a Show button, then loads the unfiltered log.
 * Show, or Return in a date field, reads the widgets by object name into a LogFilter and turns it
 * into a statement with query(filter), and load runs that statement into a fresh RecordSet for the
 * grid's model. Every load checks the FileLogs right first.
 */
#include "security/ui/frmuserlogs.h"

#include "common/prompter.h"
#include "common/usformat.h"
#include "data/connection.h"
#include "data/dberror.h"
#include "data/recordset.h"
#include "data/statement.h"
#include "data/ui/recordsetmodel.h"
#include "security/commandrights.h"
#include "security/userlog.h"
#include "ui_frmuserlogs.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vellora {

namespace {

// How many rows Qt looks at to size each column, so the widths follow the first rows only.
constexpr int kRowsSized = 40;

// The first entry of both drop-downs; applyFilter turns it back into an empty string, which means
// no condition.
const QString kAll = QStringLiteral("(All)");

// Doubles each single quote and wraps the text in quotes, so that a name such as O'Neil becomes
// 'O''Neil' and stays a single literal.
QString quotedText(const QString& text)
{
    QString doubled = text;
    doubled.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + doubled + QLatin1Char('\'');
}

// The day's midnight in the program's general date format, between # signs.
QString dayLiteral(QDate day)
{
    return QLatin1Char('#') + us::generalDate(QDateTime(day, QTime(0, 0))) + QLatin1Char('#');
}

} // namespace

// The model is parented to the dialog, so Qt deletes it, while m_records owns the rows the model
// reads.
frmUserLogs::frmUserLogs(const WorkContext& context, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::frmUserLogs>()), m_model(new RecordSetModel(this)), m_context(context)
{
    m_ui->setupUi(this);
    m_ui->DataGrid1->setModel(m_model);
    buildFilter();
    load(query());
}

// m_records is destroyed right after this body, but the model, as a child of the dialog, outlives
// it until QObject's destructor runs.
frmUserLogs::~frmUserLogs()
{
    // The grid lets go of the rows before they go.
    m_model->setRecordSet(nullptr);
}

// Gives the same text as query(LogFilter{}): no conditions, newest first.
QString frmUserLogs::query()
{
    return QStringLiteral("select * from UserLogs_Query order by LogDate desc");
}

// The nine actions in the order the Action drop-down lists them.
QStringList frmUserLogs::actions()
{
    QStringList names;
    for (const QLatin1String action :
         {logaction::Login, logaction::LoginFail, logaction::New, logaction::Modify, logaction::Duplicate,
          logaction::Delete, logaction::Print, logaction::Deposit, logaction::Reissue})
        names << QString(action);
    return names;
}

// Each part of the filter that is not empty adds one condition, and the conditions are joined with
// "and". A filter with only an account gives "... where UserName = 'x' order by LogDate desc".
QString frmUserLogs::query(const LogFilter& filter, QString* fault)
{
    QStringList conditions;
    if (!filter.account.isEmpty())
        conditions << QStringLiteral("UserName = ") + quotedText(filter.account);
    if (!filter.action.isEmpty())
        conditions << QStringLiteral("LogAction = ") + quotedText(filter.action);
    // A day is whole: from its first moment to the next day's.
    const struct {
        // The typed text, referenced rather than copied, so it is read straight from the filter.
        const QString& text;
        // Names the field in the fault message.
        const char* name;
        bool from;
    } ends[] = {{filter.from, "From", true}, {filter.to, "To", false}};
    for (const auto& end : ends) {
        // A blank or spaces-only field leaves that end of the range open.
        if (end.text.trimmed().isEmpty())
            continue;
        const std::optional<QDateTime> day = us::parseDateTime(end.text);
        // The first day that does not parse ends the query with an empty statement, which
        // applyFilter takes as its sign to show `fault`.
        if (!day) {
            if (fault != nullptr)
                *fault = QStringLiteral("The %1 day \"%2\" is not a date.").arg(QLatin1String(end.name), end.text);
            return {};
        }
        // The To end is exclusive at the next day's midnight: a To day d gives LogDate < (d + 1)
        // 00:00, so entries from late on d still match.
        conditions << (end.from ? QStringLiteral("LogDate >= ") + dayLiteral(day->date())
                                : QStringLiteral("LogDate < ") + dayLiteral(day->date().addDays(1)));
    }
    QString sql = QStringLiteral("select * from UserLogs_Query");
    if (!conditions.isEmpty())
        sql += QStringLiteral(" where ") + conditions.join(QStringLiteral(" and "));
    return sql + QStringLiteral(" order by LogDate desc");
}

void frmUserLogs::buildFilter()
{
    auto* row = new QHBoxLayout;
    auto* account = new QComboBox(this);
    account->setObjectName(QStringLiteral("cmbAccount"));
    account->addItem(kAll);
    // If the Users query fails, the list holds only "(All)".
    try {
        auto names = m_context.db.prepare(QStringLiteral("select UserName from Users order by UserName"));
        while (names->step())
            account->addItem(names->value(0).toString());
    } catch (const std::exception&) {
        // The log itself says what is wrong with the file when it is read.
    }
    auto* action = new QComboBox(this);
    action->setObjectName(QStringLiteral("cmbAction"));
    action->addItem(kAll);
    action->addItems(actions());
    auto* from = new QLineEdit(this);
    from->setObjectName(QStringLiteral("txtFrom"));
    // Only a hint; us::parseDateTime decides what is accepted.
    from->setPlaceholderText(QStringLiteral("M/D/YYYY"));
    auto* to = new QLineEdit(this);
    to->setObjectName(QStringLiteral("txtTo"));
    to->setPlaceholderText(QStringLiteral("M/D/YYYY"));
    auto* show = new QPushButton(QStringLiteral("&Show"), this);
    show->setObjectName(QStringLiteral("cmdShow"));
    show->setDefault(true);
    const auto labelled = [this, row](const QString& caption, QWidget* field) {
        auto* label = new QLabel(caption, this);
        label->setBuddy(field);
        row->addWidget(label);
        row->addWidget(field);
    };
    labelled(QStringLiteral("&Account:"), account);
    labelled(QStringLiteral("A&ction:"), action);
    labelled(QStringLiteral("&From:"), from);
    labelled(QStringLiteral("&To:"), to);
    row->addWidget(show);
    // Index 0 puts the filter row before everything else in the main layout.
    m_ui->layoutMain->insertLayout(0, row);
    connect(show, &QPushButton::clicked, this, &frmUserLogs::applyFilter);
    for (QLineEdit* day : {from, to})
        connect(day, &QLineEdit::returnPressed, this, &frmUserLogs::applyFilter);
}

void frmUserLogs::applyFilter()
{
    const auto chosen = [this](const char* name) {
        // The names must match those set in buildFilter, or findChild returns null.
        const QString text = findChild<QComboBox*>(QLatin1String(name))->currentText();
        return text == kAll ? QString() : text;
    };
    const LogFilter filter{chosen("cmbAccount"), chosen("cmbAction"),
                           findChild<QLineEdit*>(QStringLiteral("txtFrom"))->text(),
                           findChild<QLineEdit*>(QStringLiteral("txtTo"))->text()};
    QString fault;
    const QString statement = query(filter, &fault);
    if (statement.isEmpty()) {
        m_context.prompter.inform(fault, QStringLiteral("User Logs"), Icon::Exclamation);
        return;
    }
    // A date that is not a date stops before load, so the grid keeps its rows.
    load(statement);
}

void frmUserLogs::load(const QString& statement)
{
    try {
        // Checked before the old rows are detached, so a refused right leaves the grid as it was.
        requireCommandRight(m_context.account, CommandId::FileLogs);
        // It reads only the rows the grid asks for. The grid lets go of the old rows before they go.
        m_model->setRecordSet(nullptr);
        // If this throws, the model is already detached and m_records still holds the old rows, so
        // the grid shows nothing until the next load succeeds.
        m_records = std::make_unique<RecordSet>(m_context.db, statement, CursorType::Static, LockType::ReadOnly);
        m_model->setRecordSet(m_records.get());
        // Column widths from the first screen only: sizing by every row would read the whole log.
        m_ui->DataGrid1->horizontalHeader()->setResizeContentsPrecision(kRowsSized);
        m_ui->DataGrid1->resizeColumnsToContents();
    } catch (const DbError& e) {
        m_context.prompter.message(QString::number(e.number()) + QLatin1String(" - ") + e.description(), programTitle(),
                                   Icon::Critical, Buttons::Ok);
    } catch (const RightRefused& e) {
        m_context.prompter.message(QString::fromLocal8Bit(e.what()), programTitle(), Icon::Exclamation, Buttons::Ok);
    }
}

} // namespace vellora
