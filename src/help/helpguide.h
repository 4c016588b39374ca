#pragma once

#include <QList>
#include <QString>
#include <QUrl>

namespace vellora {

// The user guide: a folder of HTML pages shipped beside the program, its index, the browser's start
// address, and the search page that finds words across the pages.
class HelpGuide {
public:
    struct Hit {
        QString title;
        QUrl url;
        QString excerpt; // plain text around the first word found
        int count = 0;   // how often the words occur on the page
    };

    explicit HelpGuide(QString folder);
    // The guide of the running program: the "help" folder of the application directory.
    static HelpGuide installed();

    QString folder() const { return m_folder; }
    QUrl indexUrl() const;

    // vl.ini's HelpURL (a web address, a file, or a page of the guide), else the guide's index.
    // An empty HelpURL stays empty: the browser then opens on no page.
    QString startAddress() const;
    // What a typed address means: a web or file address as it is, a path of the guide or a file on
    // disk as that file, anything else as words to search for.
    QUrl resolve(const QString& address) const;

    // The search page's address, "help:search?q=words"; the browser answers it with searchPage().
    static QUrl searchUrl(const QString& words = {});
    static bool isSearchUrl(const QUrl& url);
    static QString searchWords(const QUrl& url);
    // Addresses the desktop's own applications open instead of the help browser.
    static bool opensOutside(const QUrl& url);

    // The pages holding every one of the words (without regard to case), most occurrences first.
    QList<Hit> search(const QString& words) const;
    // The search page as HTML: the pages found, or with no words the list of every page.
    QString searchPage(const QString& words) const;

private:
    struct Page {
        QString title;
        QString text; // visible text, tags removed
        QUrl url;
    };
    QList<Page> pages() const;

    QString m_folder;
};

} // namespace vellora
