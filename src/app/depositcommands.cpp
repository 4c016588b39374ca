#include "app/commandline.h"
#include "app/printoptions.h"
#include "common/clock.h"
#include "common/consoleprompter.h"
#include "common/controlchars.h"
#include "common/money.h"
#include "common/termination.h"
#include "common/usformat.h"
#include "data/dberror.h"
#include "data/recordset.h"
#include "data/statement.h"
#include "deposit/depositjob.h"
#include "deposit/depositlist.h"
#include "deposit/depositprofile.h"
#include "deposit/iclreader.h"
#include "options/systemsettings.h"
#include "register/selection.h"
#include "security/commandrights.h"
#include "security/commandsession.h"

#include <QFileInfo>
#include <stdexcept>

namespace vellora {

namespace {

// "deposit check FILE": reads an image cash letter file and says what it holds and what is wrong with it.
int depositCheckCommand(CommandContext& ctx)
{
    if (ctx.args.size() != 1)
        throw UsageError("deposit check takes exactly one FILE");
    refuseRawBytes(ctx.args.first());
    const IclSummary summary = readIclFile(ctx.args.first());
    *ctx.out << iclSummaryText(summary);
    return summary.ok() ? 0 : 1;
}

// "deposit profile add NAME --destination RTN --origin RTN --ece RTN --account ACCOUNT ...": a bank's
// profile, added or replaced.
int profileAddCommand(CommandContext& ctx)
{
    if (ctx.args.size() != 1)
        throw UsageError("deposit profile add takes exactly one NAME");
    for (const char* needed : {"--destination", "--origin", "--ece", "--account"})
        if (!ctx.options.contains(QLatin1String(needed)))
            throw UsageError(std::string("deposit profile add needs ") + needed);
    DepositProfile p;
    p.name = ctx.args.first().trimmed();
    p.destinationRouting = ctx.options.value(QStringLiteral("--destination")).trimmed();
    p.originRouting = ctx.options.value(QStringLiteral("--origin")).trimmed();
    p.eceRouting = ctx.options.value(QStringLiteral("--ece")).trimmed();
    p.account = ctx.options.value(QStringLiteral("--account")).trimmed();
    p.destinationName = ctx.options.value(QStringLiteral("--destination-name"), p.name);
    p.originName = ctx.options.value(QStringLiteral("--origin-name"));
    p.businessName = ctx.options.value(QStringLiteral("--business"));
    // The origin's name field holds 18 characters: a longer business name is cut for it.
    if (p.originName.isEmpty())
        p.originName = p.businessName.left(18).trimmed();
    if (ctx.options.contains(QStringLiteral("--bundle-size"))) {
        bool ok = false;
        p.bundleSize = ctx.options.value(QStringLiteral("--bundle-size")).toInt(&ok);
        if (!ok)
            throw UsageError("--bundle-size takes a number of items");
    }
    const std::optional<CashLetterIdRule> rule = idRuleFromName(ctx.options.value(QStringLiteral("--id-rule")));
    if (!rule)
        throw UsageError("--id-rule takes date or counter");
    p.idRule = *rule;
    p.eceName = ctx.options.value(QStringLiteral("--ece-name")).trimmed();
    p.contactName = ctx.options.value(QStringLiteral("--contact-name")).trimmed();
    p.contactPhone = phoneDigits(ctx.options.value(QStringLiteral("--contact-phone")));
    if (ctx.options.contains(QStringLiteral("--standard-level")))
        p.standardLevel = ctx.options.value(QStringLiteral("--standard-level")).trimmed();
    p.companionDocument = ctx.options.value(QStringLiteral("--companion-document")).trimmed();
    if (ctx.options.contains(QStringLiteral("--cutoff"))) {
        const QString cutoff = ctx.options.value(QStringLiteral("--cutoff")).trimmed();
        p.cutoff = QTime::fromString(cutoff, QStringLiteral("H:mm"));
        if (!p.cutoff.isValid())
            p.cutoff = QTime::fromString(cutoff, QStringLiteral("HH:mm"));
        if (!p.cutoff.isValid())
            throw UsageError("--cutoff takes a time of day as HH:MM, such as 17:00");
    }
    if (ctx.options.contains(QStringLiteral("--time-zone")))
        p.timeZone = ctx.options.value(QStringLiteral("--time-zone")).trimmed();
    p.encoding = ctx.options.contains(QStringLiteral("--ascii")) ? IclEncoding::Ascii : IclEncoding::Ebcdic;
    p.test = ctx.options.contains(QStringLiteral("--test"));
    if (const QString fault = depositProfileFault(p); !fault.isEmpty())
        throw std::runtime_error(fault.toStdString());
    bindCommandDatabase(ctx);
    const CommandSession session = ctx.signIn();
    const bool replaced = depositprofiles::find(ctx.db, p.name).has_value();
    depositprofiles::save(ctx.work(), p);
    *ctx.out << "deposit profile " << p.name << (replaced ? " replaced\n" : " added\n");
    return 0;
}

int profileListCommand(CommandContext& ctx)
{
    if (!ctx.args.isEmpty())
        throw UsageError("deposit profile list takes no arguments");
    bindCommandDatabase(ctx);
    const QList<DepositProfile> profiles = depositprofiles::list(ctx.db);
    if (profiles.isEmpty())
        *ctx.out << "no deposit profiles\n";
    // A profile stored before names were checked may hold a control character: it is shown, not acted on.
    for (const DepositProfile& p : profiles)
        *ctx.out << visibleControls(p.name) << ": destination " << visibleControls(p.destinationRouting) << " "
                 << visibleControls(p.destinationName) << ", origin " << visibleControls(p.originRouting) << " "
                 << visibleControls(p.originName) << ", ECE " << visibleControls(p.eceRouting) << ", account "
                 << visibleControls(p.account) << ", " << p.bundleSize << " per bundle, "
                 << (p.encoding == IclEncoding::Ascii ? "ASCII" : "EBCDIC") << ", " << (p.test ? "test" : "production")
                 << ", cash letter IDs by " << idRuleName(p.idRule) << ", standard level " << p.standardLevel
                 << ", cut-off " << p.cutoff.toString(QStringLiteral("HH:mm")) << " " << visibleControls(p.timeZone)
                 << ", ECE name " << (p.eceName.isEmpty() ? QStringLiteral("none") : visibleControls(p.eceName))
                 << ", contact "
                 << (p.contactName.isEmpty() && p.contactPhone.isEmpty()
                         ? QStringLiteral("none")
                         : (visibleControls(p.contactName) + u' ' + visibleControls(p.contactPhone)).trimmed())
                 << ", companion document "
                 << (p.companionDocument.isEmpty() ? QStringLiteral("none") : visibleControls(p.companionDocument))
                 << "\n";
    return 0;
}

int profileRemoveCommand(CommandContext& ctx)
{
    if (ctx.args.size() != 1)
        throw UsageError("deposit profile remove takes exactly one NAME");
    bindCommandDatabase(ctx);
    const CommandSession session = ctx.signIn();
    if (!depositprofiles::remove(ctx.work(), ctx.args.first()))
        throw std::runtime_error(("there is no deposit profile named '" + ctx.args.first() + "'").toStdString());
    *ctx.out << "deposit profile " << ctx.args.first() << " removed\n";
    return 0;
}

// "deposit --ids N,... | --where COND | --unprinted-since D --icl OUT.icl --profile NAME": the drafts as an
// image cash letter for the profile's bank.
int depositCommand(CommandContext& ctx)
{
    if (!ctx.args.isEmpty())
        throw UsageError("deposit takes no arguments besides its options");
    const QString icl = ctx.options.value(QStringLiteral("--icl"));
    if (icl.isEmpty())
        throw UsageError("deposit needs --icl OUT.icl");
    if (!ctx.options.contains(QStringLiteral("--profile")))
        throw UsageError("deposit needs --profile NAME");
    const bool byIds = ctx.options.contains(QStringLiteral("--ids"));
    const bool byWhere = ctx.options.contains(QStringLiteral("--where"));
    const bool bySince = ctx.options.contains(QStringLiteral("--unprinted-since"));
    if (int(byIds) + int(byWhere) + int(bySince) != 1)
        throw UsageError("give one of --ids, --where and --unprinted-since");
    std::optional<QDateTime> since;
    if (bySince) {
        since = us::parseDateTime(ctx.options.value(QStringLiteral("--unprinted-since")));
        if (!since)
            throw UsageError("--unprinted-since takes a date");
    }
    applyConditionTimeout(ctx);
    refuseRawBytes(icl);

    bindCommandDatabase(ctx);
    const CommandSession session = ctx.signIn();
    requireCommandRight(ctx.account, CommandId::FileDeposit);

    QList<qint64> ids;
    bool leftOut = false;
    if (byIds) {
        for (const qint64 id : idsOption(ctx.options.value(QStringLiteral("--ids")))) {
            if (ctx.db.scalar(QStringLiteral("SELECT COUNT(*) FROM Checks WHERE CheckID = ?"), {id}).toLongLong() > 0) {
                ids << id;
                continue;
            }
            ctx.prompter->inform(QStringLiteral("No draft has the record number %1.").arg(id));
            leftOut = true;
        }
        if (ids.isEmpty())
            return 1;
    } else if (byWhere) {
        try {
            const QString sql = selection::selectByStatement(QStringLiteral("SQL"), {},
                                                             ctx.options.value(QStringLiteral("--where")), {})
                                    .sql;
            RecordSet rows(ctx.db, sql, CursorType::Static, LockType::ReadOnly, StatementOrigin::Operator);
            const int column = rows.fieldIndex(QStringLiteral("CheckID"));
            for (int row = 0; row < rows.recordCount(); ++row)
                ids << rows.valueAt(row, column).toLongLong();
        } catch (const DbError& e) {
            ctx.prompter->message(selection::conditionRefusal(e), {}, Icon::None, Buttons::Ok);
            return 1;
        }
    } else {
        // The day's run: the drafts not printed, dated on or after the day, that have not gone to a bank yet.
        auto st =
            ctx.db.prepare(QStringLiteral("SELECT CheckID FROM Checks WHERE Printed = 0 AND [Date] >= ? AND "
                                          "CheckID NOT IN (SELECT CheckID FROM DepositedDrafts) ORDER BY CheckID"));
        st->bindAll({QDateTime(since->date(), QTime(0, 0))});
        while (st->step())
            ids << st->value(0).toLongLong();
    }
    PrintSettings settings = printSettingsFrom(SystemSettings::load(ctx.db));
    settings.badRouting =
        ctx.options.contains(QStringLiteral("--allow-bad-routing")) ? BadRouting::Allow : BadRouting::Refuse;
    const QString list = ctx.options.value(QStringLiteral("--list"));
    if (!list.isEmpty())
        refuseRawBytes(list);
    if (QFileInfo::exists(icl) &&
        ctx.prompter->message(icl + QStringLiteral(" already exists.  Overwrite?"),
                              QStringLiteral("Electronic Deposit"), Icon::Question, Buttons::YesNo) != Answer::Yes)
        return 1;
    DepositJob job(ctx.work(), settings);
    job.onCancelled([] { return Termination::requested(); });
    QList<DepositedItem> items;
    job.onItem([&items](const DepositedItem& item) { items << item; });
    DepositRequest request{ids, ctx.options.value(QStringLiteral("--profile")), icl,
                           ctx.options.contains(QStringLiteral("--again"))};
    request.repeatedNumber =
        ctx.options.contains(QStringLiteral("--allow-duplicate-number")) ? Confirm::Allow : Confirm::Refuse;
    const DepositOutcome outcome = job.run(request);
    if (outcome.end != DepositEnd::Deposited)
        return 1;
    *ctx.out << outcome.totals.items << " deposited to " << icl << " (cash letter " << outcome.cashLetterId << ", "
             << outcome.totals.bundles << (outcome.totals.bundles == 1 ? " bundle" : " bundles") << ", total "
             << Money::fromTenThousandths(outcome.totals.cents * 100).currency() << ")\n";
    if (!list.isEmpty()) {
        // The deposit is made by now: a list that cannot be printed ends the command with its error, and the
        // file and the marks stay.
        const std::optional<DepositProfile> profile =
            depositprofiles::find(ctx.db, ctx.options.value(QStringLiteral("--profile")));
        printDepositList(reportFolder(settings.checkReportPath) + QStringLiteral("deposit.rpt"),
                         {QFileInfo(icl).absoluteFilePath(), outcome.cashLetterId, profile->destinationName,
                          profile->account, outcome.businessDate},
                         items, list);
        *ctx.out << "deposit list printed to " << list << "\n";
    }
    return outcome.refused.isEmpty() && !leftOut ? 0 : 1;
}

} // namespace

void addDepositCommands(CommandLine& commandLine)
{
    commandLine.add(
        QStringLiteral("deposit"),
        QStringLiteral("deposit --ids N,N,... | --where COND [--timeout SECONDS] | --unprinted-since DATE "
                       "--icl OUT.icl --profile NAME [--list OUT.pdf] [--again] [--allow-bad-routing] "
                       "[--allow-duplicate-number] [--yes]"),
        QStringLiteral("write drafts as an image cash letter file for the bank of a deposit profile; "
                       "--again re-presents drafts deposited before"),
        depositCommand,
        {QStringLiteral("--ids"), QStringLiteral("--where"), QStringLiteral("--unprinted-since"),
         QStringLiteral("--icl"), QStringLiteral("--profile"), QStringLiteral("--list"), QStringLiteral("--timeout")},
        {QStringLiteral("--again"), QStringLiteral("--allow-bad-routing"), QStringLiteral("--allow-duplicate-number")});
    commandLine.add(QStringLiteral("deposit check"), QStringLiteral("deposit check FILE.icl"),
                    QStringLiteral("read an image cash letter file: its items, total and bundles, and every fault "
                                   "with its record number and, for an item's fault, the item"),
                    depositCheckCommand);
    commandLine.add(
        QStringLiteral("deposit profile add"),
        QStringLiteral("deposit profile add NAME --destination RTN --origin RTN --ece RTN --account ACCOUNT "
                       "[--destination-name NAME] [--origin-name NAME] [--business NAME] "
                       "[--bundle-size N] [--id-rule date|counter] [--standard-level 03|30|35] [--ece-name NAME] "
                       "[--contact-name NAME] [--contact-phone NUMBER] [--companion-document C] [--cutoff HH:MM] "
                       "[--time-zone ZONE] [--ascii] [--test]"),
        QStringLiteral("add or replace the deposit profile of a bank"), profileAddCommand,
        {QStringLiteral("--destination"), QStringLiteral("--origin"), QStringLiteral("--ece"),
         QStringLiteral("--account"), QStringLiteral("--destination-name"), QStringLiteral("--origin-name"),
         QStringLiteral("--business"), QStringLiteral("--bundle-size"), QStringLiteral("--id-rule"),
         QStringLiteral("--standard-level"), QStringLiteral("--ece-name"), QStringLiteral("--contact-name"),
         QStringLiteral("--contact-phone"), QStringLiteral("--companion-document"), QStringLiteral("--cutoff"),
         QStringLiteral("--time-zone")},
        {QStringLiteral("--ascii"), QStringLiteral("--test")});
    commandLine.add(QStringLiteral("deposit profile list"), QStringLiteral("deposit profile list"),
                    QStringLiteral("list the deposit profiles"), profileListCommand);
    commandLine.add(QStringLiteral("deposit profile remove"), QStringLiteral("deposit profile remove NAME"),
                    QStringLiteral("remove a deposit profile"), profileRemoveCommand);
}

} // namespace vellora
