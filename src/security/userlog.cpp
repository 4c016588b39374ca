#include "security/userlog.h"

#include "common/appcontext.h"
#include "common/clock.h"
#include "common/usformat.h"
#include "data/sharedconnection.h"
#include "security/sharedconnectionscope.h"

#include <cmath>
#include <limits>
#include <optional>

namespace vellora {

namespace {

struct LastEntry {
    QString time;
    QString checkId;
    QString action;
};

LastEntry& lastEntry()
{
    static LastEntry entry;
    static const bool registered = [] {
        AppContext::current().registerPart([] { entry = {}; });
        return true;
    }();
    Q_UNUSED(registered);
    return entry;
}

QString timeText()
{
    return us::toStorage(nowToSecond());
}

// The integer a numeric ID stands for; the columns are 32-bit, so anything beyond is no usable ID.
std::optional<qint32> idNumber(const QString& text)
{
    const auto number = us::parseNumber(text);
    if (!number)
        return std::nullopt;
    // Half-way values go to the even neighbour, as the engine's conversion to an integer does.
    const double whole = std::nearbyint(*number);
    if (!std::isfinite(whole) || whole < std::numeric_limits<qint32>::min() ||
        whole > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return static_cast<qint32>(whole);
}

} // namespace

void WriteUserLog(const QString& userId, const QString& action, const QString& checkId)
{
    LastEntry& last = lastEntry();
    if (timeText() == last.time && checkId == last.checkId && action == last.action)
        return;

    const auto user = idNumber(userId);
    const auto check = idNumber(checkId);
    {
        SharedConnectionScope open;
        // The IDs are plain integers by now; the action code is bound.
        SharedConnection::connection().execute(QLatin1String("insert into UserLogs (UserID, LogAction, CheckID) ") +
                                                   QLatin1String(" select ") + QString::number(user.value_or(0)) +
                                                   QLatin1String(", ?, ") + QString::number(check.value_or(0)),
                                               {action});
    }
    last = {timeText(), check ? checkId : QStringLiteral("0"), action};
}

void ResetUserLogMemory()
{
    lastEntry() = {};
}

} // namespace vellora
