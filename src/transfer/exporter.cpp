#include "transfer/exporter.h"

#include "common/money.h"
#include "common/usformat.h"
#include "data/connection.h"
#include "data/dberror.h"
#include "data/selectshape.h"
#include "data/sqldialect.h"
#include "data/statement.h"
#include "register/selection.h"
#include "security/commandrights.h"
#include "transfer/spreadsheettext.h"

#include <algorithm>
#include <cstring>
#include <QDate>
#include <QSaveFile>

namespace vellora {

namespace {

// Written to the file in blocks of about this size.
constexpr qsizetype kFlushAt = 1 << 20;
// How many rows pass between looks at the stop request and reports of progress.
constexpr qint64 kRowsPerReport = 1024;

void appendQuoted(QByteArray& out, const char* text, qsizetype length)
{
    const char* end = text + length;
    while (text < end) {
        const auto* quote = static_cast<const char*>(std::memchr(text, '"', static_cast<size_t>(end - text)));
        if (quote == nullptr) {
            out.append(text, end - text);
            return;
        }
        out.append(text, quote - text + 1);
        out.append('"');
        text = quote + 1;
    }
}

// A text as it stands; for a spreadsheet, one that it would read as a formula gets an apostrophe first,
// which makes it text there (the import takes it away again).
void appendText(QByteArray& out, QByteArrayView text, bool guard)
{
    if (guard && spreadsheet::needsGuard(text))
        out.append('\'');
    appendQuoted(out, text.data(), text.size());
}

void appendColumnText(QByteArray& out, const Statement& s, int i, bool guard)
{
    appendText(out, s.utf8(i), guard);
}

void appendLatin1(QByteArray& out, const QString& text)
{
    out.append(text.toLatin1());
}

bool readDigits(const char* text, int length, int& value)
{
    value = 0;
    for (int k = 0; k < length; ++k) {
        if (text[k] < '0' || text[k] > '9')
            return false;
        value = value * 10 + (text[k] - '0');
    }
    return true;
}

void appendTwoDigits(QByteArray& out, int value)
{
    out.append(char('0' + value / 10));
    out.append(char('0' + value % 10));
}

// A date-time as the program stores it (yyyy-MM-dd HH:mm:ss) in the program's general form, M/d/yyyy
// h:mm:ss AM, straight from its digits: the same text us::generalDate gives, at a fraction of the cost a
// million rows would pay for a QDateTime each. False for any other text.
bool appendStoredDate(QByteArray& out, const char* t, int length)
{
    if (length != 19 || t[4] != '-' || t[7] != '-' || t[10] != ' ' || t[13] != ':' || t[16] != ':')
        return false;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!readDigits(t, 4, year) || !readDigits(t + 5, 2, month) || !readDigits(t + 8, 2, day) ||
        !readDigits(t + 11, 2, hour) || !readDigits(t + 14, 2, minute) || !readDigits(t + 17, 2, second))
        return false;
    if (year < 100 || !QDate::isValid(year, month, day) || hour > 23 || minute > 59 || second > 59)
        return false;
    const bool hasTime = hour != 0 || minute != 0 || second != 0;
    // A time alone is kept on the zero date and shown without it.
    const bool timeOnly = hasTime && year == 1899 && month == 12 && day == 30;
    if (!timeOnly) {
        out.append(QByteArray::number(month)).append('/').append(QByteArray::number(day)).append('/');
        out.append(QByteArray::number(year));
    }
    if (hasTime) {
        if (!timeOnly)
            out.append(' ');
        out.append(QByteArray::number(hour % 12 == 0 ? 12 : hour % 12)).append(':');
        appendTwoDigits(out, minute);
        out.append(':');
        appendTwoDigits(out, second);
        out.append(hour < 12 ? " AM" : " PM");
    }
    return true;
}

// One value in the form the program shows it with no format given: yes/no as True or False, dates in the
// general form, money and numbers in plain decimals, text as it is (guarded, see appendText); null as
// nothing. Numbers, amounts and dates are written by the program, never as a formula, and stay as they
// are. The value's quotes are doubled; the caller writes the surrounding ones.
void appendValue(QByteArray& out, const Statement& s, int i, ColumnKind kind, bool guard)
{
    const ValueType type = s.valueType(i);
    if (type == ValueType::Null)
        return;
    const bool number = type == ValueType::Integer || type == ValueType::Double;
    switch (kind) {
    case ColumnKind::YesNo:
        if (number) {
            out.append(s.real(i) != 0.0 ? "True" : "False");
            return;
        }
        break;
    case ColumnKind::DateTime:
        if (type == ValueType::Text) {
            const QByteArrayView text = s.utf8(i);
            const int length = static_cast<int>(text.size());
            if (appendStoredDate(out, text.data(), length))
                return;
            if (const auto when = dateTimeFromStorage(text.data(), length)) {
                appendLatin1(out, us::generalDate(*when));
                return;
            }
        }
        break;
    case ColumnKind::Money:
        // Exact to the ten-thousandth; a number beyond an amount's range is written as the engine has it.
        if (type == ValueType::Integer || type == ValueType::Double || type == ValueType::Text) {
            try {
                if (const std::optional<qint64> units = s.amountUnits(i)) {
                    appendLatin1(out, Money::fromTenThousandths(*units).toString());
                    return;
                }
            } catch (const MoneyRangeError&) {
                if (type == ValueType::Double) {
                    appendLatin1(out, us::plain(s.real(i)));
                    return;
                }
            }
        }
        break;
    case ColumnKind::Text:
        appendColumnText(out, s, i, guard);
        return;
    default:
        break;
    }
    if (type == ValueType::Integer) {
        out.append(QByteArray::number(s.int64(i)));
    } else if (type == ValueType::Double) {
        appendLatin1(out, us::plain(s.real(i)));
    } else if (type == ValueType::Blob) {
        appendText(out, s.blob(i), guard);
    } else {
        appendColumnText(out, s, i, guard);
    }
}

// "select [A],[B]"
QString selectList(const QStringList& columns)
{
    QString sql = QStringLiteral("select ");
    for (const QString& name : columns)
        sql += QLatin1Char('[') + name + QLatin1String("],");
    if (sql.endsWith(u','))
        sql.chop(1);
    return sql;
}

// The file in blocks, each write checked.
class BlockWriter {
public:
    explicit BlockWriter(QSaveFile& file) : m_file(file) { m_block.reserve(kFlushAt + 64 * 1024); }
    QByteArray& block() { return m_block; }
    void flushIfFull()
    {
        if (m_block.size() >= kFlushAt)
            flush();
    }
    void flush()
    {
        if (!m_block.isEmpty() && m_file.write(m_block) != m_block.size())
            throw ExportError(
                QStringLiteral("%1 could not be written: %2").arg(m_file.fileName(), m_file.errorString()));
        m_block.clear();
    }

private:
    QSaveFile& m_file;
    QByteArray m_block;
};

} // namespace

QStringList Exporter::availableColumns() const
{
    // The engine names the columns of a query that returns no row.
    const auto probe = m_db.prepare(QStringLiteral("select * from Checks where 0=1"));
    QStringList names;
    for (int i = 0; i < probe->columnCount(); ++i)
        names << probe->columnName(i);
    return names;
}

QString Exporter::delimiterFor(const QString& fileName)
{
    const QString ending = fileName.right(3).toUpper();
    if (ending == QLatin1String("TXT"))
        return QStringLiteral("\t");
    if (ending == QLatin1String("CSV"))
        return QStringLiteral(",");
    return {};
}

QString Exporter::query(const QStringList& columns)
{
    return selectList(columns) + QStringLiteral(" from Checks order by CheckID");
}

QByteArray Exporter::quotedField(const QByteArray& utf8)
{
    QByteArray out;
    appendQuoted(out, utf8.constData(), utf8.size());
    return out;
}

QStringList Exporter::tableSpelling(const QStringList& columns) const
{
    if (columns.isEmpty())
        throw ExportError(QStringLiteral("There are no fields to export."));
    const QStringList table = availableColumns();
    QStringList spelt;
    for (const QString& name : columns) {
        // Only names the table has reach the statement, so a column list never changes what it does.
        const auto it = std::find_if(table.begin(), table.end(),
                                     [&](const QString& c) { return c.compare(name, Qt::CaseInsensitive) == 0; });
        if (it == table.end())
            throw ExportError(QStringLiteral("'%1' is not a field of the drafts.").arg(name));
        spelt << *it;
    }
    return spelt;
}

QString Exporter::statementFor(const ExportRequest& request, const QStringList& columns) const
{
    if (request.chosen) {
        // Record numbers only: figures, never text, reach the statement.
        QStringList numbers;
        numbers.reserve(request.ids.size());
        for (const qint64 id : request.ids)
            numbers << QString::number(id);
        return selectList(columns) +
               (numbers.isEmpty() ? QStringLiteral(" from Checks where 1 = 0")
                                  : QStringLiteral(" from Checks where CheckID in (") + numbers.join(u',') + u')') +
               QStringLiteral(" order by CheckID");
    }
    if (request.condition.trimmed().isEmpty())
        return query(columns);
    // The condition chooses drafts exactly as in the window's "SQL" selection; the line break keeps a
    // trailing comment in it from reaching the closing parenthesis. Rows come in record order whatever
    // the columns chosen.
    QString drafts = selection::selectByStatement(QStringLiteral("SQL"), {}, request.condition, {}).sql;
    if (drafts.endsWith(u';'))
        drafts.chop(1);
    return selectList(columns) + QStringLiteral(" from (") + drafts + QStringLiteral("\n) order by CheckID");
}

namespace {

// Prepares the statement and refuses anything but one query that only reads.
std::unique_ptr<Statement> prepareReadOnly(const Connection& db, const QString& sql, StatementOrigin origin)
{
    const SelectShape shape = SelectShape::parse(SqlDialect::translate(sql));
    auto statement = db.prepare(sql, origin);
    if (!shape.isQuery || !statement->isReadOnly())
        throw DbError(dberr::ReadOnlyRefused, QStringLiteral("Only a query that reads drafts can choose them."));
    return statement;
}

// A statement with the operator's condition may read only the drafts.
StatementOrigin originOf(const ExportRequest& request)
{
    return request.condition.trimmed().isEmpty() ? StatementOrigin::Program : StatementOrigin::Operator;
}

} // namespace

qint64 Exporter::count(const ExportRequest& request) const
{
    const QString sql = statementFor(request, tableSpelling(request.columns));
    const auto statement =
        prepareReadOnly(m_db, QStringLiteral("select count(*) from (") + sql + QStringLiteral(")"), originOf(request));
    return statement->step() ? statement->int64(0) : 0;
}

ExportOutcome Exporter::write(const ExportRequest& request, const ExportProgress& progress, std::stop_token stop) const
{
    requireCommandRight(m_account, CommandId::FileExport);
    const QStringList columns = tableSpelling(request.columns);
    const auto statement = prepareReadOnly(m_db, statementFor(request, columns), originOf(request));
    const qint64 total = progress ? count(request) : 0;

    QSaveFile file(request.file);
    if (!file.open(QIODevice::WriteOnly))
        throw ExportError(QStringLiteral("%1 could not be created: %2").arg(request.file, file.errorString()));
    // Drafts carry account and routing numbers: the file is the owner's alone, as the database is.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw ExportError(QStringLiteral("%1 could not be created: %2").arg(request.file, file.errorString()));
    BlockWriter writer(file);
    QByteArray& out = writer.block();
    // Every field ends in its closing quote, so a delimiter after the last one would be the line's last
    // character and is never written; with no delimiter the fields follow one another.
    const QByteArray delimiter = delimiterFor(request.file).toLatin1();
    if (request.bom)
        out.append("\xEF\xBB\xBF");
    for (qsizetype c = 0; c < columns.size(); ++c) {
        if (c > 0)
            out.append(delimiter);
        out.append('"').append(quotedField(columns[c].toUtf8())).append('"');
    }
    out.append("\r\n");

    QList<ColumnKind> kinds;
    for (int c = 0; c < statement->columnCount(); ++c)
        kinds << statement->columnKind(c).kind;
    const Statement& s = *statement;
    const bool guard = !request.raw;
    ExportOutcome outcome;
    while (true) {
        if (outcome.rows % kRowsPerReport == 0) {
            if (stop.stop_requested()) {
                // Nothing is written: the file as it was stays.
                file.cancelWriting();
                outcome.cancelled = true;
                return outcome;
            }
            if (progress)
                progress(outcome.rows, total);
        }
        if (!statement->step())
            break;
        {
            const Statement::RowReading reading(s);
            for (int c = 0; c < kinds.size(); ++c) {
                if (c > 0)
                    out.append(delimiter);
                out.append('"');
                appendValue(out, s, c, kinds[c], guard);
                out.append('"');
            }
        }
        out.append("\r\n");
        writer.flushIfFull();
        ++outcome.rows;
    }
    writer.flush();
    // The file's own buffer goes out before the commit, which would not tell why it failed (a full disk).
    if (!file.flush() || !file.commit())
        throw ExportError(QStringLiteral("%1 could not be written: %2").arg(request.file, file.errorString()));
    if (progress)
        progress(outcome.rows, total);
    return outcome;
}

} // namespace vellora
