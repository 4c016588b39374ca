#include "common/machinestore.h"

#include "common/places.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace vellora {

namespace {

QString quote(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (QChar c : text) {
        if (c == u'"' || c == u'\\')
            out += u'\\';
        out += c;
    }
    out += u'"';
    return out;
}

// Reads a quoted name starting at pos; leaves pos after the closing quote.
std::optional<QString> unquote(const QString& line, qsizetype& pos)
{
    if (pos >= line.size() || line[pos] != u'"')
        return std::nullopt;
    QString out;
    for (++pos; pos < line.size(); ++pos) {
        const QChar c = line[pos];
        if (c == u'\\' && pos + 1 < line.size()) {
            out += line[++pos];
        } else if (c == u'"') {
            ++pos;
            return out;
        } else {
            out += c;
        }
    }
    return std::nullopt;
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

MachineStore::MachineStore(QString filePath) : m_file(std::move(filePath)) {}

QString MachineStore::rootName(Root root)
{
    switch (root) {
    case Root::LocalMachine:
        return QStringLiteral("HKEY_LOCAL_MACHINE");
    case Root::CurrentUser:
        return QStringLiteral("HKEY_CURRENT_USER");
    case Root::ClassesRoot:
        return QStringLiteral("HKEY_CLASSES_ROOT");
    case Root::Users:
        return QStringLiteral("HKEY_USERS");
    }
    return {};
}

std::optional<MachineStore::Root> MachineStore::rootFromShortName(const QString& name)
{
    const QString upper = name.toUpper();
    if (upper == QLatin1String("HKLM"))
        return Root::LocalMachine;
    if (upper == QLatin1String("HKCU"))
        return Root::CurrentUser;
    if (upper == QLatin1String("HKCR"))
        return Root::ClassesRoot;
    if (upper == QLatin1String("HKUS"))
        return Root::Users;
    return std::nullopt;
}

QString MachineStore::fullPath(Root root, const QString& keyPath)
{
    QString path = keyPath;
    path.replace(u'/', u'\\');
    while (path.startsWith(u'\\'))
        path.remove(0, 1);
    while (path.endsWith(u'\\'))
        path.chop(1);
    return rootName(root) + u'\\' + path;
}

QList<MachineStore::Key> MachineStore::load() const
{
    QList<Key> keys;
    QFile file(m_file);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            keys.append({line.mid(1, line.size() - 2), {}});
            continue;
        }
        if (keys.isEmpty())
            continue;
        qsizetype pos = 0;
        const auto name = unquote(line, pos);
        if (!name || pos >= line.size() || line[pos] != u'=')
            continue;
        ++pos;
        Entry entry{*name, {}};
        const QString rest = line.mid(pos);
        if (rest.startsWith(u'"')) {
            qsizetype vpos = 0;
            const auto text = unquote(rest, vpos);
            if (!text)
                continue;
            entry.value = {Type::String, *text, 0};
        } else if (rest.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
            bool ok = false;
            const quint32 n = rest.mid(6).toUInt(&ok, 16);
            entry.value = ok ? Value{Type::DWord, {}, n} : Value{Type::Other, {}, 0};
        } else {
            entry.value = {Type::Other, rest, 0};
        }
        keys.last().entries.append(entry);
    }
    return keys;
}

bool MachineStore::save(const QList<Key>& keys) const
{
    if (!QDir().mkpath(QFileInfo(m_file).absolutePath()))
        return false;
    QSaveFile file(m_file);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QByteArray out = "; Vellora machine-wide settings\n";
    for (const Key& key : keys) {
        out += "\n[" + key.path.toUtf8() + "]\n";
        for (const Entry& e : key.entries) {
            out += quote(e.name).toUtf8() + '=';
            switch (e.value.type) {
            case Type::String:
                out += quote(e.value.text).toUtf8();
                break;
            case Type::DWord:
                out += "dword:" + QByteArray::number(e.value.number, 16).rightJustified(8, '0');
                break;
            case Type::Other:
                out += e.value.text.toUtf8();
                break;
            }
            out += '\n';
        }
    }
    file.write(out);
    return file.commit();
}

bool MachineStore::keyExists(Root root, const QString& keyPath) const
{
    const QString path = fullPath(root, keyPath);
    for (const Key& key : load())
        if (sameName(key.path, path))
            return true;
    return false;
}

std::optional<MachineStore::Value> MachineStore::read(Root root, const QString& keyPath, const QString& valueName) const
{
    const QString path = fullPath(root, keyPath);
    for (const Key& key : load()) {
        if (!sameName(key.path, path))
            continue;
        for (const Entry& e : key.entries)
            if (sameName(e.name, valueName))
                return e.value;
    }
    return std::nullopt;
}

void MachineStore::createKey(Root root, const QString& keyPath)
{
    QList<Key> keys = load();
    const QString path = fullPath(root, keyPath);
    for (const Key& key : keys)
        if (sameName(key.path, path))
            return;
    keys.append({path, {}});
    save(keys);
}

bool MachineStore::setValue(Root root, const QString& keyPath, const QString& valueName, const Value& value)
{
    QList<Key> keys = load();
    const QString path = fullPath(root, keyPath);
    for (Key& key : keys) {
        if (!sameName(key.path, path))
            continue;
        for (Entry& e : key.entries) {
            if (sameName(e.name, valueName)) {
                e.value = value;
                return save(keys);
            }
        }
        key.entries.append({valueName, value});
        return save(keys);
    }
    // A value written under a key that is not there yet brings its key (and the file) with it, so the
    // first run remembers what it is told without a separate installer step.
    keys.append({path, {{valueName, value}}});
    return save(keys);
}

QString GetRegistryString(const QString& keyPath, const QString& valueName, const QString& defaultValue)
{
    const MachineStore store(places().machineStoreFile);
    const auto value = store.read(MachineStore::Root::LocalMachine, keyPath, valueName);
    if (!value)
        return defaultValue;
    switch (value->type) {
    case MachineStore::Type::String:
        return value->text;
    case MachineStore::Type::DWord:
        return QString::number(value->number);
    case MachineStore::Type::Other:
        break;
    }
    return defaultValue;
}

void SetRegistryValue(const QString& rootName, const QString& keyPath, const QString& valueName, const QString& text)
{
    const auto root = MachineStore::rootFromShortName(rootName);
    if (!root)
        return;
    MachineStore store(places().machineStoreFile);
    // Not checked: the program carries on with what it has in memory when the store cannot be written.
    store.setValue(*root, keyPath, valueName, {MachineStore::Type::String, text, 0});
}

} // namespace vellora
