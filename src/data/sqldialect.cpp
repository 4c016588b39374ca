#include "data/sqldialect.h"

#include "common/usformat.h"
#include "data/columnkind.h"
#include "data/dberror.h"
#include "data/engine.h"
#include "data/schema.h"
#include "data/sqltokenizer.h"

#include <QHash>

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

// A statement of the dialect's own schema reads; none when the schema cannot be read (a file that is
// not a database is reported by the statement being made, not here).
std::unique_ptr<EngineStatement> prepareQuietly(Engine& engine, const char* sql)
{
    try {
        return engine.prepare(QByteArrayView(sql), StatementOrigin::Program);
    } catch (const DbError&) {
        return nullptr;
    }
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
    return amountsInDollars(out.join(QString()), Schema::moneyColumns());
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

QString SqlDialect::amountsInDollars(const QString& engineSql, const QSet<QString>& moneyColumns)
{
    if (moneyColumns.isEmpty())
        return engineSql;
    const QList<SqlToken> tokens = SqlTokenizer::tokenize(engineSql);
    const qsizetype first = SqlTokenizer::nextSignificant(tokens, -1);
    if (first < 0)
        return engineSql;
    const SqlToken& verb = tokens[first];
    const bool insert = verb.isWord("INSERT") || verb.isWord("REPLACE");
    const bool update = verb.isWord("UPDATE");
    if (!(insert || update || verb.isWord("SELECT") || verb.isWord("WITH") || verb.isWord("DELETE")))
        return engineSql;
    const qsizetype n = tokens.size();
    const auto isMoney = [&](qsizetype i) {
        return i >= 0 && tokens[i].isName() && moneyColumns.contains(tokens[i].name().toUpper());
    };
    // What goes around each token: the stored form of a written amount outside, the dollars of a read one inside.
    QStringList outerBefore(n), innerBefore(n), innerAfter(n), outerAfter(n);
    QSet<qsizetype> written; // names that are written to, not read
    const auto storeWhole = [&](qsizetype from, qsizetype to) {
        if (from < 0 || to < from)
            return;
        outerBefore[from] += QLatin1String("vl_units(");
        outerAfter[to].prepend(u')');
    };

    int depth = 0;
    // The levels whose SELECT returns its rows as they are: the statement's own, and the body of each
    // query a WITH names, whose columns the statement then reads (and converts) once.
    std::vector<bool> returnsAsStored{true};
    bool withPrefix = verb.isWord("WITH"); // still among the WITH's named queries
    int resultLevel = -1;                  // the level whose SELECT's result list the tokens are in
    bool keyList = false;                  // in the outermost ORDER BY or GROUP BY
    // INSERT: which places of the column list are amounts, then the VALUES rows.
    enum class Insert { Before, Columns, AfterColumns, Values, Done } ins = Insert::Before;
    QList<bool> moneyPlaces;
    qsizetype place = 0;
    qsizetype itemStart = -1;
    qsizetype itemEnd = -1;
    // UPDATE: the amount assigned in SET, from its first token to its last.
    bool inSet = false;
    qsizetype setStart = -1;
    qsizetype setEnd = -1;
    bool setMoney = false;
    qsizetype chainStart = 0;
    qsizetype beforeChain = -1;
    for (qsizetype i = 0; i < n; ++i) {
        const SqlToken& tok = tokens[i];
        if (tok.type == T::Space || tok.type == T::Comment)
            continue;
        const qsizetype prev = SqlTokenizer::previousSignificant(tokens, i);
        const qsizetype next = SqlTokenizer::nextSignificant(tokens, i);
        const bool afterDot = prev >= 0 && tokens[prev].isSymbol(".");
        const bool open = tok.isSymbol("(");
        const bool close = tok.isSymbol(")");

        // The writes' places.
        if (insert) {
            if (ins == Insert::Before && depth == 0 && open) {
                ins = Insert::Columns;
            } else if (ins == Insert::Columns && depth == 1) {
                if (close)
                    ins = Insert::AfterColumns;
                else if (tok.isSymbol(","))
                    ++place;
                else if (tok.isName()) {
                    moneyPlaces.resize(place + 1);
                    moneyPlaces[place] = isMoney(i);
                    written.insert(i);
                }
            } else if ((ins == Insert::AfterColumns || ins == Insert::Before) && depth == 0 && tok.isWord("VALUES")) {
                ins = Insert::Values;
            } else if ((ins == Insert::AfterColumns || ins == Insert::Before) && depth == 0 &&
                       (tok.isWord("SELECT") || tok.isWord("WITH") || tok.isWord("DEFAULT"))) {
                ins = Insert::Done; // a copy keeps the stored forms
            } else if (ins == Insert::Values) {
                if (depth == 0 && open) {
                    place = 0;
                    itemStart = -1;
                } else if (depth == 1 && (tok.isSymbol(",") || close)) {
                    if (moneyPlaces.value(place))
                        storeWhole(itemStart, itemEnd);
                    ++place;
                    itemStart = -1;
                } else if (depth >= 1) {
                    if (itemStart < 0)
                        itemStart = i;
                    itemEnd = i;
                } else if (depth == 0 && !tok.isSymbol(",")) {
                    ins = Insert::Done; // ON CONFLICT, RETURNING
                }
            }
        }
        if (update && depth == 0) {
            const bool ends = tok.isWord("WHERE") || tok.isWord("FROM") || tok.isWord("RETURNING") ||
                              tok.isWord("ORDER") || tok.isWord("LIMIT") || tok.type == T::Semicolon;
            if (inSet && (tok.isSymbol(",") || ends)) {
                if (setMoney)
                    storeWhole(setStart, setEnd);
                setStart = -1;
                setMoney = false;
            }
            if (tok.isWord("SET")) {
                inSet = true;
            } else if (ends) {
                inSet = false;
            } else if (inSet && next >= 0 && tokens[next].isSymbol("=") && tok.isName() && setStart < 0 &&
                       (prev < 0 || tokens[prev].isWord("SET") || tokens[prev].isSymbol(","))) {
                written.insert(i);
                setMoney = isMoney(i);
                setStart = -2; // the expression starts after "="
            } else if (inSet && setStart == -2 && tok.isSymbol("=")) {
                setStart = -3;
            } else if (inSet && setStart == -3) {
                setStart = i;
                setEnd = i;
            } else if (inSet && setStart >= 0) {
                setEnd = i;
            }
        } else if (update && inSet && setStart >= 0) {
            setEnd = i;
        }

        if (open) {
            ++depth;
            returnsAsStored.resize(std::size_t(depth) + 1);
            returnsAsStored[std::size_t(depth)] = withPrefix && depth == 1 && prev >= 0 &&
                                                  (tokens[prev].isWord("AS") || tokens[prev].isWord("MATERIALIZED"));
        } else if (close) {
            if (resultLevel == depth)
                resultLevel = -1;
            --depth;
        } else if (tok.isWord("SELECT") && depth >= 0 && returnsAsStored[std::size_t(depth)]) {
            if (depth == 0)
                withPrefix = false;
            resultLevel = depth;
            if (depth == 0)
                keyList = false;
        } else if (tok.isWord("FROM") && resultLevel == depth)
            resultLevel = -1;
        else if (depth == 0 && tok.isWord("BY") && prev >= 0 &&
                 (tokens[prev].isWord("ORDER") || tokens[prev].isWord("GROUP")))
            keyList = true;
        else if (depth == 0 && (tok.isWord("LIMIT") || tok.isWord("HAVING") || tok.isWord("WINDOW")))
            keyList = false;

        // The reads.
        if (tok.isName() && !afterDot) {
            chainStart = i;
            beforeChain = prev;
        }
        if (!isMoney(i) || written.contains(i))
            continue;
        if (next >= 0 && (tokens[next].isSymbol(".") || tokens[next].isSymbol("(")))
            continue; // a qualifier or a function of that name
        if (prev >= 0 && tokens[prev].isWord("AS"))
            continue; // an alias
        const SqlToken* before = beforeChain >= 0 ? &tokens[beforeChain] : nullptr;
        const SqlToken* after = next >= 0 ? &tokens[next] : nullptr;
        const bool endsTerm = after == nullptr || after->isSymbol(",") || after->type == T::Semicolon;
        if (resultLevel == depth && before != nullptr &&
            (before->isWord("SELECT") || before->isWord("DISTINCT") || before->isWord("ALL") ||
             before->isSymbol(",")) &&
            (endsTerm || after->isWord("FROM") || after->isWord("AS") ||
             (after->isName() && !continuesExpression(*after))))
            continue; // returned as it is
        if (depth == 0 && keyList && before != nullptr && (before->isWord("BY") || before->isSymbol(",")) &&
            (endsTerm || after->isWord("ASC") || after->isWord("DESC") || after->isWord("NULLS") ||
             after->isWord("LIMIT") || after->isWord("HAVING") || after->isWord("ORDER") || after->isWord("WINDOW")))
            continue; // sorted or grouped by as it is
        // The engine's own function: whole dollars stay whole numbers, as the file's numbers always read, and
        // an engine that keeps amounts in dollars gives them back as they are.
        innerBefore[chainStart] += QLatin1String("vl_dollars(");
        innerAfter[i] += u')';
    }
    if (update && inSet && setMoney)
        storeWhole(setStart, setEnd);

    QString out;
    out.reserve(engineSql.size() + 32);
    for (qsizetype i = 0; i < n; ++i)
        out += outerBefore[i] + innerBefore[i] + tokens[i].text + innerAfter[i] + outerAfter[i];
    return out;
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
        if (tok.isName() && !afterDot)
            chainStart = out.size();
        out.append(tok.text);
        if (!tok.isName() || beforeDot || next < 0 || !dateColumns.contains(tok.name().toUpper()))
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

QSet<QString> SqlDialect::dateColumnsOf(Engine& engine)
{
    QSet<QString> columns;
    // The engine directly: this runs while a statement is being made.
    try {
        for (const CatalogObject& object : engine.objects())
            for (const CatalogColumn& column : engine.columns(object.name))
                if (columnKindFromDeclaredType(column.declaredType).kind == ColumnKind::DateTime)
                    columns.insert(column.name.toUpper());
    } catch (const DbError&) {
        return {};
    }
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
        const bool alone = tok.isName() && prev >= 0 && opensCondition(tokens[prev]) && like >= 0 &&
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

QSet<QString> SqlDialect::prefixSearchColumnsOf(Engine& engine)
{
    QSet<QString> indexed;
    QSet<QString> notText;
    // The engine directly: this runs while a statement is being made.
    const std::unique_ptr<EngineStatement> st = prepareQuietly(
        engine, "SELECT upper(p.name), p.type, "
                "  EXISTS (SELECT 1 FROM pragma_index_list(m.name) AS l, pragma_index_xinfo(l.name) AS x "
                "          WHERE x.seqno = 0 AND x.key = 1 AND x.name = p.name AND upper(x.coll) = 'NOCASE') "
                "FROM sqlite_master AS m, pragma_table_info(m.name) AS p WHERE m.type IN ('table', 'view')");
    if (!st)
        return {};
    while (st->step() == StepResult::Row) {
        const QString name = QString::fromUtf8(st->text(0));
        if (!hasTextAffinity(QString::fromUtf8(st->text(1))))
            notText.insert(name);
        else if (st->int64(2) != 0)
            indexed.insert(name);
    }
    return indexed - notText;
}

} // namespace vellora
