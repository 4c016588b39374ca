/*
 * Reads an engine SQL statement token by token without running it and fills the SelectShape parts
 * only when the text is one SELECT of plain column names from one table, followed by at most
 * WHERE, ORDER BY and LIMIT in that order. Any other form returns early with singleTable false.
 * Trailing blanks are dropped first. The select list is then checked token by token, and the table
 * and its optional alias are read. A loop records where each clause word and its body begin, so
 * each clause's text can be cut out between them.
 */
#include "data/selectshape.h"

#include "data/sqltokenizer.h"

namespace vellora {

namespace {

using T = SqlToken::Type;

// Words that begin a clause or a join. A name after FROM, or after the table, that is one of these
// is not a table or an alias.
bool isClauseWord(const SqlToken& t)
{
    static const char* const words[] = {"WHERE",     "ORDER",  "LIMIT", "GROUP", "HAVING", "UNION", "EXCEPT",
                                        "INTERSECT", "WINDOW", "JOIN",  "INNER", "LEFT",   "RIGHT", "CROSS",
                                        "NATURAL",   "FULL",   "OUTER", "ON",    "USING"};
    for (const char* w : words)
        if (t.isWord(w))
            return true;
    return false;
}

// Joins the token texts in [from, to) exactly as written, so quoting and inner spacing survive;
// only the two ends are trimmed.
QString joinTokens(const QList<SqlToken>& tokens, qsizetype from, qsizetype to)
{
    QString s;
    for (qsizetype i = from; i < to; ++i)
        s += tokens[i].text;
    return s.trimmed();
}

} // namespace

SelectShape SelectShape::parse(const QString& engineSql)
{
    SelectShape shape;
    QList<SqlToken> tokens = SqlTokenizer::tokenize(engineSql);
    // Trailing spaces, semicolons and comments go first, so "SELECT a FROM t;" still parses. A
    // semicolon left anywhere else later rejects the text as a second statement.
    while (!tokens.isEmpty() &&
           (tokens.last().type == T::Space || tokens.last().type == T::Semicolon || tokens.last().type == T::Comment))
        tokens.removeLast();
    qsizetype i = SqlTokenizer::nextSignificant(tokens, -1);
    if (i < 0)
        return shape;
    // isQuery is set before the SELECT test, so a WITH query is reported as a query but never as
    // the simple form.
    shape.isQuery = tokens[i].isWord("SELECT") || tokens[i].isWord("WITH");
    if (!tokens[i].isWord("SELECT"))
        return shape;
    // The select list runs from just after SELECT to FROM, so selectList keeps whatever spacing
    // and comments stand between them.
    const qsizetype listStart = i + 1;
    i = SqlTokenizer::nextSignificant(tokens, i);
    if (i < 0 || tokens[i].isWord("DISTINCT") || tokens[i].isWord("ALL"))
        return shape;
    // The select list: plain column names only (no expressions, no totals).
    qsizetype fromAt = -1;
    for (; i >= 0; i = SqlTokenizer::nextSignificant(tokens, i)) {
        const SqlToken& t = tokens[i];
        if (t.isWord("FROM")) {
            fromAt = i;
            break;
        }
        // Names, dots, commas and stars pass. AS and anything else end the parse, so an aliased
        // column ("a AS b") or a call's parenthesis is not the simple form.
        if ((t.isName() && !t.isWord("AS")) || t.isSymbol(".") || t.isSymbol(",") || t.isSymbol("*"))
            continue;
        return shape;
    }
    if (fromAt < 0)
        return shape;
    const qsizetype tableAt = SqlTokenizer::nextSignificant(tokens, fromAt);
    // A subquery's "(" or a clause word such as WHERE directly after FROM ends the parse.
    if (tableAt < 0 || !tokens[tableAt].isName() || isClauseWord(tokens[tableAt]))
        return shape;
    QString ref = tokens[tableAt].text;
    // One past the table, or later one past the alias, marks where the from text ends.
    qsizetype afterTable = tableAt + 1;
    qsizetype k = SqlTokenizer::nextSignificant(tokens, tableAt);
    if (k >= 0 && (tokens[k].isSymbol(".") || tokens[k].isSymbol("(")))
        return shape; // schema-qualified, or a table-valued function
    if (k >= 0 && tokens[k].isWord("AS"))
        k = SqlTokenizer::nextSignificant(tokens, k);
    // For "FROM Checks c WHERE x", c becomes tableRef and from is "Checks c". For "FROM Checks
    // WHERE x", WHERE is a clause word, so tableRef stays "Checks".
    if (k >= 0 && tokens[k].isName() && !isClauseWord(tokens[k])) {
        ref = tokens[k].text;
        afterTable = k + 1;
        k = SqlTokenizer::nextSignificant(tokens, k);
    }
    // Only WHERE, ORDER BY and LIMIT may follow one table, in that order.
    enum Clause { None, Where, Order, Limit };
    Clause clause = None;
    qsizetype clauseStart[4] = {-1, -1, -1, -1};
    qsizetype clauseWordAt[4] = {-1, -1, -1, -1};
    // Counts parentheses so that a WHERE or ORDER inside a subquery or a call is not taken as a
    // clause of this statement.
    int depth = 0;
    for (qsizetype j = k; j >= 0; j = SqlTokenizer::nextSignificant(tokens, j)) {
        const SqlToken& t = tokens[j];
        if (t.isSymbol("("))
            ++depth;
        else if (t.isSymbol(")"))
            --depth;
        if (depth != 0)
            continue;
        Clause next = None;
        if (t.isWord("WHERE"))
            next = Where;
        else if (t.isWord("ORDER"))
            next = Order;
        else if (t.isWord("LIMIT"))
            next = Limit;
        if (next != None) {
            // Clause values rise Where < Order < Limit, so a repeated clause or one out of order,
            // such as LIMIT before WHERE, ends the parse.
            if (next <= clause)
                return shape;
            clause = next;
            clauseWordAt[next] = j;
            // ORDER must be followed by BY. The body then starts after BY, so orderBy holds only
            // the terms.
            if (next == Order) {
                j = SqlTokenizer::nextSignificant(tokens, j);
                if (j < 0 || !tokens[j].isWord("BY"))
                    return shape;
            }
            // A clause word with nothing after it, such as a trailing WHERE, ends the parse.
            const qsizetype body = SqlTokenizer::nextSignificant(tokens, j);
            if (body < 0)
                return shape;
            clauseStart[next] = body;
            continue;
        }
        // Before any clause only the table and alias may stand, so any further token there means a
        // second table or a join. Inside a clause, a join word or a semicolon still ends the
        // parse.
        if (clause == None || isClauseWord(t) || t.type == T::Semicolon)
            return shape; // a join, a second table, totals or a second statement
    }
    if (depth != 0)
        return shape;
    // A clause runs from its body to the word of the next clause that was found, or to the end.
    // For "WHERE a = 1 LIMIT 5" this gives where "a = 1" and limit "5".
    auto clauseText = [&](Clause c) -> QString {
        if (clauseStart[c] < 0)
            return {};
        qsizetype end = tokens.size();
        for (int later = c + 1; later <= Limit; ++later) {
            if (clauseWordAt[later] >= 0) {
                end = clauseWordAt[later];
                break;
            }
        }
        return joinTokens(tokens, clauseStart[c], end);
    };
    shape.singleTable = true;
    shape.selectList = joinTokens(tokens, listStart, fromAt);
    // table is the token's unquoted name, while tableRef and from keep the text as written.
    shape.table = tokens[tableAt].name();
    shape.tableRef = ref;
    shape.from = joinTokens(tokens, tableAt, afterTable);
    shape.where = clauseText(Where);
    shape.orderBy = clauseText(Order);
    shape.limit = clauseText(Limit);
    return shape;
}

} // namespace vellora
