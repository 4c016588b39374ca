#include "register/reissue.h"

#include "common/errortext.h"
#include "common/usformat.h"
#include "data/connection.h"
#include "data/draftclaims.h"
#include "data/recordset.h"
#include "data/statement.h"
#include "data/transaction.h"
#include "register/draftoperations.h"
#include "security/commandrights.h"
#include "security/userlog.h"
#include "security/usersession.h"
#include "security/workcontext.h"

#include <cmath>

namespace vellora {

std::optional<int> Reissue::dayFromText(const QString& text)
{
    // The whole text is the number: a date such as "12/1/2026" is no day, though it begins with one.
    const std::optional<double> number = us::parseNumber(text);
    if (!number)
        return std::nullopt;
    const double day = *number;
    if (!(day >= 1 && day <= 31))
        return std::nullopt;
    // The default rounding mode rounds halves to even.
    return static_cast<int>(std::nearbyint(day));
}

QString Reissue::query(int startDay, int endDay)
{
    return QStringLiteral("SELECT * FROM Checks WHERE ReIssue > 0 AND Printed = -1 and ReIssueDay >= ") +
           QString::number(startDay) + QStringLiteral(" AND ReIssueDay <= ") + QString::number(endDay) +
           QStringLiteral(";");
}

namespace {

QString dueCondition(int startDay, int endDay)
{
    return QStringLiteral("ReIssue > 0 AND Printed = -1 AND ReIssueDay >= ") + QString::number(startDay) +
           QStringLiteral(" AND ReIssueDay <= ") + QString::number(endDay);
}

} // namespace

int Reissue::run(const WorkContext& context, int startDay, int endDay, const QDateTime& now, std::stop_token stop)
{
    requireCommandRight(context.account, CommandId::CheckReissue);
    QString stage = QStringLiteral("Error reissuing checks.");
    try {
        Connection connection;
        connection.openFile(context.db.path(), databasePassword());
        // The due drafts are held for this run before any is renewed, and each is checked to be still due
        // once held: a reissue running beside it takes none of them, and one that just finished has left
        // them unprinted. So each is renewed once however many clerks reissue at the same moment.
        DraftClaims claims(connection, DraftWork::Reissue, context.account.userName());
        const QString condition = dueCondition(startDay, endDay);
        QList<qint64> due;
        {
            auto st = connection.prepare(QStringLiteral("SELECT CheckID FROM Checks WHERE ") + condition);
            while (st->step())
                due << st->value(0).toLongLong();
        }
        const QList<qint64> held = claims.claim(due, condition);
        for (const QString& line : claims.heldElsewhere())
            context.prompter.inform(line);
        stage = QStringLiteral("No checks to reissue.");
        if (held.isEmpty())
            return 0;
        Transaction transaction(connection);
        RecordSet drafts(connection,
                         QStringLiteral("SELECT * FROM Checks WHERE ") + condition +
                             QStringLiteral(" AND CheckID IN (SELECT CheckID FROM Claims WHERE JobID = '") +
                             claims.jobId() + QStringLiteral("')"),
                         CursorType::Static, LockType::Optimistic);
        if (drafts.isEmpty())
            return 0;
        stage = QStringLiteral("Database error.");
        QList<qint64> renewed;
        for (drafts.moveFirst(); !drafts.eof(); drafts.moveNext()) {
            if (stop.stop_requested())
                throw ReissueCancelled(); // the transaction rolls back on the way out
            const auto v = [&](const char* column) { return drafts.value(QString::fromLatin1(column)); };
            const PreviousIssue previous{v("Date"), v("CheckNumber"), v("Amount"), v("Memo"), v("Notes")};
            const QVariant number = v("CheckNumber");
            renewed << v("CheckID").toLongLong();
            drafts.setValue(QStringLiteral("Notes"),
                            DraftOperations::historyNote(QStringLiteral("Reissued"), now, previous, true));
            drafts.setValue(QStringLiteral("Date"), now);
            if (!number.isNull())
                drafts.setValue(QStringLiteral("CheckNumber"), number.toLongLong() + 1);
            drafts.setValue(QStringLiteral("Printed"), false);
            drafts.setValue(QStringLiteral("ReIssue"), v("ReIssue").toInt() - 1);
            drafts.update();
        }
        WriteUserLogs(connection, context.account, logaction::Reissue, renewed);
        claims.releaseIn(connection);
        transaction.commit();
        return static_cast<int>(renewed.size());
    } catch (const ReissueCancelled&) {
        throw;
    } catch (const std::exception& e) {
        throw ReissueFailed(stage, errorText(e));
    }
}

QString Reissue::doneMessage(int count)
{
    return QStringLiteral("ReIssued ") + QString::number(count) +
           QStringLiteral(" checks.  Please ensure all re-issued checks are printed before reissuing them.");
}

QString Reissue::failureMessage(const QString& stage)
{
    return stage + QStringLiteral("\r\nPlease ensure all re-issued checks are printed before reissueing them.");
}

} // namespace vellora
