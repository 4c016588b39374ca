#include "help/sysinfo.h"

#include "common/places.h"
#include "common/prompter.h"
#include "help/launcher.h"

#include <QDir>
#include <QFileInfo>

namespace vellora {

bool GetKeyValue(MachineStore::Root root, const QString& keyPath, const QString& valueName, QString& value)
{
    value.clear();
    const MachineStore store(places().machineStoreFile);
    const auto read = store.read(root, keyPath, valueName);
    if (!read)
        return false;
    switch (read->type) {
    case MachineStore::Type::String: {
        const qsizetype zero = read->text.indexOf(QChar(u'\0'));
        value = zero < 0 ? read->text : read->text.left(zero);
        break;
    }
    case MachineStore::Type::DWord:
        value = QString::number(read->number);
        break;
    case MachineStore::Type::Other:
        break;
    }
    return true;
}

void StartSysInfo(Prompter& prompter)
{
    const auto root = MachineStore::Root::LocalMachine;
    QString program;
    bool found = GetKeyValue(root, QLatin1String(kSysInfoKey), QLatin1String(kSysInfoValue), program);
    if (!found) {
        QString folder;
        if (GetKeyValue(root, QLatin1String(kSysInfoLocationKey), QLatin1String(kSysInfoLocationValue), folder)) {
            const QString candidate = QDir(folder).filePath(QLatin1String(kSysInfoProgram));
            found = !folder.isEmpty() && QFileInfo(candidate).isFile();
            if (found)
                program = candidate;
        }
    }
    // A configured program that will not start is as unavailable as none at all.
    if (found && launcher().startProgram(program))
        return;
    prompter.inform(QStringLiteral("System Information Is Unavailable At This Time"));
}

} // namespace vellora
