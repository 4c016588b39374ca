#include "data/connectionstring.h"

namespace vellora {

QString ConnectionString::forPath(const QString& path)
{
    return QLatin1String("Data Source=") + path;
}

QString ConnectionString::path(const QString& connectionString)
{
    static const QLatin1String key("Data Source=");
    const qsizetype at = connectionString.indexOf(key, 0, Qt::CaseInsensitive);
    if (at < 0)
        return {};
    // The path runs to the end: it may itself hold ';'.
    return connectionString.mid(at + key.size());
}

} // namespace vellora
