#include "data/databaseaddress.h"

#include <algorithm>
#include <QByteArray>
#include <QList>
#include <QRegularExpression>

namespace vellora::address {

namespace {

// A secret in an address: its value from `start`, `length` characters, within the whole setting that
// carries it, [pairStart, pairEnd) (the key and its value, or the ':' and the password of a URL's user part).
struct Span {
    qsizetype start = 0;
    qsizetype length = 0;
    qsizetype pairStart = 0;
    qsizetype pairEnd = 0;
    bool queryParameter = false; // a URL's "key=value", which goes with one of its '?' or '&'
};

// The keys whose values are secrets (password, sslpassword), however they are spelt: percent-encoded (as
// libpq decodes a URL's keys) and in any case.
bool isSecretKey(const QString& key)
{
    const QString decoded = QString::fromUtf8(QByteArray::fromPercentEncoding(key.trimmed().toUtf8()));
    return decoded.endsWith(QLatin1String("password"), Qt::CaseInsensitive);
}

bool isUrl(const QString& t)
{
    return t.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           t.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

// The values of a URL's query ("key=value&key=value") from `from` on whose keys are secret.
void querySecrets(const QString& s, qsizetype from, QList<Span>& spans)
{
    qsizetype start = from;
    while (start <= s.size()) {
        qsizetype end = s.indexOf(u'&', start);
        if (end < 0)
            end = s.size();
        const qsizetype equals = s.indexOf(u'=', start);
        if (equals >= 0 && equals < end && isSecretKey(s.mid(start, equals - start)))
            spans.append({equals + 1, end - equals - 1, start, end, true});
        start = end + 1;
    }
}

// postgresql://user:secret@host,host2:5432/dbname?key=value&password=secret, read as libpq reads it: the
// user part runs to the first '@' before any '/'. Where an address is odd enough to be read two ways
// (a '?' before the '@'), both readings are hidden.
QList<Span> urlSecrets(const QString& s)
{
    QList<Span> spans;
    const qsizetype after = s.indexOf(QLatin1String("://")) + 3;
    qsizetype p = after;
    while (p < s.size() && s[p] != u'@' && s[p] != u'/')
        ++p;
    qsizetype hostStart = after;
    if (p < s.size() && s[p] == u'@') {
        const qsizetype colon = s.indexOf(u':', after);
        if (colon >= 0 && colon < p)
            spans.append({colon + 1, p - colon - 1, colon, p});
        hostStart = p + 1;
    }
    const qsizetype query = s.indexOf(u'?', hostStart);
    if (query >= 0)
        querySecrets(s, query + 1, spans);
    const qsizetype early = s.indexOf(u'?', after);
    if (early >= 0 && early < hostStart)
        querySecrets(s, early + 1, spans);
    return spans;
}

// host=h password=secret sslpassword='sec ret', read as libpq reads a keyword string: a value in single
// quotes runs to the closing quote, any other to the next blank, and a backslash takes the next character
// as it is. Reading stops at the first thing that is no "key = value".
QList<Span> keywordSecrets(const QString& s)
{
    QList<Span> spans;
    const qsizetype n = s.size();
    qsizetype p = 0;
    const auto skipBlanks = [&] {
        while (p < n && s[p].isSpace())
            ++p;
    };
    for (;;) {
        skipBlanks();
        if (p >= n)
            break;
        const qsizetype keyStart = p;
        while (p < n && s[p] != u'=' && !s[p].isSpace())
            ++p;
        const QString key = s.mid(keyStart, p - keyStart);
        skipBlanks();
        if (p >= n || s[p] != u'=')
            break;
        ++p;
        skipBlanks();
        const qsizetype valueStart = p;
        if (p < n && s[p] == u'\'') {
            ++p;
            while (p < n && s[p] != u'\'')
                p += s[p] == u'\\' ? 2 : 1;
            p = std::min(p + 1, n);
        } else {
            while (p < n && !s[p].isSpace())
                p += s[p] == u'\\' ? 2 : 1;
            p = std::min(p, n);
        }
        if (isSecretKey(key))
            spans.append({valueStart, p - valueStart, keyStart, p});
    }
    return spans;
}

// The secrets of a trimmed server address, the last first.
QList<Span> secrets(const QString& address)
{
    QList<Span> spans = isUrl(address) ? urlSecrets(address) : keywordSecrets(address);
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.start > b.start; });
    return spans;
}

} // namespace

bool isServer(const QString& location)
{
    const QString t = location.trimmed();
    if (isUrl(t))
        return true;
    // A keyword string starts with one of libpq's keywords and an equals sign.
    static const QRegularExpression keywords(
        QStringLiteral("^(host|hostaddr|port|dbname|user|service|sslmode|application_name|options|password|"
                       "sslpassword|passfile|connect_timeout|client_encoding|target_session_attrs)\\s*=\\s*\\S"),
        QRegularExpression::CaseInsensitiveOption);
    return keywords.match(t).hasMatch();
}

QString shown(const QString& location)
{
    if (!isServer(location))
        return location;
    QString s = location.trimmed();
    // From the end, so that the earlier positions stay; where two readings overlap, once.
    qsizetype limit = s.size();
    for (const Span& span : secrets(s)) {
        const qsizetype end = std::min(span.start + span.length, limit);
        if (span.length > 0 && span.start < end)
            s.replace(span.start, end - span.start, QLatin1String("***"));
        limit = std::min(limit, span.start);
    }
    return s;
}

bool carriesPassword(const QString& location)
{
    if (!isServer(location))
        return false;
    const QList<Span> spans = secrets(location.trimmed());
    return std::any_of(spans.begin(), spans.end(), [](const Span& s) { return s.length > 0; });
}

QString withoutPassword(const QString& location)
{
    if (!isServer(location))
        return location;
    QString s = location.trimmed();
    qsizetype limit = s.size();
    for (const Span& span : secrets(s)) {
        if (span.length == 0 || span.pairEnd > limit)
            continue;
        qsizetype from = span.pairStart;
        qsizetype to = span.pairEnd;
        // A query's setting goes with the '&' after it, or the last one with the '?' or '&' before it.
        if (span.queryParameter) {
            if (to < s.size() && s[to] == u'&')
                ++to;
            else if (from > 0)
                --from;
        }
        s.remove(from, to - from);
        limit = from;
    }
    return s.trimmed();
}

} // namespace vellora::address
