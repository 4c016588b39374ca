#pragma once

#include <QLatin1String>
#include <QList>
#include <QString>

namespace vellora {

class Connection;
class UserSession;
struct WorkContext;

// The action codes of the activity log.
namespace logaction {
inline constexpr QLatin1String Login("LOGIN");
inline constexpr QLatin1String New("NEW");
inline constexpr QLatin1String Modify("MODIFY");
inline constexpr QLatin1String Delete("DELETE");
inline constexpr QLatin1String Duplicate("DUPLICATE");
inline constexpr QLatin1String Print("PRINT");
inline constexpr QLatin1String Deposit("DEPOSIT");
inline constexpr QLatin1String LoginFail("LOGINFAIL"); // a sign-in refused for its name or password
inline constexpr QLatin1String Reissue("REISSUE");
} // namespace logaction

// Writes one activity-log row for the account (LogDate is filled by the database) through the given
// connection, so inside the caller's transaction when it has one. A call that repeats the last entry
// written for that account, same action and check ID within the same second, writes nothing; the user ID
// takes no part in that. IDs that are not numbers are written as 0. `changes` names the fields a change
// changed ("Amount, Payee"), none for another entry. Engine errors reach the caller.
void WriteUserLog(Connection& db, const UserSession& account, const QString& action, const QString& checkId,
                  const QString& changes = {});
void WriteUserLog(const WorkContext& context, const QString& action, const QString& checkId,
                  const QString& changes = {});
// One row per draft, for a job's drafts: written inside the transaction that records the job's work, so
// the log holds exactly the drafts it handled.
void WriteUserLogs(Connection& db, const UserSession& account, const QString& action, const QList<qint64>& checkIds);

// Writes the LOGINFAIL row of a sign-in refused for its name or password: the user is the account's ID
// when the name is a live account's and 0 when it is none; the name as it was tried (at most the 50
// characters of a user name, a control character shown as U+FFFD) and the workstation it came from go
// with it. Through the given connection, so inside the caller's transaction when it has one.
void WriteSignInFailure(Connection& db, qint64 userId, const QString& triedName, const QString& workstation);

} // namespace vellora
