/*
 * Counts the drafts a selection statement shows and adds up their Amount by reading that statement
 * as a subquery, then words the result for the status line. A sum too large for Money leaves the
 * total empty, but the count is still reported.
 */
#include "register/selectiontotal.h"

#include "common/usformat.h"
#include "data/connection.h"
#include "data/statement.h"

namespace vellora::selection {

SelectionTotal selectionTotal(Connection& db, const QString& statement, StatementOrigin origin)
{
    QString inner = statement.trimmed();
    // A subquery cannot end in a semicolon, so every trailing one is chopped: "SELECT * FROM
    // checks; ;" becomes "SELECT * FROM checks".
    while (inner.endsWith(QLatin1Char(';')))
        inner = inner.chopped(1).trimmed();
    // The selection's own statement, order and all, read as a table: its rows are the drafts shown.
    auto st =
        db.prepare(QStringLiteral("SELECT COUNT(*), SUM(Amount) FROM (") + inner + QStringLiteral(") sel"), origin);
    SelectionTotal result;
    if (!st->step())
        return result;
    result.count = st->int64(0);
    // SUM over no rows is NULL, so an empty selection shows a total of zero rather than none.
    if (st->isNull(1)) {
        result.total = Money();
        return result;
    }
    try {
        result.total = Money::fromDouble(st->value(1).toDouble());
    } catch (const MoneyRangeError&) {
        result.total.reset();
    }
    return result;
}

QString selectionTotalText(const SelectionTotal& total)
{
    QString text =
        QString::number(total.count) + (total.count == 1 ? QStringLiteral(" draft") : QStringLiteral(" drafts"));
    if (total.total)
        text += QStringLiteral(", total ") + us::money(*total.total);
    return text;
}

} // namespace vellora::selection
