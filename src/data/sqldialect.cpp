#include "data/sqldialect.h"

#include "common/usformat.h"
#include "data/columnkind.h"
#include "data/dberror.h"
#include "data/schema.h"
#include "data/sqltokenizer.h"

#include <QHash>
#include <sqlite3.h>

namespace vellora {

namespace {

using T = SqlToken::Type;

QString quoteIdentifier(const QString& name)
{
    QString inner = name;
    inner.replace(u'"', QLatin1String("\"\""));
    return u'"' + inner + u'"';
}

QString quoteString(const QString& text)
{
    QString inner = text;
    inner.replace(u'\'', QLatin1String("''"));
    return u'\'' + inner + u'\'';
}

// Functions of the desktop dialect that operators use in conditions, by their engine names.
const QHash<QString, QString>& functionNames()
{
    static const QHash<QString, QString> names{
        {QStringLiteral("UCASE"), QStringLiteral("upper")},    {QStringLiteral("LCASE"), QStringLiteral("lower")},
        {QStringLiteral("LEN"), QStringLiteral("length")},     {QStringLiteral("MID"), QStringLiteral("substr")},
        {QStringLiteral("NZ"), QStringLiteral("ifnull")},      {QStringLiteral("LEFT"), QStringLiteral("vl_left")},
        {QStringLiteral("RIGHT"), QStringLiteral("vl_right")}, {QStringLiteral("YEAR"), QStringLiteral("vl_year")},
        {QStringLiteral("MONTH"), QStringLiteral("vl_month")}, {QStringLiteral("DAY"), QStringLiteral("vl_day")},
        {QStringLiteral("NOW"), QStringLiteral("vl_now")},     {QStringLiteral("CSTR"), QStringLiteral("vl_cstr")},
    };
    return names;
}

bool isNameToken(const SqlToken& t)
{
    return t.type == T::Word || t.type == T::Bracketed || t.type == T::DoubleQuoted || t.type == T::Backticked;
}

[[noreturn]] void unclosed(const SqlToken& tok, const QString& sql)
{
    const QString what = tok.type == T::Comment        ? QStringLiteral("comment")
                         : tok.type == T::Bracketed    ? QStringLiteral("name in brackets")
                         : tok.type == T::Backticked   ? QStringLiteral("name in backticks")
                         : tok.type == T::Parameter    ? QStringLiteral("parameter")
                         : tok.type == T::DateLiteral  ? QStringLiteral("date")
                         : tok.type == T::DoubleQuoted ? QStringLiteral("text in double quotes")
                                                       : QStringLiteral("string");
    throw DbError(
        dberr::SyntaxError,
        QStringLiteral("Syntax error: the %1 %2 is never closed in query expression '%3'.").arg(what, tok.text, sql));
}

bool isComparison(const SqlToken& t)
{
    static const char* const symbols[] = {"=", "==", "<>", "!=", "<", ">", "<=", ">="};
    for (const char* s : symbols)
        if (t.isSymbol(s))
            return true;
    return false;
}

// Yes/No and On/Off stand for -1 and 0 where a value can stand. "On" is also the join keyword, so it is a
// value only after a comparison, an opening parenthesis, a comma inside a list or SET, or IN/IS/THEN/ELSE.
const char* yesNoValue(const QList<SqlToken>& tokens, qsizetype i, qsizetype prev, qsizetype next)
{
    const SqlToken& tok = tokens[i];
    const bool yes = tok.isWord("YES") || tok.isWord("ON");
    const bool no = tok.isWord("NO") || tok.isWord("OFF");
    if (!yes && !no)
        return nullptr;
    if (next >= 0 && tokens[next].isSymbol("("))
        return nullptr; // a function of that name
    if (prev >= 0 && tokens[prev].isWord("AS"))
        return nullptr; // a column alias
    if (tok.isWord("ON") || tok.isWord("NO")) {
        // NO also opens "NO ACTION" in a table's foreign keys; ON opens joins and ON CONFLICT.
        const bool valuePlace =
            prev >= 0 && (isComparison(tokens[prev]) || tokens[prev].isSymbol("(") || tokens[prev].isSymbol(",") ||
                          tokens[prev].isWord("IN") || tokens[prev].isWord("IS") || tokens[prev].isWord("NOT") ||
                          tokens[prev].isWord("THEN") || tokens[prev].isWord("ELSE") || tokens[prev].isWord("SELECT") ||
                          tokens[prev].isWord("AND") || tokens[prev].isWord("OR") || tokens[prev].isWord("VALUES"));
        if (!valuePlace || (tok.isWord("NO") && next >= 0 && tokens[next].isWord("ACTION")))
            return nullptr;
    }
    return yes ? "-1" : "0";
}

// The start of a LIKE pattern before its first wildcard, as far as it is plain ASCII (whose case folding
// the engine's text order and LIKE agree on); empty when nothing useful is left.
QString literalAsciiPrefix(const QString& pattern)
{
    QString prefix;
    for (const QChar c : pattern) {
        if (c == u'%' || c == u'_' || c.unicode() < 0x20 || c.unicode() > 0x7e)
            break;
        prefix.append(c);
    }
    return prefix;
}

// A statement's value from its quoted engine form.
QString unquoteString(const QString& literal)
{
    QString inner = literal.mid(1, literal.size() - 2);
    inner.replace(QLatin1String("''"), QLatin1String("'"));
    return inner;
}

bool opensCondition(const SqlToken& t)
{
    return t.isWord("WHERE") || t.isWord("AND") || t.isWord("OR") || t.isWord("NOT") || t.isSymbol("(");
}

bool closesCondition(const SqlToken& t)
{
    return t.isWord("AND") || t.isWord("OR") || t.isWord("ORDER") || t.isWord("GROUP") || t.isWord("LIMIT") ||
           t.isSymbol(")") || t.type == T::Semicolon;
}

bool hasTextAffinity(const QString& declaredType)
{
    const QString t = declaredType.toUpper();
    return t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("CLOB")) || t.contains(QLatin1String("TEXT"));
}

} // namespace

QString SqlDialect::translate(const QString& sql)
{
    const QList<SqlToken> tokens = SqlTokenizer::tokenize(sql);
    QStringList out;
    out.reserve(tokens.size());
    const qsizetype n = tokens.size();
    for (qsizetype i = 0; i < n; ++i) {
        const SqlToken& tok = tokens[i];
        if (tok.unterminated)
            unclosed(tok, sql);
        const qsizetype prev = SqlTokenizer::previousSignificant(tokens, i);
        const qsizetype next = SqlTokenizer::nextSignificant(tokens, i);
        const bool afterDot = prev >= 0 && tokens[prev].isSymbol(".");
        const bool beforeDot = next >= 0 && tokens[next].isSymbol(".");

        switch (tok.type) {
        case T::Bracketed:
            out.append(quoteIdentifier(tok.name()));
            break;
        case T::DoubleQuoted: {
            // Double quotes hold text in the desktop dialect.
            out.append(quoteString(tok.name()));
            break;
        }
        case T::DateLiteral: {
            const QString inner = tok.text.mid(1, tok.text.size() - 2);
            const auto when = tok.text.size() >= 2 && tok.text.endsWith(u'#') ? us::parseDateTime(inner) : std::nullopt;
            if (!when)
                throw DbError(dberr::SyntaxError,
                              QStringLiteral("Syntax error in date in query expression '%1'.").arg(tok.text));
            out.append(quoteString(us::toStorage(*when)));
            break;
        }
        case T::Word: {
            if (afterDot || beforeDot) {
                out.append(tok.text);
                break;
            }
            if (tok.isWord("TRUE")) {
                out.append(QStringLiteral("-1"));
                break;
            }
            if (tok.isWord("FALSE")) {
                out.append(QStringLiteral("0"));
                break;
            }
            if (tok.isWord("MOD")) {
                out.append(QStringLiteral("%"));
                break;
            }
            if (next >= 0 && tokens[next].isSymbol("(")) {
                const auto fn = functionNames().constFind(tok.text.toUpper());
                if (fn != functionNames().constEnd()) {
                    out.append(*fn);
                    break;
                }
            }
            if (const char* flag = yesNoValue(tokens, i, prev, next)) {
                out.append(QLatin1String(flag));
                break;
            }
            out.append(tok.text);
            break;
        }
        case T::Symbol:
            if (tok.text == QLatin1String("*") && prev >= 0 && tokens[prev].isWord("DELETE")) {
                // DELETE * FROM t: the engine knows only DELETE FROM t.
                if (i + 1 < n && tokens[i + 1].type == T::Space)
                    ++i;
                break;
            }
            if (tok.text == QLatin1String("&")) {
                out.append(QStringLiteral("||"));
                break;
            }
            out.append(tok.text);
            break;
        default:
            out.append(tok.text);
            break;
        }
    }
    return readMoneyAsDollars(out.join(QString()), Schema::moneyColumns());
}

namespace {

// Words that continue an expression after a name; any other word there is the column's alias.
bool continuesExpression(const SqlToken& t)
{
    static const char* const words[] = {"AND",    "OR",        "IS",     "IN",      "NOT",    "BETWEEN", "LIKE",
                                        "GLOB",   "REGEXP",    "MATCH",  "COLLATE", "ESCAPE", "ISNULL",  "NOTNULL",
                                        "FROM",   "WHERE",     "GROUP",  "HAVING",  "ORDER",  "LIMIT",   "UNION",
                                        "EXCEPT", "INTERSECT", "WINDOW", "FILTER",  "OVER"};
    for (const char* w : words)
        if (t.isWord(w))
            return true;
    return false;
}

} // namespace

QString SqlDialect::readMoneyAsDollars(const QString& engineSql, const QSet<QString>& moneyColumns)
{
    if (moneyColumns.isEmpty())
        return engineSql;
    const QList<SqlToken> tokens = SqlTokenizer::tokenize(engineSql);
    const qsizetype first = SqlTokenizer::nextSignificant(tokens, -1);
    if (first < 0 || !(tokens[first].isWord("SELECT") || tokens[first].isWord("WITH")))
        return engineSql;
    QStringList out;
    out.reserve(tokens.size() + 8);
    int depth = 0;
    bool resultList = false; // in the outermost SELECT's list of result columns
    bool keyList = false;    // in the outermost ORDER BY or GROUP BY
    qsizetype chainStart = 0;
    qsizetype beforeChain = -1; // the significant token before the name's qualifier
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const SqlToken& tok = tokens[i];
        const qsizetype prev = SqlTokenizer::previousSignificant(tokens, i);
        const qsizetype next = SqlTokenizer::nextSignificant(tokens, i);
        const bool afterDot = prev >= 0 && tokens[prev].isSymbol(".");
        if (tok.isSymbol("("))
            ++depth;
        else if (tok.isSymbol(")"))
            --depth;
        else if (depth == 0 && tok.isWord("SELECT")) {
            resultList = true;
            keyList = false;
        } else if (depth == 0 && tok.isWord("FROM"))
            resultList = false;
        else if (depth == 0 && tok.isWord("BY") && prev >= 0 &&
                 (tokens[prev].isWord("ORDER") || tokens[prev].isWord("GROUP")))
            keyList = true;
        else if (depth == 0 && (tok.isWord("LIMIT") || tok.isWord("HAVING") || tok.isWord("WINDOW")))
            keyList = false;
        if (isNameToken(tok) && !afterDot) {
            chainStart = out.size();
            beforeChain = prev;
        }
        out.append(tok.text);
        if (!isNameToken(tok) || !moneyColumns.contains(tok.name().toUpper()))
            continue;
        if (next >= 0 && (tokens[next].isSymbol(".") || tokens[next].isSymbol("(")))
            continue; // a qualifier or a function of that name
        if (prev >= 0 && tokens[prev].isWord("AS"))
            continue; // an alias
        const SqlToken* before = beforeChain >= 0 ? &tokens[beforeChain] : nullptr;
        const SqlToken* after = next >= 0 ? &tokens[next] : nullptr;
        const bool endsTerm = after == nullptr || after->isSymbol(",") || after->type == T::Semicolon;
        if (depth == 0 && resultList && before != nullptr &&
            (before->isWord("SELECT") || before->isWord("DISTINCT") || before->isWord("ALL") ||
             before->isSymbol(",")) &&
            (endsTerm || after->isWord("FROM") || after->isWord("AS") ||
             (isNameToken(*after) && !continuesExpression(*after))))
            continue; // returned as it is
        if (depth == 0 && keyList && before != nullptr && (before->isWord("BY") || before->isSymbol(",")) &&
            (endsTerm || after->isWord("ASC") || after->isWord("DESC") || after->isWord("NULLS") ||
             after->isWord("LIMIT") || after->isWord("HAVING") || after->isWord("ORDER") || after->isWord("WINDOW")))
            continue; // sorted or grouped by as it is
        out.insert(chainStart, QStringLiteral("("));
        out.append(QStringLiteral(" / 10000.0)"));
    }
    return out.join(QString());
}

QString SqlDialect::matchDatesAsDisplayed(const QString& engineSql, const QSet<QString>& dateColumns)
{
    if (dateColumns.isEmpty() || !engineSql.contains(QLatin1String("LIKE"), Qt::CaseInsensitive))
        return engineSql;
    const QList<SqlToken> tokens = SqlTokenizer::tokenize(engineSql);
    QStringList out;
    out.reserve(tokens.size());
    qsizetype chainStart = 0;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const SqlToken& tok = tokens[i];
        const qsizetype prev = SqlTokenizer::previousSignificant(tokens, i);
        const qsizetype next = SqlTokenizer::nextSignificant(tokens, i);
        const bool afterDot = prev >= 0 && tokens[prev].isSymbol(".");
        const bool beforeDot = next >= 0 && tokens[next].isSymbol(".");
        // A qualified name (c.Date) is wrapped from its qualifier on.
        if (isNameToken(tok) && !afterDot)
            chainStart = out.size();
        out.append(tok.text);
        if (!isNameToken(tok) || beforeDot || next < 0 || !dateColumns.contains(tok.name().toUpper()))
            continue;
        qsizetype k = next;
        if (tokens[k].isWord("NOT"))
            k = SqlTokenizer::nextSignificant(tokens, k);
        if (k < 0 || !tokens[k].isWord("LIKE"))
            continue;
        out.insert(chainStart, QStringLiteral("vl_datetext("));
        out.append(QStringLiteral(")"));
    }
    return out.join(QString());
}

QSet<QString> SqlDialect::dateColumnsOf(sqlite3* db)
{
    QSet<QString> columns;
    sqlite3_stmt* st = nullptr;
    // The engine's API directly: this runs while a statement is being made.
    const char* sql = "SELECT p.name, p.type FROM sqlite_master AS m, pragma_table_info(m.name) AS p "
                      "WHERE m.type IN ('table', 'view')";
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return columns;
    }
    while (sqlite3_step(st) == SQLITE_ROW) {
        const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
        if (columnKindFromDeclaredType(QString::fromUtf8(type != nullptr ? type : "")).kind == ColumnKind::DateTime)
            columns.insert(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))).toUpper());
    }
    sqlite3_finalize(st);
    return columns;
}

QString SqlDialect::rangeForPrefixLike(const QString& engineSql, const QSet<QString>& columns)
{
    if (columns.isEmpty() || !engineSql.contains(QLatin1String("LIKE"), Qt::CaseInsensitive))
        return engineSql;
    const QList<SqlToken> tokens = SqlTokenizer::tokenize(engineSql);
    QStringList out;
    out.reserve(tokens.size() + 8);
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const SqlToken& tok = tokens[i];
        const qsizetype prev = SqlTokenizer::previousSignificant(tokens, i);
        const qsizetype like = SqlTokenizer::nextSignificant(tokens, i);
        const qsizetype pattern = like >= 0 ? SqlTokenizer::nextSignificant(tokens, like) : -1;
        const qsizetype after = pattern >= 0 ? SqlTokenizer::nextSignificant(tokens, pattern) : -1;
        // Only "column LIKE 'text'" standing alone as a condition, with no ESCAPE or COLLATE after it: there
        // the added range binds exactly as the LIKE does.
        const bool alone = isNameToken(tok) && prev >= 0 && opensCondition(tokens[prev]) && like >= 0 &&
                           tokens[like].isWord("LIKE") && pattern >= 0 && tokens[pattern].type == T::String &&
                           (after < 0 || closesCondition(tokens[after]));
        const QString prefix = alone && columns.contains(tok.name().toUpper())
                                   ? literalAsciiPrefix(unquoteString(tokens[pattern].text))
                                   : QString();
        if (prefix.isEmpty()) {
            out.append(tok.text);
            continue;
        }
        // Every text that begins with the prefix, in any case, sorts from the prefix up to the prefix with
        // its last character, folded to lower case, one higher.
        QString upper = prefix.toLower();
        upper.back() = QChar(char16_t(upper.back().unicode() + 1));
        out.append(
            QStringLiteral("(%1 %2 %3 AND %1 >= %4 COLLATE NOCASE AND %1 < %5 COLLATE NOCASE)")
                .arg(tok.text, tokens[like].text, tokens[pattern].text, quoteString(prefix), quoteString(upper)));
        i = pattern;
    }
    return out.join(QString());
}

QSet<QString> SqlDialect::prefixSearchColumnsOf(sqlite3* db)
{
    QSet<QString> indexed;
    QSet<QString> notText;
    sqlite3_stmt* st = nullptr;
    // The engine's API directly: this runs while a statement is being made.
    const char* sql = "SELECT upper(p.name), p.type, "
                      "  EXISTS (SELECT 1 FROM pragma_index_list(m.name) AS l, pragma_index_xinfo(l.name) AS x "
                      "          WHERE x.seqno = 0 AND x.key = 1 AND x.name = p.name AND upper(x.coll) = 'NOCASE') "
                      "FROM sqlite_master AS m, pragma_table_info(m.name) AS p WHERE m.type IN ('table', 'view')";
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return {};
    }
    while (sqlite3_step(st) == SQLITE_ROW) {
        const QString name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
        if (!hasTextAffinity(QString::fromUtf8(type != nullptr ? type : "")))
            notText.insert(name);
        else if (sqlite3_column_int(st, 2) != 0)
            indexed.insert(name);
    }
    sqlite3_finalize(st);
    return indexed - notText;
}

} // namespace vellora
