#pragma once

#include <cerrno>
#include <cstring>
#include <QDir>
#include <QFile>
#include <QString>
#include <sys/mount.h>

namespace vellora::test {

// A folder on a file system of a few kilobytes (a tmpfs mounted there, gone with this object), for what the
// program does when the disk is full. Mounting needs the right to; where it is refused, ok() is false and
// why() says why, and the test skips itself.
class SmallDisk {
public:
    SmallDisk(const QString& folder, qint64 bytes) : m_path(folder)
    {
        QDir().mkpath(folder);
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
        if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC,
                    options.constData()) == 0)
            m_mounted = true;
        else
            m_why = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool ok() const { return m_mounted; }
    QString why() const { return m_why; }
    QString path() const { return m_path; }

private:
    QString m_path;
    bool m_mounted = false;
    QString m_why;
};

} // namespace vellora::test
