#include "register/reissue.h"

#include "common/errortext.h"
#include "common/usformat.h"
#include "data/connection.h"
#include "data/recordset.h"
#include "data/transaction.h"
#include "register/draftoperations.h"
#include "security/commandrights.h"
#include "security/workcontext.h"

#include <cmath>

namespace vellora {

std::optional<int> Reissue::dayFromText(const QString& text)
{
    const double day = us::leadingNumber(text);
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

int Reissue::run(const WorkContext& context, int startDay, int endDay, const QDateTime& now, std::stop_token stop)
{
    requireCommandRight(context.account, CommandId::CheckReissue);
    QString stage = QStringLiteral("Error reissuing checks.");
    try {
        Connection connection;
        connection.openFile(context.db.path(), databasePassword());
        // The drafts are chosen inside the write transaction: another reissue running at the same moment
        // waits for this one to end and then finds them renewed (unprinted), so each is renewed once.
        Transaction transaction(connection);
        RecordSet drafts(connection, query(startDay, endDay), CursorType::Static, LockType::Optimistic);
        stage = QStringLiteral("No checks to reissue.");
        if (drafts.isEmpty())
            return 0;
        stage = QStringLiteral("Database error.");
        int count = 0;
        for (drafts.moveFirst(); !drafts.eof(); drafts.moveNext()) {
            if (stop.stop_requested())
                throw ReissueCancelled(); // the transaction rolls back on the way out
            const auto v = [&](const char* column) { return drafts.value(QString::fromLatin1(column)); };
            const PreviousIssue previous{v("Date"), v("CheckNumber"), v("Amount"), v("Memo"), v("Notes")};
            const QVariant number = v("CheckNumber");
            drafts.setValue(QStringLiteral("Notes"),
                            DraftOperations::historyNote(QStringLiteral("Reissued"), now, previous, true));
            drafts.setValue(QStringLiteral("Date"), now);
            if (!number.isNull())
                drafts.setValue(QStringLiteral("CheckNumber"), number.toLongLong() + 1);
            drafts.setValue(QStringLiteral("Printed"), false);
            drafts.setValue(QStringLiteral("ReIssue"), v("ReIssue").toInt() - 1);
            drafts.update();
            ++count;
        }
        transaction.commit();
        return count;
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
