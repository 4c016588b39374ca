#include "help/helpguide.h"

#include "common/inifile.h"
#include "common/places.h"

#include <algorithm>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrlQuery>

namespace vellora {

namespace {

const QString kIndex = QStringLiteral("index.html");
const QString kSearchScheme = QStringLiteral("help");
const QString kSearchPath = QStringLiteral("search");

QString decodeEntities(QString text)
{
    static const QList<std::pair<QString, QString>> entities{
        {QStringLiteral("&nbsp;"), QStringLiteral(" ")},  {QStringLiteral("&lt;"), QStringLiteral("<")},
        {QStringLiteral("&gt;"), QStringLiteral(">")},    {QStringLiteral("&quot;"), QStringLiteral("\"")},
        {QStringLiteral("&#39;"), QStringLiteral("'")},   {QStringLiteral("&mdash;"), QStringLiteral("—")},
        {QStringLiteral("&ndash;"), QStringLiteral("–")}, {QStringLiteral("&amp;"), QStringLiteral("&")},
    };
    for (const auto& [entity, character] : entities)
        text.replace(entity, character);
    return text;
}

// The text a reader sees: no head, scripts, styles or tags, white space collapsed.
QString visibleText(const QString& html)
{
    static const QRegularExpression hidden(QStringLiteral("<(head|script|style)\\b.*?</\\1\\s*>"),
                                           QRegularExpression::CaseInsensitiveOption |
                                               QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    QString text = html;
    text.remove(hidden);
    text.replace(tag, QStringLiteral(" "));
    return decodeEntities(text).simplified();
}

QString titleOf(const QString& html, const QString& fallback)
{
    static const QRegularExpression title(QStringLiteral("<title>(.*?)</title>"),
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::DotMatchesEverythingOption);
    const auto match = title.match(html);
    const QString text = match.hasMatch() ? decodeEntities(match.captured(1)).simplified() : QString();
    return text.isEmpty() ? fallback : text;
}

QStringList wordsOf(const QString& words)
{
    return words.simplified().split(u' ', Qt::SkipEmptyParts);
}

QString excerptAround(const QString& text, qsizetype at)
{
    constexpr qsizetype before = 60;
    constexpr qsizetype length = 200;
    qsizetype start = std::max<qsizetype>(0, at - before);
    // Start and end on word boundaries.
    if (start > 0) {
        const qsizetype space = text.indexOf(u' ', start);
        if (space >= 0 && space < at)
            start = space + 1;
    }
    QString out = text.mid(start, length);
    if (start + length < text.size()) {
        const qsizetype space = out.lastIndexOf(u' ');
        if (space > length / 2)
            out.truncate(space);
        out += QStringLiteral(" …");
    }
    return start > 0 ? QStringLiteral("… ") + out : out;
}

} // namespace

HelpGuide::HelpGuide(QString folder) : m_folder(std::move(folder)) {}

HelpGuide HelpGuide::installed()
{
    return HelpGuide(places().appDir + QLatin1String("help"));
}

QUrl HelpGuide::indexUrl() const
{
    return QUrl::fromLocalFile(QDir(m_folder).filePath(kIndex));
}

QString HelpGuide::startAddress() const
{
    return ReadIniValue(places().appDir + QLatin1String("vl.ini"), QStringLiteral("HelpURL"), indexUrl().toString());
}

QUrl HelpGuide::resolve(const QString& address) const
{
    const QString text = address.trimmed();
    if (text.isEmpty())
        return {};
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    if (scheme.match(text).hasMatch())
        return QUrl(text);
    if (QDir::isAbsolutePath(text))
        return QUrl::fromLocalFile(text);
    // A page of the guide ("printing.html"), or a file relative to the program's folder ("help/index.html").
    for (const QString& base : {m_folder, places().appDir}) {
        const QString candidate = QDir(base).filePath(text);
        if (QFileInfo(candidate).isFile())
            return QUrl::fromLocalFile(QDir::cleanPath(candidate));
    }
    return searchUrl(text);
}

QUrl HelpGuide::searchUrl(const QString& words)
{
    QUrl url;
    url.setScheme(kSearchScheme);
    url.setPath(kSearchPath);
    const QString query = words.simplified();
    if (!query.isEmpty()) {
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("q"), query);
        url.setQuery(q);
    }
    return url;
}

bool HelpGuide::isSearchUrl(const QUrl& url)
{
    return url.scheme() == kSearchScheme && url.path() == kSearchPath;
}

QString HelpGuide::searchWords(const QUrl& url)
{
    return QUrlQuery(url).queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded);
}

bool HelpGuide::opensOutside(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto") ||
        scheme == QLatin1String("ftp"))
        return true;
    // A local file the browser cannot show (a PDF, a picture on its own) goes to its own application.
    if (url.isLocalFile()) {
        const QString suffix = QFileInfo(url.toLocalFile()).suffix().toLower();
        return !(suffix == QLatin1String("html") || suffix == QLatin1String("htm") || suffix.isEmpty());
    }
    return false;
}

QList<HelpGuide::Page> HelpGuide::pages() const
{
    QList<Page> out;
    const QDir dir(m_folder);
    const QStringList files =
        dir.entryList({QStringLiteral("*.html"), QStringLiteral("*.htm")}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QString& name : files) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString html = QString::fromUtf8(file.readAll());
        out.append({titleOf(html, name), visibleText(html), QUrl::fromLocalFile(dir.filePath(name))});
    }
    return out;
}

QList<HelpGuide::Hit> HelpGuide::search(const QString& words) const
{
    const QStringList wanted = wordsOf(words);
    QList<Hit> hits;
    if (wanted.isEmpty())
        return hits;
    for (const Page& page : pages()) {
        const QString haystack = page.title + QStringLiteral(" — ") + page.text;
        int count = 0;
        bool all = true;
        for (const QString& word : wanted) {
            const int n = static_cast<int>(haystack.count(word, Qt::CaseInsensitive));
            if (n == 0) {
                all = false;
                break;
            }
            count += n;
        }
        if (!all)
            continue;
        const qsizetype at = page.text.indexOf(wanted.first(), 0, Qt::CaseInsensitive);
        hits.append({page.title, page.url, at < 0 ? page.text.left(200) : excerptAround(page.text, at), count});
    }
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.count > b.count; });
    return hits;
}

QString HelpGuide::searchPage(const QString& words) const
{
    const QString query = words.simplified();
    const QUrl css = QUrl::fromLocalFile(QDir(m_folder).filePath(QStringLiteral("vellora.css")));
    QString html = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Search the "
                                  "guide</title><link rel=\"stylesheet\" href=\"%1\"></head><body>\n")
                       .arg(css.toString().toHtmlEscaped());
    html += QStringLiteral("<p class=\"nav\"><a href=\"%1\">Contents</a></p>\n<h1>Search the guide</h1>\n")
                .arg(indexUrl().toString().toHtmlEscaped());
    html += QStringLiteral("<p>Type the words to find in the <b>Address</b> box and press Enter. A page is "
                           "listed when it holds every word, in any case.</p>\n");
    if (query.isEmpty()) {
        html += QStringLiteral("<h2>Every page of the guide</h2>\n<ul>\n");
        for (const Page& page : pages())
            html += QStringLiteral("<li><a href=\"%1\">%2</a></li>\n")
                        .arg(page.url.toString().toHtmlEscaped(), page.title.toHtmlEscaped());
        html += QStringLiteral("</ul>\n");
    } else {
        const QList<Hit> hits = search(query);
        if (hits.isEmpty()) {
            html += QStringLiteral("<p>No page of the guide holds all of <b>%1</b>.</p>\n").arg(query.toHtmlEscaped());
        } else {
            html +=
                QStringLiteral("<p>%1 %2 for <b>%3</b>:</p>\n<dl>\n")
                    .arg(hits.size())
                    .arg(hits.size() == 1 ? QStringLiteral("page") : QStringLiteral("pages"), query.toHtmlEscaped());
            for (const Hit& hit : hits)
                html += QStringLiteral("<dt><a href=\"%1\">%2</a></dt><dd>%3</dd>\n")
                            .arg(hit.url.toString().toHtmlEscaped(), hit.title.toHtmlEscaped(),
                                 hit.excerpt.toHtmlEscaped());
            html += QStringLiteral("</dl>\n");
        }
    }
    html += QStringLiteral("</body></html>\n");
    return html;
}

} // namespace vellora
