#include "data/sqldialect.h"

#include "common/usformat.h"
#include "data/dberror.h"
#include "data/sqltokenizer.h"

#include <QHash>

namespace vellora {

const QSet<QString>& SqlDialect::dateColumns()
{
    static const QSet<QString> columns{QStringLiteral("DATE"), QStringLiteral("DELIVERYDATE"),
                                       QStringLiteral("DATEENTERED"), QStringLiteral("DATEMODIFIED"),
                                       QStringLiteral("LOGDATE")};
    return columns;
}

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
    return t.type == T::Word || t.type == T::Bracketed || t.type == T::DoubleQuoted;
}

} // namespace

QString SqlDialect::translate(const QString& sql)
{
    const QList<SqlToken> tokens = SqlTokenizer::tokenize(sql);
    QStringList out;
    out.reserve(tokens.size());
    const qsizetype n = tokens.size();
    qsizetype chainStart = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const SqlToken& tok = tokens[i];
        const qsizetype prev = SqlTokenizer::previousSignificant(tokens, i);
        const qsizetype next = SqlTokenizer::nextSignificant(tokens, i);
        const bool afterDot = prev >= 0 && tokens[prev].isSymbol(".");
        const bool beforeDot = next >= 0 && tokens[next].isSymbol(".");

        // A date column in front of LIKE is matched through its displayed text; a qualified name (c.Date)
        // is wrapped from its qualifier on.
        if (isNameToken(tok) && !afterDot)
            chainStart = out.size();
        auto wrapIfDateLike = [&](const QString& rendered) -> QString {
            if (beforeDot || next < 0 || !dateColumns().contains(tok.name().toUpper()))
                return rendered;
            qsizetype k = next;
            if (tokens[k].isWord("NOT"))
                k = SqlTokenizer::nextSignificant(tokens, k);
            if (k < 0 || !tokens[k].isWord("LIKE"))
                return rendered;
            out.insert(chainStart, QStringLiteral("vl_datetext("));
            return rendered + u')';
        };

        switch (tok.type) {
        case T::Bracketed:
            out.append(wrapIfDateLike(quoteIdentifier(tok.name())));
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
            if (afterDot) {
                out.append(wrapIfDateLike(tok.text));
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
            out.append(wrapIfDateLike(tok.text));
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
    return out.join(QString());
}

} // namespace vellora
