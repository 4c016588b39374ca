/*
 * Wraps one prepared engine statement taken from a session and turns its columns into Qt values.
 * The constructor may rewrite LIKE conditions using schema facts, prepares exactly one statement
 * and records each column's kind from its declared type. Callers then reset, bind and step, and
 * run does all three; value() picks its conversion from the recorded kind. Statements the operator
 * runs share a single time budget across all of their steps, and reset restarts that budget.
 * RowReading calls holdForReads when it is built and releaseAfterReads when it is destroyed.
 */
#include "data/statement.h"

#include "common/money.h"
#include "common/usformat.h"
#include "data/dberror.h"
#include "data/sqldialect.h"
#include "data/sqltokenizer.h"

#include <climits>
#include <QDateTime>

namespace vellora {

Statement::Statement(DatabasePtr db, const QString& engineSql, StatementOrigin origin)
    : m_db(std::move(db)), m_origin(origin)
{
    // Which columns hold dates, and which are indexed text, is known only here, from the database's schema.
    QByteArray utf8;
    // A case-insensitive substring test, so the catalog facts are fetched only when the text might
    // hold a LIKE.
    if (engineSql.contains(QLatin1String("LIKE"), Qt::CaseInsensitive)) {
        const Session::CatalogFacts facts = m_db->catalogFacts();
        utf8 = SqlDialect::rangeForPrefixLike(SqlDialect::matchDatesAsDisplayed(engineSql, facts.dateColumns),
                                              facts.prefixSearchColumns)
                   .toUtf8();
    } else {
        utf8 = engineSql.toUtf8();
    }
    qsizetype consumed = 0;
    m_stmt = m_db->prepare(utf8, origin, &consumed);
    if (!m_stmt)
        throw DbError(dberr::SyntaxError, QStringLiteral("The statement is empty."));
    // Exactly one statement: text after it may only be blanks, comments and semicolons.
    const QString rest = QString::fromUtf8(QByteArrayView(utf8).sliced(consumed));
    for (const SqlToken& t : SqlTokenizer::tokenize(rest)) {
        if (t.type != SqlToken::Type::Space && t.type != SqlToken::Type::Comment &&
            t.type != SqlToken::Type::Semicolon) {
            // The destructor does not run when a constructor throws, so the prepared statement is
            // handed back here.
            m_db->finishStatement(std::move(m_stmt));
            throw DbError(dberr::ReadOnlyRefused, QStringLiteral("Only one statement can be run at a time."));
        }
    }
    const int n = m_stmt->columnCount();
    m_kinds.reserve(n);
    for (int i = 0; i < n; ++i)
        m_kinds.append(columnKindFromDeclaredType(QString::fromUtf8(m_stmt->declaredType(i))));
}

Statement::~Statement()
{
    if (m_stmt)
        m_db->finishStatement(std::move(m_stmt));
}

void Statement::bind(int index, const QVariant& value)
{
    if (!value.isValid() || value.isNull()) {
        m_stmt->bindNull(index);
        return;
    }
    // Checked before the switch because a Money value matches none of the switch's type ids and
    // would otherwise be bound as text.
    if (value.metaType() == QMetaType::fromType<Money>()) {
        // An amount binds in its stored form, whole ten-thousandths, or in dollars where the statement's
        // amounts are dollars.
        if (m_amountsInDollars)
            m_stmt->bindDollars(index, value.value<Money>().tenThousandths());
        else
            m_stmt->bindAmount(index, value.value<Money>().tenThousandths());
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        // True binds as -1, the same form value() gives back for YesNo columns.
        m_stmt->bindInt64(index, value.toBool() ? -1 : 0);
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        m_stmt->bindInt64(index, value.toLongLong());
        break;
    case QMetaType::ULongLong:
        m_stmt->bindInt64(index, static_cast<qint64>(value.toULongLong()));
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        m_stmt->bindDouble(index, value.toDouble());
        break;
    case QMetaType::QDateTime:
        m_stmt->bindText(index, us::toStorage(value.toDateTime()).toUtf8());
        break;
    case QMetaType::QDate:
        // A bare date binds as that date at midnight.
        m_stmt->bindText(index, us::toStorage(QDateTime(value.toDate(), QTime(0, 0))).toUtf8());
        break;
    case QMetaType::QByteArray:
        m_stmt->bindBlob(index, value.toByteArray());
        break;
    default:
        m_stmt->bindText(index, value.toString().toUtf8());
        break;
    }
}

void Statement::bindUtf8(int index, QByteArrayView text)
{
    m_stmt->bindText(index, text, false);
}

void Statement::bindAll(const QVariantList& values)
{
    const int expected = m_stmt->parameterCount();
    // Parameter positions are 1-based, so the list maps value k to position k + 1, and its length
    // must match the count exactly.
    if (values.size() != expected)
        throw DbError(
            dberr::SyntaxError,
            QStringLiteral("The statement takes %1 parameters; %2 were given.").arg(expected).arg(values.size()));
    for (int i = 0; i < values.size(); ++i)
        bind(i + 1, values[i]);
}

bool Statement::step()
{
    if (m_origin == StatementOrigin::Program)
        return finishStep(m_db->step(*m_stmt));
    // The operator's statement has its time in the engine, from its first row to its last; the program's
    // own work between rows (writing a file, say) does not count.
    const auto started = std::chrono::steady_clock::now();
    // Each step's deadline is what remains of the budget; for example with a 5 s limit and 3.2 s
    // already spent, this step may run for 1.8 s.
    const StepResult result = m_db->step(*m_stmt, started + (Session::operatorTimeLimit() - m_spent));
    m_spent += std::chrono::steady_clock::now() - started;
    // A timeout is reported only when the session saw the deadline pass and the engine reported
    // cancellation; any other failure is thrown by finishStep.
    if (result == StepResult::Failed && m_db->lastStepTimedOut() && m_stmt->stepError().number() == dberr::Cancelled)
        throw DbError(dberr::TimedOut, timeLimitText(Session::operatorTimeLimit()));
    return finishStep(result);
}

bool Statement::finishStep(StepResult result)
{
    if (result == StepResult::Row)
        return true;
    if (result == StepResult::Done)
        return false;
    // Any result that is neither a row nor done is thrown as the statement's step error.
    throw m_stmt->stepError();
}

QString Statement::timeLimitText(std::chrono::milliseconds limit)
{
    // Rounds up to whole seconds: 1500 ms gives 2 seconds, 1000 ms gives "1 second".
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit + std::chrono::milliseconds(999));
    return QStringLiteral("The condition ran past its time limit of %1 second%2 and was stopped.")
        .arg(seconds.count())
        .arg(seconds.count() == 1 ? QString() : QStringLiteral("s"));
}

void Statement::reset()
{
    // Restarting the budget lets each run of an operator statement have the full time limit.
    m_spent = {};
    m_db->resetStatement(*m_stmt);
    m_stmt->clearBindings();
}

qint64 Statement::run(const QVariantList& values)
{
    reset();
    bindAll(values);
    while (step()) {
    }
    // Gives the session's count of changes after the last step.
    return m_db->lastChanges();
}

int Statement::columnCount() const
{
    return static_cast<int>(m_kinds.size());
}

QString Statement::columnName(int i) const
{
    return QString::fromUtf8(m_stmt->columnName(i));
}

ColumnKindInfo Statement::columnKind(int i) const
{
    // QList::value returns a default ColumnKindInfo for an index out of range.
    return m_kinds.value(i);
}

bool Statement::isNull(int i) const
{
    return m_stmt->valueType(i) == ValueType::Null;
}

qint64 Statement::int64(int i) const
{
    return m_stmt->int64(i);
}

std::optional<qint64> Statement::amountUnits(int i) const
{
    return m_stmt->amountUnits(i);
}

bool Statement::isReadOnly() const
{
    return m_stmt->isReadOnly();
}

ValueType Statement::valueType(int i) const
{
    return m_stmt->valueType(i);
}

double Statement::real(int i) const
{
    return m_stmt->real(i);
}

QByteArrayView Statement::utf8(int i) const
{
    return m_stmt->text(i);
}

QByteArrayView Statement::blob(int i) const
{
    return m_stmt->blob(i);
}

Statement::RowReading::RowReading(const Statement& statement) : m_statement(*statement.m_stmt)
{
    m_statement.holdForReads();
}

Statement::RowReading::~RowReading()
{
    m_statement.releaseAfterReads();
}

QVariant Statement::value(int i) const
{
    const ValueType type = m_stmt->valueType(i);
    if (type == ValueType::Null)
        return {};
    auto text = [&]() { return QString::fromUtf8(m_stmt->text(i)); };
    auto integer = [&]() -> QVariant {
        const qint64 v = m_stmt->int64(i);
        if (v >= INT_MIN && v <= INT_MAX)
            return static_cast<int>(v);
        return v;
    };
    const bool number = type == ValueType::Integer || type == ValueType::Double;
    // The declared kind comes first; a stored value that doesn't suit it falls through to the
    // plain conversion by storage type below.
    switch (m_kinds[i].kind) {
    case ColumnKind::YesNo:
        if (number)
            return m_stmt->real(i) != 0.0 ? -1 : 0;
        return text();
    case ColumnKind::DateTime:
        if (type == ValueType::Text) {
            const QByteArrayView raw = m_stmt->text(i);
            // Text that doesn't parse as a stored date comes back as the raw text.
            if (const auto d = dateTimeFromStorage(raw.data(), static_cast<int>(raw.size())))
                return *d;
            return text();
        }
        break;
    case ColumnKind::Money:
        try {
            if (const std::optional<qint64> units = m_stmt->amountUnits(i))
                return QVariant::fromValue(Money::fromTenThousandths(*units));
        } catch (const MoneyRangeError&) {
            // An amount outside Money's range comes back as a double; an empty result from
            // amountUnits falls through to the plain conversion.
            return m_stmt->real(i);
        }
        break;
    case ColumnKind::Double:
        if (number)
            return m_stmt->real(i);
        break;
    case ColumnKind::Text:
        // Always text, even when the stored value is a number.
        return text();
    default:
        break;
    }
    switch (type) {
    case ValueType::Integer:
        // Fits an int when it can, so 42 is an int and 3000000000 is a qint64.
        return integer();
    case ValueType::Double:
        return m_stmt->real(i);
    case ValueType::Blob: {
        const QByteArrayView b = m_stmt->blob(i);
        // QByteArray copies the bytes here, so the value stays valid after the row changes.
        return QByteArray(b.data(), b.size());
    }
    default:
        return text();
    }
}

} // namespace vellora
