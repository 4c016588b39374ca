#include "data/statement.h"

#include "common/money.h"
#include "common/usformat.h"
#include "data/dberror.h"
#include "data/sqldialect.h"
#include "data/sqltokenizer.h"

#include <QDateTime>
#include <sqlite3.h>

namespace vellora {

Statement::Statement(DatabasePtr db, const QString& engineSql, StatementOrigin origin)
    : m_db(std::move(db)), m_origin(origin)
{
    // Which columns hold dates, and which are indexed text, is known only here, from the database's schema.
    const bool like = engineSql.contains(QLatin1String("LIKE"), Qt::CaseInsensitive);
    const QByteArray utf8 =
        (like ? SqlDialect::rangeForPrefixLike(
                    SqlDialect::matchDatesAsDisplayed(engineSql, SqlDialect::dateColumnsOf(m_db->handle())),
                    SqlDialect::prefixSearchColumnsOf(m_db->handle()))
              : engineSql)
            .toUtf8();
    const char* tail = nullptr;
    const int rc = m_db->prepare(utf8, &m_stmt, &tail, origin);
    if (rc != SQLITE_OK)
        throwEngineError(m_db->handle(), rc);
    if (m_stmt == nullptr)
        throw DbError(dberr::SyntaxError, QStringLiteral("The statement is empty."));
    // Exactly one statement: text after it may only be blanks, comments and semicolons.
    const QString rest = QString::fromUtf8(tail, static_cast<qsizetype>(utf8.constData() + utf8.size() - tail));
    for (const SqlToken& t : SqlTokenizer::tokenize(rest)) {
        if (t.type != SqlToken::Type::Space && t.type != SqlToken::Type::Comment &&
            t.type != SqlToken::Type::Semicolon) {
            sqlite3_finalize(m_stmt);
            m_stmt = nullptr;
            throw DbError(dberr::ReadOnlyRefused, QStringLiteral("Only one statement can be run at a time."));
        }
    }
    const int n = sqlite3_column_count(m_stmt);
    m_kinds.reserve(n);
    for (int i = 0; i < n; ++i) {
        const char* decl = sqlite3_column_decltype(m_stmt, i);
        m_kinds.append(columnKindFromDeclaredType(decl != nullptr ? QString::fromUtf8(decl) : QString()));
    }
}

Statement::~Statement()
{
    sqlite3_finalize(m_stmt);
}

void Statement::bind(int index, const QVariant& value)
{
    int rc = SQLITE_OK;
    if (!value.isValid() || value.isNull()) {
        rc = sqlite3_bind_null(m_stmt, index);
    } else if (value.metaType() == QMetaType::fromType<Money>()) {
        // An amount binds in its stored form, whole ten-thousandths.
        rc = sqlite3_bind_int64(m_stmt, index, value.value<Money>().tenThousandths());
    } else {
        switch (value.typeId()) {
        case QMetaType::Bool:
            rc = sqlite3_bind_int(m_stmt, index, value.toBool() ? -1 : 0);
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            rc = sqlite3_bind_int64(m_stmt, index, value.toLongLong());
            break;
        case QMetaType::ULongLong:
            rc = sqlite3_bind_int64(m_stmt, index, static_cast<sqlite3_int64>(value.toULongLong()));
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(m_stmt, index, value.toDouble());
            break;
        case QMetaType::QDateTime: {
            const QByteArray t = us::toStorage(value.toDateTime()).toUtf8();
            rc = sqlite3_bind_text(m_stmt, index, t.constData(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QDate: {
            const QByteArray t = us::toStorage(QDateTime(value.toDate(), QTime(0, 0))).toUtf8();
            rc = sqlite3_bind_text(m_stmt, index, t.constData(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QByteArray: {
            const QByteArray b = value.toByteArray();
            rc = sqlite3_bind_blob(m_stmt, index, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray t = value.toString().toUtf8();
            rc = sqlite3_bind_text(m_stmt, index, t.constData(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
            break;
        }
        }
    }
    if (rc != SQLITE_OK)
        throwEngineError(m_db->handle(), rc);
}

void Statement::bindUtf8(int index, QByteArrayView text)
{
    const int rc = sqlite3_bind_text(m_stmt, index, text.isNull() ? "" : text.data(), static_cast<int>(text.size()),
                                     SQLITE_STATIC);
    if (rc != SQLITE_OK)
        throwEngineError(m_db->handle(), rc);
}

void Statement::bindAll(const QVariantList& values)
{
    const int expected = sqlite3_bind_parameter_count(m_stmt);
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
        return finishStep(m_db->step(m_stmt));
    // The operator's statement has its time in the engine, from its first row to its last; the program's
    // own work between rows (writing a file, say) does not count.
    const auto started = std::chrono::steady_clock::now();
    const int rc = m_db->step(m_stmt, started + (Session::operatorTimeLimit() - m_spent));
    m_spent += std::chrono::steady_clock::now() - started;
    if ((rc & 0xff) == SQLITE_INTERRUPT && m_db->lastStepTimedOut()) {
        sqlite3_reset(m_stmt);
        throw DbError(dberr::TimedOut, timeLimitText(Session::operatorTimeLimit()));
    }
    return finishStep(rc);
}

bool Statement::finishStep(int rc)
{
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    sqlite3_reset(m_stmt);
    throwEngineError(m_db->handle(), rc);
}

QString Statement::timeLimitText(std::chrono::milliseconds limit)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit + std::chrono::milliseconds(999));
    return QStringLiteral("The condition ran past its time limit of %1 second%2 and was stopped.")
        .arg(seconds.count())
        .arg(seconds.count() == 1 ? QString() : QStringLiteral("s"));
}

void Statement::reset()
{
    m_spent = {};
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

qint64 Statement::run(const QVariantList& values)
{
    reset();
    bindAll(values);
    while (step()) {
    }
    return m_db->lastChanges();
}

int Statement::columnCount() const
{
    return static_cast<int>(m_kinds.size());
}

QString Statement::columnName(int i) const
{
    return QString::fromUtf8(sqlite3_column_name(m_stmt, i));
}

ColumnKindInfo Statement::columnKind(int i) const
{
    return m_kinds.value(i);
}

bool Statement::isNull(int i) const
{
    return sqlite3_column_type(m_stmt, i) == SQLITE_NULL;
}

qint64 Statement::int64(int i) const
{
    return sqlite3_column_int64(m_stmt, i);
}

bool Statement::isReadOnly() const
{
    return sqlite3_stmt_readonly(m_stmt) != 0;
}

QVariant Statement::value(int i) const
{
    const int type = sqlite3_column_type(m_stmt, i);
    if (type == SQLITE_NULL)
        return {};
    auto text = [&]() {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, i)),
                                 sqlite3_column_bytes(m_stmt, i));
    };
    auto integer = [&]() -> QVariant {
        const qint64 v = sqlite3_column_int64(m_stmt, i);
        if (v >= INT_MIN && v <= INT_MAX)
            return static_cast<int>(v);
        return v;
    };
    switch (m_kinds[i].kind) {
    case ColumnKind::YesNo:
        if (type == SQLITE_INTEGER || type == SQLITE_FLOAT)
            return sqlite3_column_double(m_stmt, i) != 0.0 ? -1 : 0;
        return text();
    case ColumnKind::DateTime:
        if (type == SQLITE_TEXT) {
            const auto* raw = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, i));
            if (const auto d = dateTimeFromStorage(raw, sqlite3_column_bytes(m_stmt, i)))
                return *d;
            return text();
        }
        break;
    case ColumnKind::Money:
        // Whole ten-thousandths; a double here was written in dollars before amounts were kept whole.
        try {
            if (type == SQLITE_INTEGER)
                return QVariant::fromValue(Money::fromTenThousandths(sqlite3_column_int64(m_stmt, i)));
            if (type == SQLITE_FLOAT)
                return QVariant::fromValue(Money::fromDouble(sqlite3_column_double(m_stmt, i)));
        } catch (const MoneyRangeError&) {
            return sqlite3_column_double(m_stmt, i);
        }
        break;
    case ColumnKind::Double:
        if (type == SQLITE_INTEGER || type == SQLITE_FLOAT)
            return sqlite3_column_double(m_stmt, i);
        break;
    case ColumnKind::Text:
        return text();
    default:
        break;
    }
    switch (type) {
    case SQLITE_INTEGER:
        return integer();
    case SQLITE_FLOAT:
        return sqlite3_column_double(m_stmt, i);
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(m_stmt, i)), sqlite3_column_bytes(m_stmt, i));
    default:
        return text();
    }
}

} // namespace vellora
