#pragma once

#include <optional>
#include <QList>
#include <QString>

namespace vellora {

// The machine-wide key/value store that stands in for the registry: a small text file in the form
//   [HKEY_LOCAL_MACHINE\SOFTWARE\KVX\Vellora]
//   "fdbPath"="/srv/drafts/VL50.mdb"
//   "Count"=dword:0000002a
// Key and value names compare without regard to case, as the registry's do.
class MachineStore {
public:
    enum class Root { LocalMachine, CurrentUser, ClassesRoot, Users };
    enum class Type { String, DWord, Other };
    struct Value {
        Type type = Type::String;
        QString text;       // String
        quint32 number = 0; // DWord
    };

    explicit MachineStore(QString filePath);

    static QString rootName(Root root);
    // "HKLM", "HKCU", "HKCR", "HKUS" (any case); nothing for another name.
    static std::optional<Root> rootFromShortName(const QString& name);

    bool keyExists(Root root, const QString& keyPath) const;
    std::optional<Value> read(Root root, const QString& keyPath, const QString& valueName) const;

    // Makes an empty key (what an installer does); setValue does not need it.
    void createKey(Root root, const QString& keyPath);
    // Writes the value, creating its key, the file and the file's folder when they are missing.
    // Returns whether the store was written.
    bool setValue(Root root, const QString& keyPath, const QString& valueName, const Value& value);

private:
    struct Entry {
        QString name;
        Value value;
    };
    struct Key {
        QString path; // with the root's long name first
        QList<Entry> entries;
    };

    QList<Key> load() const;
    bool save(const QList<Key>& keys) const;
    static QString fullPath(Root root, const QString& keyPath);

    QString m_file;
};

// The program's registry routines over the store of places().
QString GetRegistryString(const QString& keyPath, const QString& valueName, const QString& defaultValue);
void SetRegistryValue(const QString& rootName, const QString& keyPath, const QString& valueName, const QString& text);

// Where the program remembers its database.
inline constexpr auto kProgramKey = "SOFTWARE\\KVX\\Vellora";

} // namespace vellora
