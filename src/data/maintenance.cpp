#include "data/maintenance.h"

#include "common/filename.h"
#include "common/machinestore.h"
#include "common/usformat.h"
#include "data/connection.h"
#include "data/databaseaddress.h"
#include "data/dberror.h"
#include "data/engine.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace vellora::maintenance {

namespace {

[[noreturn]] void fail(const QString& text)
{
    throw std::runtime_error(text.toStdString());
}

bool exists(const QByteArray& path)
{
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0;
}

} // namespace

QString fileNameFault(const QString& path, const QString& dbName)
{
    if (address::isServer(path) || QFileInfo(path).fileName().toUpper() == dbName.toUpper())
        return {};
    return QStringLiteral("'%1' is not a database of this program: its file name must be %2").arg(path, dbName);
}

void verifyDatabase(const QString& path, const QString& dbName, const QString& dbRevision)
{
    // A server's database has no file name; its revision is checked all the same.
    const bool server = address::isServer(path);
    const QFileInfo info(path);
    if (!server && !info.isFile())
        fail(QStringLiteral("no database file at '%1'").arg(path));
    if (const QString fault = fileNameFault(path, dbName); !fault.isEmpty())
        fail(fault);
    QString revision;
    try {
        Connection c;
        c.openFile(path, databasePassword());
        revision = c.scalar(QStringLiteral("select dbVersion from System")).toString();
    } catch (const DbError& e) {
        fail(QStringLiteral("'%1' cannot be used: %2").arg(address::shown(path), e.description()));
    }
    if (revision != dbRevision)
        fail(QStringLiteral("'%1' is revision %2 of the database, this program needs %3")
                 .arg(address::shown(path), revision.isEmpty() ? QStringLiteral("(none)") : revision, dbRevision));
}

QStringList integrityProblems(const QString& path)
{
    Connection c;
    c.openFile(path, databasePassword());
    QStringList problems;
    c.database()->withEngine([&](Engine& engine) { problems = engine.integrityCheck(address::shown(path)); });
    if (problems == QStringList{QStringLiteral("ok")})
        problems.clear();
    return problems;
}

namespace {

// The process a staging file is named for, or 0 when the name is not one of the program's staging names.
pid_t stagingOwner(const QByteArray& name)
{
    static const QByteArray created(".vellora-new-");
    static const QByteArray partial(".partial-");
    const bool backup = !name.startsWith(created);
    const qsizetype mark = backup ? name.lastIndexOf(partial) : 0;
    if (backup && mark <= 0)
        return 0;
    const qsizetype start = backup ? mark + partial.size() : created.size();
    qsizetype end = start;
    while (end < name.size() && name[end] >= '0' && name[end] <= '9')
        ++end;
    // A backup's copy may have the engine's journal beside it; a new database's name goes on with
    // "-XXXXXX" or ".mdb".
    const QByteArray rest = name.mid(end);
    const bool fits =
        backup ? rest.isEmpty() || rest == "-journal" : rest.isEmpty() || rest.startsWith('-') || rest.startsWith('.');
    bool ok = false;
    const long long pid = name.mid(start, end - start).toLongLong(&ok);
    return fits && ok && end - start <= 10 && pid > 0 && pid <= INT_MAX ? static_cast<pid_t>(pid) : 0;
}

bool processIsGone(pid_t pid)
{
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

} // namespace

void removeDeadStaging(const QByteArray& folder)
{
    DIR* dir = ::opendir(folder.isEmpty() ? "." : folder.constData());
    if (dir == nullptr)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        const pid_t owner = stagingOwner(name);
        // This process's own names are in use by it.
        if (owner == 0 || owner == ::getpid() || !processIsGone(owner))
            continue;
        struct stat st {};
        const QByteArray path = folder + '/' + name;
        if (::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid())
            ::unlink(path.constData());
    }
    ::closedir(dir);
}

QString newDatabaseStagingPrefix()
{
    return QStringLiteral(".vellora-new-%1-").arg(::getpid());
}

void backupDatabase(const QString& source, const QString& dest, bool overwrite)
{
    const QByteArray target = encodeFileName(dest);
    {
        const qsizetype slash = target.lastIndexOf('/');
        removeDeadStaging(slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : target.left(slash));
    }
    if (!overwrite && exists(target))
        fail(QStringLiteral("'%1' already exists (--yes replaces it)").arg(dest));

    Connection from;
    from.openFile(source, databasePassword());

    // Written under a private name next to the destination and moved into place when complete, so a
    // failed copy never leaves a half-written file under the name asked for.
    const QByteArray staging = target + ".partial-" + QByteArray::number(getpid());
    const int fd = ::open(staging.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        fail(QStringLiteral("cannot write '%1': %2").arg(dest, QString::fromLocal8Bit(strerror(errno))));
    ::close(fd);
    // The copy goes with the engine's journal beside it, which a failed write (a full disk) leaves behind.
    auto discard = [&] {
        ::unlink(staging.constData());
        ::unlink((staging + "-journal").constData());
    };

    try {
        from.database()->backupTo(QFile::decodeName(staging), dest);
    } catch (...) {
        discard();
        throw;
    }
    ::chmod(staging.constData(), S_IRUSR | S_IWUSR);

    const int moved =
        overwrite ? ::rename(staging.constData(), target.constData()) : ::link(staging.constData(), target.constData());
    const int movedErrno = errno;
    if (!overwrite || moved != 0)
        discard();
    if (moved != 0)
        fail(movedErrno == EEXIST
                 ? QStringLiteral("'%1' already exists (--yes replaces it)").arg(dest)
                 : QStringLiteral("cannot write '%1': %2").arg(dest, QString::fromLocal8Bit(strerror(movedErrno))));
}

void recordLastBackup(const QString& dest, const QDateTime& when)
{
    SetRegistryValue(QStringLiteral("HKLM"), QString::fromLatin1(kProgramKey), QStringLiteral("lastBackup"),
                     us::toStorage(when) + u' ' + QFileInfo(dest).absoluteFilePath());
}

QString lastBackupText()
{
    const QString stored = GetRegistryString(QString::fromLatin1(kProgramKey), QStringLiteral("lastBackup"), {});
    // "yyyy-MM-dd HH:mm:ss PATH"
    const auto when = us::fromStorage(stored.left(19));
    if (!when || stored.size() < 21)
        return {};
    return stored.mid(20) + QLatin1String(" on ") + us::generalDate(*when);
}

} // namespace vellora::maintenance
