/*
 * Checks a batch of draft ids before they are printed or deposited, reading the Checks, UserLogs
 * and DepositedDrafts tables through the given connection. earlierOutputs finds drafts that were
 * printed or deposited before. repeatedNumbers finds drafts that share a check number with another
 * draft on the same routing and account. The text functions turn these findings into lines. The
 * two confirm functions let the batch through, refuse it with one message, or ask the operator and
 * drop the drafts whose question got anything but Yes. Each returns the ids to go on with, in
 * their given order, and a flag that is true only on refusal.
 */
#include "register/draftguards.h"

#include "common/money.h"
#include "common/prompter.h"
#include "data/connection.h"
#include "data/statement.h"

#include <QSet>

namespace vellora {

namespace {

// Up to this many drafts are named in one question; the rest are counted.
constexpr qsizetype kNamed = 10;

QString dayOf(const QDateTime& at)
{
    return at.toString(QStringLiteral("MM/dd/yyyy"));
}

// The lines of a question or a refusal, the ones beyond kNamed counted.
QString listed(const QStringList& lines)
{
    // With 13 lines, the first 10 are kept and "... and 3 more." is added; 10 or fewer are joined
    // as they are.
    QStringList shown = lines.mid(0, kNamed);
    if (lines.size() > kNamed)
        shown << QStringLiteral("... and %1 more.").arg(lines.size() - kNamed);
    return shown.join(u'\n');
}

QString workVerb(GuardedWork work)
{
    return work == GuardedWork::Print ? QStringLiteral("print") : QStringLiteral("deposit");
}

QString nothingDone(GuardedWork work)
{
    return work == GuardedWork::Print ? QStringLiteral("Nothing was printed") : QStringLiteral("Nothing was deposited");
}

// Keeps the order of ids, and any repeats in it; only ids in leftOut are dropped.
QList<qint64> without(const QList<qint64>& ids, const QSet<qint64>& leftOut)
{
    QList<qint64> kept;
    for (const qint64 id : ids)
        if (!leftOut.contains(id))
            kept << id;
    return kept;
}

} // namespace

QString draftTitle(Connection& db, qint64 checkId)
{
    auto st = db.prepare(QStringLiteral(
        "SELECT CompanyName, ContactName, PrintOnCheck, Amount, CheckNumber FROM Checks WHERE CheckID = ?"));
    st->bindAll({checkId});
    if (!st->step())
        return QStringLiteral("Record %1").arg(checkId);
    const QString company = st->value(0).toString().trimmed();
    const QString contact = st->value(1).toString().trimmed();
    // A PrintOnCheck of "Contact" (in any case) names the contact first, otherwise the company;
    // either falls back to the other when it is empty after trimming.
    const bool contactFirst = st->value(2).toString().compare(QLatin1String("Contact"), Qt::CaseInsensitive) == 0;
    QString name = contactFirst ? contact : company;
    if (name.isEmpty())
        name = contactFirst ? company : contact;
    // An unreadable amount shows as a default Money, and a check number of 0 or less reads "Draft
    // without a number"; a full title looks like "Draft 1001, name, amount".
    const Money amount = Money::fromVariant(st->value(3)).value_or(Money());
    const qint64 number = st->value(4).toLongLong();
    QStringList parts{number > 0 ? QStringLiteral("Draft %1").arg(number) : QStringLiteral("Draft without a number")};
    if (!name.isEmpty())
        parts << name;
    parts << amount.currency();
    return parts.join(QStringLiteral(", "));
}

QList<EarlierOutput> earlierOutputs(Connection& db, const QList<qint64>& ids)
{
    QList<EarlierOutput> found;
    auto printed = db.prepare(QStringLiteral("SELECT Printed FROM Checks WHERE CheckID = ?"));
    auto printing = db.prepare(
        QStringLiteral("SELECT UserLogs.LogDate, Users.UserName FROM UserLogs LEFT JOIN Users ON Users.UserID = "
                       "UserLogs.UserID WHERE UserLogs.CheckID = ? AND UserLogs.LogAction = 'PRINT' "
                       "ORDER BY UserLogs.LogDate DESC LIMIT 1"));
    auto deposit = db.prepare(QStringLiteral(
        "SELECT DepositDate, FileName FROM DepositedDrafts WHERE CheckID = ? ORDER BY DepositID DESC LIMIT 1"));
    // Each statement is prepared once and reset before every new bind; a CheckID with no Checks
    // row counts as not printed.
    for (const qint64 id : ids) {
        EarlierOutput earlier;
        earlier.checkId = id;
        printed->reset();
        printed->bindAll({id});
        earlier.printed = printed->step() && printed->value(0).toBool();
        deposit->reset();
        deposit->bindAll({id});
        if (deposit->step()) {
            earlier.depositedAt = deposit->value(0).toDateTime();
            earlier.depositFile = deposit->value(1).toString();
        }
        // Drafts neither printed nor deposited are skipped before the print log and title are
        // read. The latest PRINT entry gives the date and user; the left join leaves the user
        // empty when no user row matches.
        if (!earlier.printed && !earlier.deposited())
            continue;
        printing->reset();
        printing->bindAll({id});
        if (printing->step()) {
            earlier.printedAt = printing->value(0).toDateTime();
            earlier.printedBy = printing->value(1).toString();
        }
        earlier.title = draftTitle(db, id);
        found << earlier;
    }
    printed->reset();
    printing->reset();
    deposit->reset();
    return found;
}

QString earlierOutputText(const EarlierOutput& earlier)
{
    // A deposit is reported instead of a print, even for a draft that was printed too; a print
    // with no log entry has no date, and one with no user name has no "by".
    if (earlier.deposited())
        return QStringLiteral("%1, was deposited on %2 in the file %3.")
            .arg(earlier.title, dayOf(earlier.depositedAt), earlier.depositFile);
    if (!earlier.printedAt.isValid())
        return earlier.title + QStringLiteral(", was printed before.");
    QString text = earlier.title + QStringLiteral(", was printed on ") + dayOf(earlier.printedAt);
    if (!earlier.printedBy.isEmpty())
        text += QStringLiteral(" by ") + earlier.printedBy;
    return text + u'.';
}

QList<RepeatedNumber> repeatedNumbers(Connection& db, const QList<qint64>& ids)
{
    QList<RepeatedNumber> found;
    // Row a is the draft asked about, and row b is any other draft with the same check number and
    // the same trimmed routing and account. Format 2 drafts (null counting as 0) are left out, and
    // so is any a with a number of 0 or less or a blank account. Only the lowest matching b
    // CheckID is returned.
    auto st = db.prepare(QStringLiteral(
        "SELECT b.CheckID, a.CheckNumber, a.RoutingNumber, a.AccountNumber FROM Checks a, Checks b "
        "WHERE a.CheckID = ? AND a.CheckNumber > 0 AND coalesce(a.Format, 0) <> 2 "
        "AND coalesce(trim(a.AccountNumber), '') <> '' AND b.CheckNumber = a.CheckNumber AND b.CheckID <> a.CheckID "
        "AND coalesce(b.Format, 0) <> 2 AND trim(b.RoutingNumber) = trim(a.RoutingNumber) "
        "AND trim(b.AccountNumber) = trim(a.AccountNumber) ORDER BY b.CheckID LIMIT 1"));
    for (const qint64 id : ids) {
        st->reset();
        st->bindAll({id});
        if (st->step())
            found.append({id, st->value(0).toLongLong(), st->value(1).toLongLong(), st->value(2).toString().trimmed(),
                          st->value(3).toString().trimmed()});
    }
    st->reset();
    return found;
}

QString repeatedNumberText(Connection& db, const RepeatedNumber& repeat)
{
    return QStringLiteral("%1 (record %2) has the check number of %3 (record %4), on routing %5 account %6.")
        .arg(draftTitle(db, repeat.checkId))
        .arg(repeat.checkId)
        .arg(draftTitle(db, repeat.otherId))
        .arg(repeat.otherId)
        .arg(repeat.routing, repeat.account);
}

// Returns an empty string when the draft repeats no number, and names only the first repeat found.
QString repeatedNumberWarning(Connection& db, qint64 checkId)
{
    const QList<RepeatedNumber> repeats = repeatedNumbers(db, {checkId});
    if (repeats.isEmpty())
        return {};
    return repeatedNumberText(db, repeats.first()) +
           QStringLiteral("\nThe bank returns a second item of the same number: give one of them another number.");
}

Guarded confirmReprints(Connection& db, Prompter& prompter, const QList<qint64>& ids, Confirm mode,
                        const QString& allowWord)
{
    // Allow returns every id without reading anything, and a batch with no earlier output does the
    // same.
    if (mode == Confirm::Allow)
        return {ids, false};
    const QList<EarlierOutput> earlier = earlierOutputs(db, ids);
    if (earlier.isEmpty())
        return {ids, false};
    QStringList printedLines;
    QStringList depositedLines;
    QList<qint64> printedIds;
    QList<qint64> depositedIds;
    // A deposited draft goes only into the deposited group, even when it was also printed.
    for (const EarlierOutput& e : earlier) {
        (e.deposited() ? depositedLines : printedLines) << earlierOutputText(e);
        (e.deposited() ? depositedIds : printedIds) << e.checkId;
    }
    // Refuse names the deposited drafts first and then the printed ones in one message, and
    // returns no ids; a non-empty allowWord is named as what lets them print again.
    if (mode == Confirm::Refuse) {
        QString text = listed(depositedLines + printedLines) + u'\n' + nothingDone(GuardedWork::Print);
        text += allowWord.isEmpty() ? QStringLiteral(".") : QStringLiteral(": give %1 to print again.").arg(allowWord);
        prompter.message(text, QStringLiteral("Print Again"), Icon::Critical, Buttons::Ok);
        return {{}, true};
    }
    QSet<qint64> leftOut;
    // Deposited drafts are asked about first, with their own warning. Any answer but Yes drops
    // that whole group, and the printed group is asked about separately, so one group can be kept
    // and the other dropped.
    if (!depositedIds.isEmpty()) {
        const bool one = depositedIds.size() == 1;
        const QString text =
            listed(depositedLines) +
            (one ? QStringLiteral("\nThe bank has it already: a printed copy could be paid a second time.\nPrint it "
                                  "again?")
                 : QStringLiteral("\nThe bank has them already: printed copies could be paid a second time.\nPrint "
                                  "them again?"));
        if (prompter.cautious(text, QStringLiteral("Deposited Draft"), Icon::Exclamation, Buttons::YesNo) !=
            Answer::Yes)
            leftOut.unite(QSet<qint64>(depositedIds.cbegin(), depositedIds.cend()));
    }
    if (!printedIds.isEmpty()) {
        // A single printed draft gets its own line with the question after it; several are listed
        // and asked about together.
        const QString text = printedIds.size() == 1 ? printedLines.first() + QStringLiteral(" Print it again?")
                                                    : listed(printedLines) + QStringLiteral("\nPrint them again?");
        if (prompter.cautious(text, QStringLiteral("Print Again"), Icon::Question, Buttons::YesNo) != Answer::Yes)
            leftOut.unite(QSet<qint64>(printedIds.cbegin(), printedIds.cend()));
    }
    return {without(ids, leftOut), false};
}

Guarded confirmRepeatedNumbers(Connection& db, Prompter& prompter, const QList<qint64>& ids, Confirm mode,
                               GuardedWork work, const QString& allowWord)
{
    if (mode == Confirm::Allow)
        return {ids, false};
    const QList<RepeatedNumber> repeats = repeatedNumbers(db, ids);
    if (repeats.isEmpty())
        return {ids, false};
    // A pair of drafts both in the job is named once.
    QStringList lines;
    QSet<qint64> involved;
    QSet<std::pair<qint64, qint64>> named;
    for (const RepeatedNumber& r : repeats) {
        involved.insert(r.checkId);
        // When two drafts of the job each report the other, the second report of the pair is
        // skipped here, but both drafts still go into involved.
        if (named.contains({r.otherId, r.checkId}))
            continue;
        named.insert({r.checkId, r.otherId});
        lines << repeatedNumberText(db, r);
    }
    const QString title = QStringLiteral("Duplicate Check Number");
    const QString returned = QStringLiteral("\nThe bank returns a second item of the same number.");
    if (mode == Confirm::Refuse) {
        QString text = listed(lines) + returned + u'\n' + nothingDone(work);
        text += allowWord.isEmpty() ? QStringLiteral(".")
                                    : QStringLiteral(": give %1 to %2 anyway.").arg(allowWord, workVerb(work));
        prompter.message(text, title, Icon::Critical, Buttons::Ok);
        return {{}, true};
    }
    // involved holds only the job's drafts that have a repeat; any answer but Yes drops exactly
    // those, and Yes keeps every id. The singular question is used when one draft is involved.
    const QString question =
        involved.size() == 1 ? QStringLiteral("\n%1 it anyway?") : QStringLiteral("\n%1 them anyway?");
    const QString verb = work == GuardedWork::Print ? QStringLiteral("Print") : QStringLiteral("Deposit");
    if (prompter.cautious(listed(lines) + returned + question.arg(verb), title, Icon::Exclamation, Buttons::YesNo) ==
        Answer::Yes)
        return {ids, false};
    return {without(ids, involved), false};
}

} // namespace vellora
