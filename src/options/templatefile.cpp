#include "options/templatefile.h"

#include <QFileInfo>

namespace vellora {

FileRequest TemplateFile::browseRequest(const QString& currentPath)
{
    FileRequest r;
    r.title = QStringLiteral("Locate Report");
    r.filter = QStringLiteral("All Files (*.*)|*.*|Report Files (*.rpt)|*.rpt");
    r.filterIndex = 1;
    r.initialPath = currentPath;
    return r;
}

std::optional<QString> TemplateFile::browse(const QString& currentPath)
{
    return prompter().openFile(browseRequest(currentPath));
}

bool TemplateFile::refuseOnLeave(const QString& path)
{
    if (!path.isEmpty() && QFileInfo(path).isFile())
        return false;
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString folder = path.left(slash + 1);
    const QString name = path.mid(slash + 1);
    prompter().inform(name + QStringLiteral(" does not exist in ") + folder);
    return true;
}

} // namespace vellora
