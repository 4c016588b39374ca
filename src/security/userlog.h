#pragma once

#include <QLatin1String>
#include <QString>

namespace vellora {

// The action codes of the activity log.
namespace logaction {
inline constexpr QLatin1String Login("LOGIN");
inline constexpr QLatin1String New("NEW");
inline constexpr QLatin1String Modify("MODIFY");
inline constexpr QLatin1String Delete("DELETE");
inline constexpr QLatin1String Duplicate("DUPLICATE");
inline constexpr QLatin1String Print("PRINT");
} // namespace logaction

// Writes one activity-log row (LogDate is filled by the database). A call that repeats the last written
// entry's action and check ID within the same second writes nothing; the user ID takes no part in that.
// IDs that are not numbers are written as 0. Runs inside the caller's operation: the shared connection is
// opened only when it is closed, and then closed again. Engine errors reach the caller.
void WriteUserLog(const QString& userId, const QString& action, const QString& checkId);

// Forgets the last written entry, as at program start.
void ResetUserLogMemory();

} // namespace vellora
