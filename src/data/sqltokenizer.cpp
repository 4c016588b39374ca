/*
 * Splits SQL text into a flat list of typed tokens that follow one another with no gaps, so
 * joining every token's text gives back the input, and it never throws. tokenize walks the text
 * once and picks a branch from the current character, using the helpers for parameters and quoted
 * literals to find where each token ends. Each branch moves the position forward by at least one
 * character, so the loop always ends. nextSignificant and previousSignificant then let callers
 * skip space and comment tokens when they inspect the list.
 */
#include "data/sqltokenizer.h"

namespace vellora {

bool SqlToken::isWord(const char* upper) const
{
    // The match ignores case, so "select" written in any case matches isWord("SELECT").
    return type == Type::Word && text.compare(QLatin1String(upper), Qt::CaseInsensitive) == 0;
}

bool SqlToken::isSymbol(const char* symbol) const
{
    return type == Type::Symbol && text == QLatin1String(symbol);
}

QString SqlToken::quoted(const QString& name)
{
    // For example, a"b becomes "a""b".
    QString inner = name;
    inner.replace(u'"', QLatin1String("\"\""));
    return u'"' + inner + u'"';
}

QString SqlToken::name() const
{
    switch (type) {
    case Type::Bracketed:
        // Brackets are only stripped: literalEnd reads [ ] with no doubling, so there is no escape
        // to undo.
        return text.mid(1, text.size() - 2);
    case Type::DoubleQuoted: {
        QString inner = text.mid(1, text.size() - 2);
        inner.replace(QLatin1String("\"\""), QLatin1String("\""));
        return inner;
    }
    case Type::Backticked: {
        QString inner = text.mid(1, text.size() - 2);
        inner.replace(QLatin1String("``"), QLatin1String("`"));
        return inner;
    }
    default:
        return text;
    }
}

namespace {

// As the engine reads names: every character past ASCII belongs to a name.
bool isWordChar(QChar c)
{
    // '$' counts as a name character, so a lone "$" that no name follows becomes a Word token.
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c.unicode() >= 0x80;
}

// The engine's blanks are ASCII only; anything else past ASCII is part of a name.
bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r' || c == u'\v';
}

// The end of a named parameter (:name, @name, $name) that starts at `start`, as the engine reads it: name
// characters, "::" inside, and a "(...)" suffix running to the first blank or ")". -1 when no name follows
// the sign; `open` is set when the suffix is never closed.
qsizetype parameterEnd(const QString& s, qsizetype start, bool* open)
{
    // Counts name characters only; "::" is skipped over without counting, so "$::" alone yields
    // -1, while "$a::b" runs to its end.
    qsizetype i = start + 1;
    qsizetype named = 0;
    while (i < s.size()) {
        const QChar c = s[i];
        if (isWordChar(c)) {
            ++named;
            ++i;
        } else if (c == u'(' && named > 0) {
            ++i;
            // The suffix stops at a blank, so "$p(a b)" ends at the blank and is marked open.
            while (i < s.size() && !isBlank(s[i]) && s[i] != u')')
                ++i;
            if (i < s.size() && s[i] == u')')
                return i + 1;
            *open = true;
            return i;
        } else if (c == u':' && i + 1 < s.size() && s[i + 1] == u':') {
            i += 2;
        } else {
            break;
        }
    }
    return named > 0 ? i : -1;
}

// Reads a literal that ends with `close`; a doubled `close` inside stands for itself when `doubling` is set.
// Returns -1 when it is never closed.
qsizetype literalEnd(const QString& s, qsizetype start, QChar close, bool doubling)
{
    qsizetype i = start + 1;
    while (i < s.size()) {
        if (s[i] == close) {
            if (doubling && i + 1 < s.size() && s[i + 1] == close) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return -1;
}

} // namespace

QList<SqlToken> SqlTokenizer::tokenize(const QString& s)
{
    using T = SqlToken::Type;
    QList<SqlToken> tokens;
    qsizetype i = 0;
    const qsizetype n = s.size();
    auto push = [&](T type, qsizetype end) {
        const bool open = end < 0;
        if (open)
            end = n;
        // A negative end means the literal or comment never closed: the token takes the rest of
        // the text and is flagged unterminated.
        tokens.append({type, s.mid(i, end - i), open});
        i = end;
    };
    while (i < n) {
        const QChar c = s[i];
        bool openParameter = false;
        // Worked out before the branches so that '$' reaches the Parameter branch ahead of the
        // Word branch; for "$" with no name this is -1, and the character falls through to Word.
        const qsizetype parameter =
            c == u'$' || c == u':' || c == u'@' ? parameterEnd(s, i, &openParameter) : qsizetype(-1);
        if (isBlank(c)) {
            qsizetype j = i;
            while (j < n && isBlank(s[j]))
                ++j;
            push(T::Space, j);
        } else if (c == u'-' && i + 1 < n && s[i + 1] == u'-') {
            qsizetype j = i;
            // The line break itself is left for the next Space token.
            while (j < n && s[j] != u'\n')
                ++j;
            push(T::Comment, j);
        } else if (c == u'/' && i + 1 < n && s[i + 1] == u'*') {
            const qsizetype close = s.indexOf(QLatin1String("*/"), i + 2);
            push(T::Comment, close < 0 ? -1 : close + 2);
        } else if (c == u'\'') {
            push(T::String, literalEnd(s, i, u'\'', true));
        } else if (c == u'"') {
            push(T::DoubleQuoted, literalEnd(s, i, u'"', true));
        } else if (c == u'`') {
            push(T::Backticked, literalEnd(s, i, u'`', true));
        } else if (parameter >= 0) {
            tokens.append({T::Parameter, s.mid(i, parameter - i), openParameter});
            i = parameter;
        } else if (c == u'[') {
            push(T::Bracketed, literalEnd(s, i, u']', false));
        } else if (c == u'#') {
            push(T::DateLiteral, literalEnd(s, i, u'#', false));
        } else if (c.isDigit() || (c == u'.' && i + 1 < n && s[i + 1].isDigit())) {
            qsizetype j = i;
            // Dots are taken freely, so "1.2.3" becomes one Number token.
            while (j < n && (s[j].isDigit() || s[j] == u'.'))
                ++j;
            if (j < n && (s[j] == u'e' || s[j] == u'E')) {
                qsizetype k = j + 1;
                if (k < n && (s[k] == u'+' || s[k] == u'-'))
                    ++k;
                // The exponent counts only when a digit follows, so in "1e" the 'e' is left, and
                // the glued-word check below turns "1e" into a Word.
                if (k < n && s[k].isDigit()) {
                    while (k < n && s[k].isDigit())
                        ++k;
                    j = k;
                }
            }
            // A number glued to letters (2ndField) is a name.
            if (j < n && isWordChar(s[j])) {
                while (j < n && isWordChar(s[j]))
                    ++j;
                push(T::Word, j);
            } else {
                push(T::Number, j);
            }
        } else if (isWordChar(c)) {
            qsizetype j = i;
            while (j < n && isWordChar(s[j]))
                ++j;
            push(T::Word, j);
        } else if (c == u'?') {
            qsizetype j = i + 1;
            while (j < n && s[j].isDigit())
                ++j;
            push(T::Parameter, j);
        } else if (c == u';') {
            push(T::Semicolon, i + 1);
        } else {
            // Any character no branch above claims becomes a one-character Symbol unless it starts
            // one of these pairs, for example "<=" becomes one token and "<" followed by "x" does
            // not.
            static const char* const pairs[] = {"<>", "<=", ">=", "!=", "||", "==", "<<", ">>"};
            qsizetype len = 1;
            for (const char* p : pairs) {
                if (i + 1 < n && s[i] == QLatin1Char(p[0]) && s[i + 1] == QLatin1Char(p[1])) {
                    len = 2;
                    break;
                }
            }
            push(T::Symbol, i + len);
        }
    }
    return tokens;
}

qsizetype SqlTokenizer::nextSignificant(const QList<SqlToken>& tokens, qsizetype i)
{
    // Scanning begins at i + 1, so passing -1 looks from the first token.
    for (qsizetype j = i + 1; j < tokens.size(); ++j)
        if (tokens[j].type != SqlToken::Type::Space && tokens[j].type != SqlToken::Type::Comment)
            return j;
    return -1;
}

qsizetype SqlTokenizer::previousSignificant(const QList<SqlToken>& tokens, qsizetype i)
{
    // Scanning begins at i - 1, so passing tokens.size() looks from the last token.
    for (qsizetype j = i - 1; j >= 0; --j)
        if (tokens[j].type != SqlToken::Type::Space && tokens[j].type != SqlToken::Type::Comment)
            return j;
    return -1;
}

} // namespace vellora
