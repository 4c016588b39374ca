/*
 * Tests HelpGuide over a three-page guide written to appDir/help. The fixture's cases cover word
 * search with counts, titles and excerpts, the HTML search page, how typed addresses resolve,
 * search URLs, which URLs open outside, and the start address read from vl.ini. Two further tests
 * without the fixture check the guide shipped at VELLORA_GUIDE. They check that every page has a
 * title, that each local link and anchor exists, that the index links every page, and that search
 * ranks the deposit chapter first.
 */
#include "help/helpguide.h"
#include "testenv.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

using namespace vellora;

namespace {

// ASSERT_TRUE returns only from this helper; the calling test goes on with whatever was written.
void write(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

class HelpGuideTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_folder = m_env.places().appDir + QLatin1String("help");
        // "red" is only inside a style block and "href" only inside a tag, so the searches for
        // them below must find nothing.
        write(m_folder + QLatin1String("/index.html"),
              "<html><head><title>Contents</title><style>p { color: red }</style></head>"
              "<body><p>Start here: <a href=\"printing.html\">Printing</a></p></body></html>");
        // MICR appears twice in this body and once in reissue.html; the &amp; in the title must
        // come back decoded as "&".
        write(m_folder + QLatin1String("/printing.html"),
              "<html><head><title>Printing &amp; aligning</title></head><body><h1>Printing</h1>"
              "<p>Print the MICR test page on plain paper. The MICR band must fit the stock.</p></body></html>");
        write(m_folder + QLatin1String("/reissue.html"),
              "<html><head><title>Reissue</title></head><body><p>Recurring drafts get the next check "
              "number. <b>MICR</b> lines are kept.</p></body></html>");
    }

    test::TestEnv m_env;
    QString m_folder;
};

TEST_F(HelpGuideTest, SearchFindsPagesHoldingEveryWordMostOccurrencesFirst)
{
    const HelpGuide guide = HelpGuide::installed();
    // The lowercase "micr" finds "MICR", so matching ignores case; printing.html ranks first with
    // a count of 2 and reissue.html follows.
    const auto hits = guide.search(QStringLiteral("micr"));
    ASSERT_EQ(hits.size(), 2);
    EXPECT_EQ(hits[0].title, QStringLiteral("Printing & aligning"));
    EXPECT_EQ(hits[0].url, QUrl::fromLocalFile(m_folder + QLatin1String("/printing.html")));
    EXPECT_EQ(hits[0].count, 2);
    EXPECT_EQ(hits[1].title, QStringLiteral("Reissue"));
    // The excerpt has the markup stripped: "<b>MICR</b> lines are kept" reads as plain text.
    EXPECT_TRUE(hits[1].excerpt.contains(QStringLiteral("MICR lines are kept"))) << hits[1].excerpt.toStdString();

    // Every word must be on the page; words in tags, styles or the head do not count.
    EXPECT_EQ(guide.search(QStringLiteral("MICR stock")).size(), 1);
    EXPECT_TRUE(guide.search(QStringLiteral("MICR elephant")).isEmpty());
    EXPECT_TRUE(guide.search(QStringLiteral("href")).isEmpty());
    EXPECT_TRUE(guide.search(QStringLiteral("red")).isEmpty());
    // Words made of blanks alone give no hits instead of matching every page.
    EXPECT_TRUE(guide.search(QStringLiteral("   ")).isEmpty());
}

TEST_F(HelpGuideTest, TheSearchPageListsHitsAndEscapesWhatWasTyped)
{
    const HelpGuide guide = HelpGuide::installed();
    // No page holds all of the typed words; the typed text comes back with its angle brackets as
    // entities, so it cannot render as markup.
    const QString page = guide.searchPage(QStringLiteral("next <b>check"));
    EXPECT_TRUE(page.contains(QStringLiteral("&lt;b&gt;check"))) << page.toStdString();
    EXPECT_FALSE(page.contains(QStringLiteral("<b>check")));
    EXPECT_TRUE(page.contains(QStringLiteral("No page of the guide holds all of")));

    const QString found = guide.searchPage(QStringLiteral("aligning"));
    // One hit is reported in the singular, with the typed word in bold, and the page is linked by
    // its file URL.
    EXPECT_TRUE(found.contains(QStringLiteral("1 page for <b>aligning</b>")));
    EXPECT_TRUE(found.contains(QUrl::fromLocalFile(m_folder + QLatin1String("/printing.html")).toString()));

    // Without words: the list of every page.
    const QString all = guide.searchPage(QString());
    for (const char* title : {"Contents", "Printing &amp; aligning", "Reissue"})
        EXPECT_TRUE(all.contains(QLatin1String(title))) << title;
}

TEST_F(HelpGuideTest, TypedAddressesResolveToPagesWebAddressesOrASearch)
{
    const HelpGuide guide = HelpGuide::installed();
    // Relative names resolve against the help folder or the app folder, and web URLs pass
    // unchanged. Absolute paths become file URLs, space included. Loose words are trimmed and
    // single-spaced into a search, an unknown file name becomes a search, and an empty entry gives
    // an empty URL.
    const struct {
        QString typed;
        QUrl expected;
    } cases[] = {
        {QStringLiteral("printing.html"), QUrl::fromLocalFile(m_folder + QLatin1String("/printing.html"))},
        {QStringLiteral("help/index.html"), QUrl::fromLocalFile(m_folder + QLatin1String("/index.html"))},
        {QStringLiteral("https://example.com/x"), QUrl(QStringLiteral("https://example.com/x"))},
        {QStringLiteral("/tmp/a b.html"), QUrl::fromLocalFile(QStringLiteral("/tmp/a b.html"))},
        {QStringLiteral("  check   stock "), HelpGuide::searchUrl(QStringLiteral("check stock"))},
        {QStringLiteral("missing.html"), HelpGuide::searchUrl(QStringLiteral("missing.html"))},
        {QString(), QUrl()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(guide.resolve(c.typed), c.expected) << c.typed.toStdString();

    // The "&" and the space survive the round trip through the search URL.
    const QUrl search = HelpGuide::searchUrl(QStringLiteral("a&b c"));
    EXPECT_TRUE(HelpGuide::isSearchUrl(search));
    EXPECT_EQ(HelpGuide::searchWords(search), QStringLiteral("a&b c"));
    EXPECT_FALSE(HelpGuide::isSearchUrl(guide.indexUrl()));

    // Scheme matching ignores case; a local non-HTML file such as a PDF opens outside, while the
    // index and search pages stay in the browser.
    EXPECT_TRUE(HelpGuide::opensOutside(QUrl(QStringLiteral("http://example.com"))));
    EXPECT_TRUE(HelpGuide::opensOutside(QUrl(QStringLiteral("HTTPS://example.com"))));
    EXPECT_TRUE(HelpGuide::opensOutside(QUrl(QStringLiteral("mailto:help@example.com"))));
    EXPECT_TRUE(HelpGuide::opensOutside(QUrl::fromLocalFile(QStringLiteral("/tmp/manual.pdf"))));
    EXPECT_FALSE(HelpGuide::opensOutside(guide.indexUrl()));
    EXPECT_FALSE(HelpGuide::opensOutside(search));
}

TEST_F(HelpGuideTest, TheStartAddressComesFromVlIniOrIsTheIndex)
{
    const HelpGuide guide = HelpGuide::installed();
    // With no vl.ini the start address is the index URL as a string.
    EXPECT_EQ(guide.startAddress(), guide.indexUrl().toString());
    const QString ini = m_env.places().appDir + QLatin1String("vl.ini");
    // vl.ini is read anew on each call, as the same guide object gives three answers; an empty
    // HelpURL value gives an empty string, not the index.
    write(ini, "dbName:VL50.mdb\nHelpURL:https://help.example.com/vellora\n");
    EXPECT_EQ(guide.startAddress(), QStringLiteral("https://help.example.com/vellora"));
    write(ini, "HelpURL:\n");
    EXPECT_EQ(guide.startAddress(), QString());
}

// The shipped guide: every page has a title, and every link inside it leads to a page or anchor that is there.
TEST(ShippedGuide, EveryLinkLeadsToAPageThatIsThere)
{
    // VELLORA_GUIDE is a path fixed at build time, so this checks the guide in the source tree.
    const QDir guide(QStringLiteral(VELLORA_GUIDE));
    const QStringList pages = guide.entryList({QStringLiteral("*.html")}, QDir::Files);
    ASSERT_GE(pages.size(), 10);
    for (const char* needed :
         {"index.html", "getting-started.html", "command-line.html", "printing.html", "deposit.html"})
        EXPECT_TRUE(pages.contains(QLatin1String(needed))) << needed;
    // Captures the double-quoted value of each href or src; a title must hold at least one
    // character.
    static const QRegularExpression link(QStringLiteral("(?:href|src)=\"([^\"]+)\""));
    static const QRegularExpression title(QStringLiteral("<title>[^<]+</title>"));
    for (const QString& name : pages) {
        QFile f(guide.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(f.readAll());
        EXPECT_TRUE(title.match(html).hasMatch()) << name.toStdString();
        for (auto it = link.globalMatch(html); it.hasNext();) {
            const QUrl target(it.next().captured(1));
            if (!target.scheme().isEmpty())
                continue; // web addresses are the desktop browser's business
            // A link that is only "#anchor" has an empty path, so it is checked against the page
            // that holds it.
            const QString file = target.path().isEmpty() ? name : target.path();
            ASSERT_TRUE(guide.exists(file)) << name.toStdString() << " links to " << file.toStdString();
            if (target.hasFragment()) {
                QFile t(guide.filePath(file));
                ASSERT_TRUE(t.open(QIODevice::ReadOnly));
                // The anchor must appear literally as id="name" in the target file.
                EXPECT_TRUE(t.readAll().contains("id=\"" + target.fragment().toUtf8() + '"'))
                    << name.toStdString() << " links to " << target.toString().toStdString();
            }
        }
    }
    // The index links every other page.
    QFile index(guide.filePath(QStringLiteral("index.html")));
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    const QByteArray indexHtml = index.readAll();
    for (const QString& name : pages) {
        if (name != QLatin1String("index.html")) {
            // Each page must appear as an exact href="name" in the index's source.
            EXPECT_TRUE(indexHtml.contains("href=\"" + name.toUtf8() + '"')) << name.toStdString();
        }
    }
}

// The electronic deposit has its chapter: the guide's search leads to it first.
TEST(ShippedGuide, SearchLeadsToTheDepositChapter)
{
    // Built directly on the shipped folder rather than through installed().
    const HelpGuide guide{QStringLiteral(VELLORA_GUIDE)};
    for (const char* words : {"Deposit Profiles", "image cash letter", "Electronic Deposit"}) {
        const auto hits = guide.search(QString::fromLatin1(words));
        ASSERT_FALSE(hits.isEmpty()) << words;
        EXPECT_EQ(hits.first().title, QStringLiteral("Electronic Deposit and Deposit Profiles")) << words;
    }
}

} // namespace
