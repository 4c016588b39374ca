#include "common/inifile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace vellora {

namespace {

// The file must exist under exactly the given name, case included, as a directory lookup returns it.
bool existsUnderExactName(const QString& filePath)
{
    const QFileInfo info(filePath);
    if (!info.isFile())
        return false;
    return info.dir().entryList(QDir::Files | QDir::Hidden | QDir::System).contains(info.fileName());
}

QString decodeLine(const QByteArray& raw)
{
    // vl.ini is plain "ANSI" text; accept UTF-8 and fall back to Latin-1 for anything else.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(raw);
    if (utf8.hasError())
        text = QString::fromLatin1(raw);
    return text;
}

} // namespace

QString ReadIniValue(const QString& filePath, const QString& key, const QString& defaultValue)
{
    if (!existsUnderExactName(filePath))
        return defaultValue;
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return defaultValue;
    const QString wanted = key.toUpper();
    while (!file.atEnd()) {
        QByteArray raw = file.readLine();
        while (raw.endsWith('\n') || raw.endsWith('\r'))
            raw.chop(1);
        const QString line = decodeLine(raw);
        if (line.size() < 3)
            continue;
        const qsizetype colon = line.indexOf(u':');
        if (colon <= 0)
            continue;
        if (line.left(colon).toUpper() == wanted)
            return line.mid(colon + 1);
    }
    return defaultValue;
}

} // namespace vellora
