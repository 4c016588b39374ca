/*
 * Maps between the template path a database stores and the file it stands for, using the program's
 * templates folder. It also builds the open dialog for the template browse buttons and checks a
 * template field as it is left. browse returns storedForm of the chosen file, and refuseOnLeave
 * tests resolve of the field's text.
 */
#include "options/templatefile.h"

#include "common/places.h"

#include <QDir>
#include <QFileInfo>

namespace vellora {

QString TemplateFile::programFolder()
{
    return places().appDir + QLatin1String("templates");
}

QString TemplateFile::resolve(const QString& stored)
{
    if (stored.isEmpty())
        return stored;
    const QFileInfo info(stored);
    if (info.isRelative())
        return QDir(programFolder()).filePath(stored);
    if (info.exists())
        return stored;
    // Only the file name is kept, so a gone "/old/tree/check.rpt" is looked for as check.rpt in
    // the templates folder.
    const QString shipped = QDir(programFolder()).filePath(info.fileName());
    return QFileInfo(shipped).isFile() ? shipped : stored;
}

QString TemplateFile::storedForm(const QString& chosen)
{
    if (chosen.isEmpty() || QFileInfo(chosen).isRelative())
        return chosen;
    // Both folders are made canonical, so symbolic links and ".." do not prevent a match.
    // canonicalFilePath is empty for a folder that does not exist, and the isEmpty test rejects
    // that case.
    const QString folder = QFileInfo(programFolder()).canonicalFilePath();
    const QString chosenFolder = QFileInfo(QFileInfo(chosen).absolutePath()).canonicalFilePath();
    if (!folder.isEmpty() && folder == chosenFolder)
        return QFileInfo(chosen).fileName();
    return chosen;
}

FileRequest TemplateFile::browseRequest(const QString& currentPath)
{
    FileRequest r;
    r.title = QStringLiteral("Locate Report");
    r.filter = QStringLiteral("All Files (*.*)|*.*|Report Files (*.rpt)|*.rpt");
    r.filterIndex = 1;
    r.initialPath = resolve(currentPath);
    return r;
}

std::optional<QString> TemplateFile::browse(Prompter& prompter, const QString& currentPath)
{
    const auto chosen = prompter.openFile(browseRequest(currentPath));
    if (!chosen)
        return std::nullopt;
    return storedForm(*chosen);
}

bool TemplateFile::refuseOnLeave(Prompter& prompter, const QString& field)
{
    const QString path = resolve(field);
    if (!path.isEmpty() && QFileInfo(path).isFile())
        return false;
    // With no slash, lastIndexOf gives -1, so the folder is empty and the name is the whole path.
    // An empty field gives an empty name.
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString folder = path.left(slash + 1);
    const QString name = path.mid(slash + 1);
    prompter.inform(name + QStringLiteral(" does not exist in ") + folder);
    return true;
}

} // namespace vellora
