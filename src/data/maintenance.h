#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace vellora {

// Recovery and safe-keeping of database files, shared by the command line and the settings window.
namespace maintenance {

// Checks a file as start-up does before it uses one: the configured file name (compared in upper
// case), a database the configured password opens, and the configured revision in its System row.
// Throws std::runtime_error with a one-line reason.
void verifyDatabase(const QString& path, const QString& dbName, const QString& dbRevision);
// Why a file of that path is no database of this program by its name alone (the configured name, compared
// in upper case); empty when the name is right or the path is a server's address. A new file is refused by
// the same rule, so the program never makes a file it would then refuse to open.
QString fileNameFault(const QString& path, const QString& dbName);

// The engine's own consistency check of the whole file: its problems, none when the file is sound.
// Throws DbError when the file cannot be opened (not a database, wrong password).
QStringList integrityProblems(const QString& path);

// Copies the database at source to dest with the engine's online backup, so the copy is consistent
// even while another copy of the program writes to it. The copy is readable by its owner only. An
// existing dest is refused unless overwrite. Throws std::runtime_error or DbError.
void backupDatabase(const QString& source, const QString& dest, bool overwrite);

// Removes from a folder what a killed backup or database creation left there: the staging copies named
// for their process ("NAME.partial-PID", ".vellora-new-PID...", with their journals) whose process no
// longer runs. Files of running processes, and anything not removable, stay.
void removeDeadStaging(const QByteArray& folder);
// The staging name a new database is built under in its folder, named for this process.
QString newDatabaseStagingPrefix();

// Remembers (in the machine-wide store, value lastBackup) where the last backup went and when.
void recordLastBackup(const QString& dest, const QDateTime& when);
// "PATH on M/d/yyyy h:mm:ss AM" for the last recorded backup; empty when there has been none.
QString lastBackupText();

} // namespace maintenance

// The settings window's wording of it.
inline QString lastBackupText()
{
    return maintenance::lastBackupText();
}

} // namespace vellora
