#include "register/draftstatus.h"

#include "common/usformat.h"
#include "data/connection.h"
#include "data/statement.h"

#include <QFileInfo>

namespace vellora {

DraftStatus DraftStatus::read(Connection& db, qint64 checkId, bool printedMark)
{
    DraftStatus status;
    status.printed = printedMark;
    if (printedMark) {
        auto printed = db.prepare(QStringLiteral("SELECT LogDate, UserName FROM UserLogs_Query WHERE CheckID = ? AND "
                                                 "LogAction = 'PRINT' ORDER BY LogDate DESC"));
        printed->bind(1, checkId);
        if (printed->step()) {
            const QVariant when = printed->value(0);
            if (when.isValid() && !when.isNull())
                status.printedAt = when.toDateTime();
            status.printedBy = printed->value(1).toString();
        }
    }
    auto deposited = db.prepare(QStringLiteral("SELECT DepositDate, FileName FROM DepositedDrafts WHERE CheckID = ? "
                                               "ORDER BY DepositDate DESC, DepositID DESC"));
    deposited->bind(1, checkId);
    if (deposited->step()) {
        status.depositedAt = deposited->value(0).toDateTime();
        status.depositFile = deposited->value(1).toString();
    }
    return status;
}

QString DraftStatus::text() const
{
    QString printedText = QStringLiteral("Not printed.");
    if (printed) {
        printedText = QStringLiteral("Printed");
        if (printedAt)
            printedText += QLatin1Char(' ') + us::generalDate(*printedAt);
        if (!printedBy.isEmpty())
            printedText += QStringLiteral(" by ") + printedBy;
        printedText += QLatin1Char('.');
    }
    QString depositText = QStringLiteral("Not deposited.");
    if (depositedAt) {
        depositText = QStringLiteral("Deposited ") + us::generalDate(*depositedAt);
        // The file's own name: its folder says nothing a clerk needs here.
        if (!depositFile.isEmpty())
            depositText += QStringLiteral(" in ") + QFileInfo(depositFile).fileName();
        depositText += QLatin1Char('.');
    }
    return printedText + QStringLiteral("  ") + depositText;
}

} // namespace vellora
