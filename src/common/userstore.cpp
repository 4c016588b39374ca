#include "common/userstore.h"

#include <QDir>
#include <QSettings>

namespace vellora {

UserStore::UserStore(QString dir) : m_dir(std::move(dir)) {}

QString UserStore::fileFor(const QString& app) const
{
    return m_dir + u'/' + app + QLatin1String(".ini");
}

QString UserStore::get(const QString& app, const QString& section, const QString& key,
                       const QString& defaultValue) const
{
    const QSettings settings(fileFor(app), QSettings::IniFormat);
    return settings.value(section + u'/' + key, defaultValue).toString();
}

void UserStore::set(const QString& app, const QString& section, const QString& key, const QString& value)
{
    QDir().mkpath(m_dir);
    QSettings settings(fileFor(app), QSettings::IniFormat);
    settings.setValue(section + u'/' + key, value);
    settings.sync();
}

} // namespace vellora
