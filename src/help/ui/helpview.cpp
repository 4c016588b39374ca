#include "help/ui/helpview.h"

#include <QFileInfo>
#include <QTextDocument>

namespace vellora {

HelpView::HelpView(QWidget* parent) : QTextBrowser(parent), m_guide(HelpGuide::installed())
{
    // Links are followed by the window, which sends web addresses to the desktop's browser.
    setOpenLinks(false);
    setOpenExternalLinks(false);
}

QVariant HelpView::loadResource(int type, const QUrl& name)
{
    if (type == QTextDocument::HtmlResource || type == QTextDocument::UnknownResource) {
        if (HelpGuide::isSearchUrl(name))
            return m_guide.searchPage(HelpGuide::searchWords(name));
        if (name.isLocalFile() && !QFileInfo(name.toLocalFile()).isFile())
            return QStringLiteral("<html><head><title>Page not found</title></head><body><h1>Page not found</h1>"
                                  "<p>There is no page <code>%1</code>.</p><p><a href=\"%2\">Contents of the "
                                  "guide</a></p></body></html>")
                .arg(name.toLocalFile().toHtmlEscaped(), m_guide.indexUrl().toString().toHtmlEscaped());
    }
    return QTextBrowser::loadResource(type, name);
}

} // namespace vellora
