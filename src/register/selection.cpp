#include "register/selection.h"

#include "common/money.h"
#include "common/prompter.h"
#include "common/usformat.h"
#include "data/dberror.h"
#include "data/sqltokenizer.h"
#include "register/datacontrol.h"

namespace vellora {

namespace selection {

namespace {

const char* const kOperators[] = {"=", ">", ">=", "<", "<=", "<>", "Like"};

// The Search button's table, after the two user-field rows.
struct SearchRow {
    const char* control;
    const char* title;
    const char* prompt;
    const char* column;
    bool contains;
    bool numeric;
};

const QString kCriterea = QStringLiteral("Search Criterea");

// clang-format off
const SearchRow kSearchRows[] = {
    {"txtCompany",  "Search Criterea",     "Enter company name to search for.",          "CompanyName",      false, false},
    {"txtContact",  "Search Contact Name", "Enter contact name to search for.",          "ContactName",      false, false},
    {"txtAddr1",    "Search Address1",     "Enter text from address1 to search for.",    "Address",          true,  false},
    {"txtAddr2",    "Search Address2",     "Enter address2 name to search for.",         "Address2",         true,  false},
    {"txtCity",     "Search Criterea",     "Enter city to search for.",                  "City",             false, false},
    {"txtST",       "Search Criterea",     "Enter state to search for.",                 "State",            false, false},
    {"txtZip",      "Search Criterea",     "Enter zip to search for.",                   "PostalCode",       false, false},
    {"txtPhone",    "Search Criterea",     "Enter phoner to search for.",                "Phone",            false, false},
    {"txtEmail",    "Search Criterea",     "Enter email to search for.",                 "EMail",            false, false},
    {"txtChkNo",    "Search Criterea",     "Enter check number to search for.",          "CheckNumber",      false, false},
    {"txtDate",     "Search Criterea",     "Enter date to search for.",                  "Date",             false, false},
    {"txtAmount",   "Search Criterea",     "Enter amount to search for.",                "Amount",           false, true},
    {"txtPayee",    "Search Criterea",     "Enter payee to search for.",                 "Payee",            false, false},
    {"txtMemo",     "Search Criterea",     "Enter text within the memo to search for.",  "Memo",             true,  false},
    {"txtNotes",    "Search Criterea",     "Enter text within the note to search fo.",   "Notes",            true,  false},
    {"txtRTN",      "Search Criterea",     "Enter routing number to search for.",        "RoutingNumber",    false, false},
    {"txtAct",      "Search Criterea",     "Enter account number to search for.",        "AccountNumber",    false, false},
    {"txtCCNum",    "Search Criterea",     "Enter credit card cumber to search for.",    "CreditCardNumber", false, false},
    {"txtBankName", "Search Criterea",     "Enter bank name to search for.",             "BankName",         false, false},
    {"txtBankCity", "Search Criterea",     "Enter bank city to search for.",             "BankCity",         false, false},
};
// clang-format on

QString knownOperator(const QString& op)
{
    for (const char* known : kOperators)
        if (op == QLatin1String(known))
            return op;
    // The operator box offers only the list; anything else is read as its initial choice.
    return QStringLiteral("Like");
}

// The numeric value of a typed amount as a plain decimal; text that is no number reads as its leading
// number, as the amount search always has.
QString plainNumber(const QString& text)
{
    const std::optional<double> n = us::parseNumber(text);
    return us::plain(n ? *n : us::leadingNumber(text));
}

// A typed amount in exact decimals, so that its cents survive at any size; beyond the range, as a double.
QString plainAmount(const QString& text)
{
    try {
        if (const std::optional<Money> amount = Money::parse(text))
            return amount->toString();
    } catch (const MoneyRangeError&) {
    }
    return plainNumber(text);
}

bool isDateField(const QString& field)
{
    return field == QLatin1String("Date") || field == QLatin1String("DeliveryDate");
}

QString dateLiteral(const QDateTime& when)
{
    return QLatin1Char('#') + us::generalDate(when) + QLatin1Char('#');
}

QString dayLiteral(QDate day)
{
    return dateLiteral(QDateTime(day, QTime(0, 0)));
}

// A date typed without a time names a whole day, and drafts carry the time they were made: "= 2/1/26" is
// every draft of that day, "> 2/1/26" begins the day after. A typed time is compared as it stands.
QString dateCondition(const QString& column, const QString& op, const QDateTime& when)
{
    const QString c = QLatin1Char('[') + column + QLatin1Char(']');
    if (when.time() != QTime(0, 0))
        return QStringLiteral("%1 %2 %3").arg(c, op, dateLiteral(when));
    const QString day = dayLiteral(when.date());
    const QString next = dayLiteral(when.date().addDays(1));
    if (op == QLatin1String("="))
        return QStringLiteral("%1 >= %2 AND %1 < %3").arg(c, day, next);
    if (op == QLatin1String("<>"))
        return QStringLiteral("(%1 < %2 OR %1 >= %3)").arg(c, day, next);
    if (op == QLatin1String(">"))
        return QStringLiteral("%1 >= %2").arg(c, next);
    if (op == QLatin1String("<="))
        return QStringLiteral("%1 < %2").arg(c, next);
    return QStringLiteral("%1 %2 %3").arg(c, op, day); // ">=" and "<" from the day's first moment
}

// The drafts of the deposits that match: every deposited draft for no value, those deposited on a date
// (compared as dates are), or those of the deposit files whose names hold the text ("Like") or are it.
BuiltStatement depositStatement(const QString& op, const QString& value)
{
    QString deposits = QStringLiteral("SELECT CheckID FROM DepositedDrafts");
    const std::optional<QDateTime> when = op != QLatin1String("Like") ? us::parseDateTime(value) : std::nullopt;
    if (when)
        deposits += QStringLiteral(" WHERE ") + dateCondition(QStringLiteral("DepositDate"), op, *when);
    else if (op == QLatin1String("Like") && !value.isEmpty())
        deposits += QStringLiteral(" WHERE FileName LIKE ") + quoted(QLatin1Char('%') + value + QLatin1Char('%'));
    else if (!value.isEmpty())
        deposits += QStringLiteral(" WHERE FileName %1 %2").arg(op, quoted(value));
    return {QStringLiteral("SELECT * FROM checks WHERE CheckID IN (%1) ORDER BY CheckID;").arg(deposits), {}};
}

} // namespace

QString quoted(const QString& text)
{
    QString doubled = text;
    doubled.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + doubled + QLatin1Char('\'');
}

// The free condition chooses drafts: it may read the drafts (a subquery on Checks included) but no other
// table, or a UNION could list the accounts and their password hashes to anyone allowed to select. The
// engine enforces that whatever the text says (StatementOrigin::Operator); this word check only gives the
// operator the plain message before the engine is asked.
bool readsBeyondDrafts(const QString& condition)
{
    static const QStringList others{
        QStringLiteral("USERS"),  QStringLiteral("USERLOGS"),  QStringLiteral("USERLOGS_QUERY"),
        QStringLiteral("MAPS"),   QStringLiteral("MAPFIELDS"), QStringLiteral("SYSTEM"),
        QStringLiteral("DBINFO"), QStringLiteral("TCHECKS"),   QStringLiteral("CHECKS_DELETED"),
        QStringLiteral("UNION"),  QStringLiteral("INTERSECT"), QStringLiteral("EXCEPT")};
    for (const SqlToken& t : SqlTokenizer::tokenize(condition)) {
        // Double quotes hold text in the program's dialect: a name in them is left to the engine's check.
        if (t.type != SqlToken::Type::Word && t.type != SqlToken::Type::Bracketed &&
            t.type != SqlToken::Type::Backticked)
            continue;
        const QString name = t.name().toUpper();
        if (others.contains(name) || name.startsWith(QLatin1String("SQLITE_")) ||
            name.startsWith(QLatin1String("PRAGMA_")))
            return true;
    }
    return false;
}

QString conditionRefusal(const DbError& e)
{
    // What befell the statement (a lost server, a full disk, a lock, the time limit) is told as it is, and
    // so is a database whose accounts are not set up for conditions.
    return dberr::isCircumstance(e.number()) || e.number() == dberr::NoReadPermission
               ? e.description()
               : QStringLiteral("SQL Syntax Error.");
}

QStringList selectByFields(const UserLabels& labels)
{
    QStringList fields{
        QStringLiteral("AccountNumber"),
        QStringLiteral("Address"),
        QStringLiteral("Address2"),
        QStringLiteral("Amount"),
        QStringLiteral("BankCity"),
        QStringLiteral("BankName"),
        QStringLiteral("BankState"),
        QStringLiteral("City"),
        QStringLiteral("CheckNumber"),
        QStringLiteral("ContactName"),
        QStringLiteral("CompanyName"),
        QStringLiteral("CreditCardNumber"),
        QStringLiteral("Date"),
        QStringLiteral("DeliveryDate"),
        QStringLiteral("DeliveryStatus"),
        QStringLiteral("Email"),
        QStringLiteral("Payee"),
        QStringLiteral("PostalCode"),
        QStringLiteral("Phone"),
        QStringLiteral("RoutingNumber"),
        QStringLiteral("SQL"),
        QStringLiteral("State"),
        // The drafts of a deposit file, or of the deposits of a date.
        QStringLiteral("Deposit"),
    };
    // A label of blanks names nothing, as its field shows.
    if (!labels.user1.trimmed().isEmpty())
        fields.append(labels.user1);
    if (!labels.user2.trimmed().isEmpty())
        fields.append(labels.user2);
    return fields;
}

QStringList operators()
{
    QStringList list;
    for (const char* op : kOperators)
        list.append(QString::fromLatin1(op));
    return list;
}

bool isNumericField(const QString& field)
{
    return field == QLatin1String("Amount") || field == QLatin1String("CheckNumber") ||
           field == QLatin1String("ReIssue") || field == QLatin1String("ReIssueDay");
}

QString modeStatement(SelectionMode mode)
{
    switch (mode) {
    case SelectionMode::AllRecords:
        return kAllRecords;
    case SelectionMode::Unprinted:
        return QStringLiteral("SELECT * FROM checks WHERE Printed <> TRUE;");
    default:
        return {};
    }
}

BuiltStatement selectByStatement(const QString& field, const QString& opText, const QString& value,
                                 const UserLabels& labels)
{
    const QString select = QStringLiteral("SELECT * FROM checks");
    if (field == QLatin1String("SQL")) {
        if (readsBeyondDrafts(value))
            return {{}, QStringLiteral("SQL Syntax Error.")};
        return {select + QStringLiteral(" WHERE ") + value + QLatin1Char(';'), {}};
    }
    const QString op = knownOperator(opText);
    if (field == QLatin1String("Deposit"))
        return depositStatement(op, value);
    if (isNumericField(field)) {
        if (value.isEmpty())
            return {{}, QStringLiteral("Need search criteria.")};
        const std::optional<double> n = us::parseNumber(value);
        if (!n)
            return {{}, QStringLiteral("Search field must be numeric for this operation.")};
        const QString number = field == QLatin1String("Amount") ? plainAmount(value) : us::plain(*n);
        return {QStringLiteral("%1 WHERE [%2] %3 %4 ORDER BY %2;").arg(select, field, op, number), {}};
    }
    // A user-field label stands for its column, which it names in brackets in the order too.
    QString column = field;
    QString order = field;
    if (!labels.user2.trimmed().isEmpty() && field == labels.user2)
        column = QStringLiteral("User2");
    else if (!labels.user1.trimmed().isEmpty() && field == labels.user1)
        column = QStringLiteral("User1");
    if (column != field)
        order = QLatin1Char('[') + column + QLatin1Char(']');
    if (value.isEmpty())
        return {QStringLiteral("%1 ORDER BY %2;").arg(select, order), {}};
    // Dates compare as dates; "Like" matches the date as it is displayed.
    if (isDateField(column) && op != QLatin1String("Like")) {
        const std::optional<QDateTime> when = us::parseDateTime(value);
        if (!when)
            return {{}, QStringLiteral("Search field must be a date for this operation.")};
        return {QStringLiteral("%1 WHERE %2 ORDER BY %3;").arg(select, dateCondition(column, op, *when), order), {}};
    }
    // "Like" matches the start of the field; "=" compares the whole of it.
    const QString pattern = op == QLatin1String("Like") ? value + QLatin1Char('%') : value;
    return {QStringLiteral("%1 WHERE [%2] %3 %4 ORDER BY %5;").arg(select, column, op, quoted(pattern), order), {}};
}

BuiltStatement dateRangeStatement(const QString& start, const QString& end)
{
    if (!us::isDate(start))
        return {{}, QStringLiteral("Start date is invalid.")};
    if (!us::isDate(end))
        return {{}, QStringLiteral("End date is invalid.")};
    // Both texts read as dates, so neither can carry anything but a date into the statement. An end date
    // without a time includes its whole day, as drafts carry the time they were made.
    const QDateTime from = *us::parseDateTime(start);
    const QDateTime to = *us::parseDateTime(end);
    const QString upTo = to.time() == QTime(0, 0) ? QStringLiteral("date < ") + dayLiteral(to.date().addDays(1))
                                                  : QStringLiteral("date <= ") + dateLiteral(to);
    return {QStringLiteral("SELECT * FROM checks WHERE date >= %1 AND %2;").arg(dateLiteral(from), upTo), {}};
}

std::optional<SearchField> searchField(const QString& currentField, const UserLabels& labels)
{
    // An empty CurrentField equals an empty label: before any field had the focus, the user-field search.
    if (currentField == labels.user1)
        return SearchField{kCriterea, QStringLiteral("Enter ") + labels.user1 + QStringLiteral(" to search for."),
                           QStringLiteral("User1")};
    if (currentField == labels.user2)
        return SearchField{kCriterea, QStringLiteral("Enter ") + labels.user2 + QStringLiteral(" to search for."),
                           QStringLiteral("User2")};
    for (const SearchRow& row : kSearchRows)
        if (currentField == QLatin1String(row.control))
            return SearchField{QString::fromLatin1(row.title), QString::fromLatin1(row.prompt),
                               QString::fromLatin1(row.column), row.contains, row.numeric};
    return std::nullopt;
}

std::optional<SearchField> searchFieldForColumn(const QString& column, const UserLabels& labels)
{
    if (column == QLatin1String("User1") && !labels.user1.isEmpty())
        return searchField(labels.user1, labels);
    if (column == QLatin1String("User2") && !labels.user2.isEmpty())
        return searchField(labels.user2, labels);
    for (const SearchRow& row : kSearchRows)
        if (column == QLatin1String(row.column))
            return SearchField{QString::fromLatin1(row.title), QString::fromLatin1(row.prompt),
                               QString::fromLatin1(row.column), row.contains, row.numeric};
    return std::nullopt;
}

QString noSearchColumnMessage()
{
    return QStringLiteral("Search looks in the column of the current cell: click a cell of the column to search, "
                          "then Search.");
}

QString columnNotSearchedMessage(const QString& caption)
{
    return QStringLiteral("The column \"%1\" cannot be searched: click a cell of another column, then Search.")
        .arg(caption);
}

QString searchStatement(const SearchField& field, const QString& text)
{
    if (field.numeric)
        return QStringLiteral("SELECT * FROM checks WHERE [%1] = %2 ORDER BY [%1];")
            .arg(field.column, field.column == QLatin1String("Amount") ? plainAmount(text) : plainNumber(text));
    const QString pattern = (field.contains ? QStringLiteral("%") : QString()) + text + QLatin1Char('%');
    return QStringLiteral("SELECT * FROM checks WHERE [%1] LIKE %2 ORDER BY [%1];").arg(field.column, quoted(pattern));
}

QString findTitle(const QString& column)
{
    return QStringLiteral("Search ") + column;
}

QString findPrompt(const QString& column)
{
    return QStringLiteral("Enter ") + column + QStringLiteral(" to search for.") + QLatin1Char('\n') +
           QStringLiteral("You may enter the just the beginning of the field.") + QLatin1Char('\n') +
           QStringLiteral("For example: 'JO' will find JOHNSON, JOANS and JOSEPH");
}

QString findStatement(const QString& column, const QString& text)
{
    return QStringLiteral("SELECT * FROM checks WHERE [%1] like %2 ORDER BY %1;")
        .arg(column, quoted(text + QLatin1Char('%')));
}

} // namespace selection

void Selection::select(const QString& sql, StatementOrigin origin)
{
    // The draft being typed is written before its record set goes.
    m_data.writeEdit();
    const QString before = m_data.recordSource();
    const StatementOrigin beforeOrigin = m_data.recordSourceOrigin();
    m_data.setRecordSource(sql, origin);
    try {
        m_data.open();
    } catch (...) {
        m_data.setRecordSource(before, beforeOrigin);
        throw;
    }
    m_data.notify(DataControl::Reason::Requery);
}

void Selection::reselect()
{
    if (m_data.refresh())
        m_data.notify(DataControl::Reason::Requery);
}

bool Selection::setDataMode(SelectionMode mode)
{
    if (mode == SelectionMode::None) {
        m_data.asker().inform(QStringLiteral("State Error"));
        return false;
    }
    const QString sql = selection::modeStatement(mode);
    if (!sql.isEmpty()) {
        try {
            select(sql);
            return true;
        } catch (const DbError&) {
            // Reported by the refresh below, as any refresh of the data control is.
        }
    }
    reselect();
    return true;
}

void Selection::refreshSelectBy(const QString& field, const QString& op, const QString& value)
{
    const BuiltStatement built = selection::selectByStatement(field, op, value, m_labels);
    if (built.stopped()) {
        m_data.asker().inform(built.message);
        return;
    }
    const bool free = field == QLatin1String("SQL");
    try {
        select(built.sql, free ? StatementOrigin::Operator : StatementOrigin::Program);
    } catch (const DbError& e) {
        // The free condition is the operator's own SQL: any refusal of it, a write or a second statement
        // included, reads as a syntax error and leaves the selection as it was.
        if (free && e.number() == dberr::Cancelled)
            return; // stopped by the operator's own Cancel: nothing to say
        m_data.asker().inform(free ? selection::conditionRefusal(e)
                                   : QString::number(e.number()) + QStringLiteral(": ") + e.description());
    }
}

void Selection::refreshDateRange(const QString& start, const QString& end)
{
    const BuiltStatement built = selection::dateRangeStatement(start, end);
    if (built.stopped()) {
        m_data.asker().inform(built.message);
        return;
    }
    try {
        select(built.sql);
    } catch (const DbError& e) {
        m_data.asker().inform(QString::number(e.number()) + QStringLiteral(": ") + e.description());
        m_data.setRecordSource(selection::kAllRecords);
        reselect();
    }
}

bool Selection::search(const QString& currentField)
{
    const std::optional<SearchField> field = selection::searchField(currentField, m_labels);
    return field && searchBy(*field);
}

bool Selection::searchColumn(const QString& column, const QString& caption)
{
    const std::optional<SearchField> field = selection::searchFieldForColumn(column, m_labels);
    if (!field) {
        m_data.asker().inform(column.isEmpty() ? selection::noSearchColumnMessage()
                                               : selection::columnNotSearchedMessage(caption),
                              QStringLiteral("Search"));
        return false;
    }
    return searchBy(*field);
}

bool Selection::searchBy(const SearchField& field)
{
    const std::optional<QString> text = m_data.asker().input(field.prompt, field.title);
    if (!text || text->isEmpty())
        return false;
    try {
        select(selection::searchStatement(field, *text));
    } catch (const DbError& e) {
        m_data.reportError(e.number(), e.description());
        return false;
    }
    return true;
}

bool Selection::allRecords()
{
    try {
        select(selection::kAllRecords);
    } catch (const DbError&) {
        return false;
    }
    return true;
}

void Selection::findByColumn(const QString& column)
{
    if (column.isEmpty())
        return;
    const std::optional<QString> text =
        m_data.asker().input(selection::findPrompt(column), selection::findTitle(column));
    // A cancelled box changes nothing; an empty answer selects every draft whose field is not empty.
    if (!text)
        return;
    try {
        select(selection::findStatement(column, *text));
    } catch (const DbError& e) {
        m_data.reportError(e.number(), e.description());
    }
}

void Selection::showAll()
{
    try {
        select(selection::kAllRecords);
    } catch (const DbError& e) {
        m_data.reportError(e.number(), e.description());
    }
}

void Selection::subDataRefresh()
{
    if (!m_data.hasRecords())
        return;
    RecordSet* rs = m_data.recordset();
    const QVariant mark = !rs->bof() && !rs->eof() ? rs->bookmark() : QVariant();
    if (!m_data.refresh())
        return;
    if (mark.isValid()) {
        try {
            m_data.recordset()->setBookmark(mark);
        } catch (const DbError&) {
            // The draft is no longer in the selection: the first one is current.
        }
    }
    m_data.notify(DataControl::Reason::Requery);
}

} // namespace vellora
