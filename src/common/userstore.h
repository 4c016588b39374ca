#pragma once

#include <QString>

namespace vellora {

// Per-user program settings, kept by application and section (the window placement lives here).
class UserStore {
public:
    explicit UserStore(QString dir);
    QString get(const QString& app, const QString& section, const QString& key, const QString& defaultValue) const;
    void set(const QString& app, const QString& section, const QString& key, const QString& value);

private:
    QString fileFor(const QString& app) const;
    QString m_dir;
};

} // namespace vellora
