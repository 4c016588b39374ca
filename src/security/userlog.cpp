#include "security/userlog.h"

#include "common/clock.h"
#include "common/usformat.h"
#include "data/connection.h"
#include "data/serverlogin.h"
#include "security/usersession.h"
#include "security/workcontext.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace vellora {

namespace {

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

// What a server whose accounts are its logins writes itself: every change of a draft, by the change.
bool writtenByServer(Connection& db, const QString& action)
{
    return (action == logaction::New || action == logaction::Modify || action == logaction::Delete ||
            action == logaction::Print || action == logaction::Deposit) &&
           serverlogin::accountsAreLogins(db);
}

} // namespace

void WriteUserLog(Connection& db, const UserSession& account, const QString& action, const QString& checkId,
                  const QString& changes)
{
    if (writtenByServer(db, action))
        return;
    UserLogMemory& last = account.logMemory();
    if (last.repeats(timeText(), checkId, action))
        return;

    const auto user = idNumber(account.userId());
    const auto check = idNumber(checkId);
    // The IDs are plain integers by now; the action code is bound.
    db.execute(QLatin1String("insert into UserLogs (UserID, LogAction, CheckID, Changes) ") +
                   QLatin1String(" select ") + QString::number(user.value_or(0)) + QLatin1String(", ?, ") +
                   QString::number(check.value_or(0)) + QLatin1String(", ?"),
               {action, changes.isEmpty() ? QVariant() : QVariant(changes)});
    last.remember(timeText(), check ? checkId : QStringLiteral("0"), action);
}

void WriteUserLogs(Connection& db, const UserSession& account, const QString& action, const QList<qint64>& checkIds)
{
    if (writtenByServer(db, action))
        return;
    const QString user = QString::number(idNumber(account.userId()).value_or(0));
    // Many rows a statement: a server answers each statement over the network.
    constexpr qsizetype kRowsPerStatement = 500;
    for (qsizetype first = 0; first < checkIds.size(); first += kRowsPerStatement) {
        QStringList rows;
        QVariantList params;
        for (qsizetype i = first; i < std::min(checkIds.size(), first + kRowsPerStatement); ++i) {
            rows << QStringLiteral("(") + user + QStringLiteral(", ?, ") + QString::number(checkIds.at(i)) + u')';
            params << action;
        }
        db.execute(QStringLiteral("insert into UserLogs (UserID, LogAction, CheckID) values ") +
                       rows.join(QStringLiteral(", ")),
                   params);
    }
}

void WriteUserLog(const WorkContext& context, const QString& action, const QString& checkId, const QString& changes)
{
    WriteUserLog(context.db, context.account, action, checkId, changes);
}

void WriteSignInFailure(Connection& db, qint64 userId, const QString& triedName, const QString& workstation)
{
    // Whatever was typed is only ever shown: nothing in it may move a cursor or end a line.
    QString name = triedName.left(50);
    for (QChar& c : name)
        if (c.category() == QChar::Other_Control)
            c = QChar::ReplacementCharacter;
    db.execute(QStringLiteral("insert into UserLogs (UserID, LogAction, CheckID, Workstation, TriedName) "
                              "values (?, ?, 0, ?, ?)"),
               {userId, QString(logaction::LoginFail), workstation.left(255), name});
}

} // namespace vellora
