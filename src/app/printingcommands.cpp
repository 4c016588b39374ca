#include "app/commandline.h"
#include "app/printoptions.h"
#include "common/consoleprompter.h"
#include "common/errortext.h"
#include "common/money.h"
#include "common/termination.h"
#include "data/dberror.h"
#include "data/recordset.h"
#include "options/systemsettings.h"
#include "printing/amountwords.h"
#include "printing/calibration.h"
#include "printing/clearband.h"
#include "printing/micrtestpage.h"
#include "printing/printjob.h"
#include "printing/printqueue.h"
#include "register/selection.h"
#include "security/commandrights.h"
#include "security/commandsession.h"
#include "security/usersession.h"

#include <memory>
#include <QFileInfo>
#include <stdexcept>

namespace vellora {

namespace {

struct KindCommand {
    const char* name;
    const char* kindText;
    CommandId right;
};

constexpr KindCommand kKinds[] = {
    {"draft", "", CommandId::PrintCheck},
    {"blank", "Blank", CommandId::PrintBlank},
    {"invoice", "Invoice", CommandId::PrintInvoice},
    {"register", "register", CommandId::PrintRegister},
};

// The CheckIDs of the selection's statement, in its order. The statement is read-only: a condition that
// tries to write is refused before it runs.
QList<qint64> selectionIds(Connection& db, const QString& sql, StatementOrigin origin)
{
    RecordSet rows(db, sql, CursorType::Static, LockType::ReadOnly, origin);
    QList<qint64> ids;
    const int column = rows.fieldIndex(QStringLiteral("CheckID"));
    for (int row = 0; row < rows.recordCount(); ++row)
        ids << rows.valueAt(row, column).toLongLong();
    return ids;
}

// A missing or unreadable template is left to the job, which reports it as the window does.
void refuseClearBand(FaceKind kind, const PrintSettings& settings, bool allowed)
{
    if (allowed || !QFileInfo(templateFor(kind, settings)).isFile())
        return;
    std::optional<ReportTemplate> report;
    try {
        report = loadTemplateFor(kind, settings);
    } catch (const TemplateError&) {
        return;
    }
    const QStringList items = clearBandItems(*report);
    if (items.isEmpty())
        return;
    QString message = clearBandMessage(*report, items);
    message.replace(u'\n', u' ');
    throw std::runtime_error(
        (message + QStringLiteral(" Nothing was printed: give --allow-clear-band to print it anyway.")).toStdString());
}

// --profile NAME: one of the user's calibration profiles; none without the option.
std::optional<CalibrationProfile> profileOption(const CommandContext& ctx)
{
    if (!ctx.options.contains(QStringLiteral("--profile")))
        return std::nullopt;
    const QString name = ctx.options.value(QStringLiteral("--profile"));
    const std::optional<CalibrationProfile> profile = CalibrationStore().find(name);
    if (!profile)
        throw std::runtime_error(("there is no calibration profile named '" + name + "'").toStdString());
    return profile;
}

// --layout top|middle|bottom|three: the stock for this run instead of the machine's.
std::optional<StockLayout> layoutOption(const CommandContext& ctx)
{
    if (!ctx.options.contains(QStringLiteral("--layout")))
        return std::nullopt;
    const QString name = ctx.options.value(QStringLiteral("--layout"));
    const std::optional<StockLayout> layout = name.trimmed().isEmpty() ? std::nullopt : stockLayoutFromName(name);
    if (!layout)
        throw UsageError("--layout takes top, middle, bottom or three");
    return layout;
}

// --printer NAME: a printer queue of the scheduler; refused before anything is read when there is none.
void requirePrinter(const QString& printer)
{
    if (!printqueue::exists(printer)) {
        const QString fallback = printqueue::defaultPrinter();
        throw std::runtime_error(
            (QStringLiteral("there is no printer named '%1'").arg(printer) +
             (fallback.isEmpty() ? QString() : QStringLiteral(" (the default printer is '%1')").arg(fallback)))
                .toStdString());
    }
}

// "print --kind test-page --pdf OUT | --printer NAME": the MICR test page. It reads no drafts, but spends
// stock like a blank check and so asks for that right.
int printTestPage(CommandContext& ctx, const QString& pdf, const QString& printer)
{
    for (const char* option : {"--ids", "--where", "--unprinted", "--detail"})
        if (ctx.options.contains(QLatin1String(option)))
            throw UsageError(std::string(option) + " does not go with --kind test-page");
    const std::optional<CalibrationProfile> profile = profileOption(ctx);
    const std::optional<StockLayout> layout = layoutOption(ctx);
    bindCommandDatabase(ctx);
    const CommandSession session = ctx.signIn();
    requireCommandRight(ctx.account, CommandId::PrintTestPage);
    // The gauge goes where the drafts' check goes on this machine's stock.
    PrintSettings settings = printSettingsFrom(SystemSettings::load(ctx.db));
    if (layout)
        settings.stockLayout = *layout;
    const MicrTestPage page(profile, MicrTestPage::checkAreaFor(settings));
    if (printer.isEmpty()) {
        PdfTarget target(pdf, profile);
        target.print([&](QPagedPaintDevice& device) { return page.render(device); });
        *ctx.out << "MICR test page printed to " << pdf << "\n";
        return 0;
    }
    QueueTarget target(printer, true, profile);
    target.setTitle(QStringLiteral("Vellora MICR test page"));
    target.choose();
    const TestPageSent sent =
        sendTestPage(page, target, *ctx.prompter, settings.queueWaitSeconds, [] { return Termination::requested(); });
    if (!sent.sent || !sent.queueJob)
        return 1;
    *ctx.out << "MICR test page sent to printer " << printer << " as job " << sent.queueJob->name() << "\n";
    return sent.queueFailed ? 1 : 0;
}

// "print --kind K --pdf OUT": a print job like the table view's, to a PDF file. With --ids the records
// are taken like selected grid rows, otherwise every row of the selection in order.
int printCommand(CommandContext& ctx)
{
    if (!ctx.args.isEmpty())
        throw UsageError("print takes no arguments besides its options");
    const QString kindName = ctx.options.value(QStringLiteral("--kind"));
    const QString pdf = ctx.options.value(QStringLiteral("--pdf"));
    const QString printer = ctx.options.value(QStringLiteral("--printer"));
    if (ctx.options.contains(QStringLiteral("--pdf")) == ctx.options.contains(QStringLiteral("--printer")))
        throw UsageError("print needs one of --pdf OUT.pdf and --printer NAME (lpstat -d names the default printer)");
    if (ctx.options.contains(QStringLiteral("--pdf")) ? pdf.isEmpty() : printer.isEmpty())
        throw UsageError("print needs --pdf OUT.pdf or --printer NAME (lpstat -d names the default printer)");
    refuseRawBytes(printer.isEmpty() ? pdf : printer);
    if (kindName == QLatin1String("test-page")) {
        if (!printer.isEmpty())
            requirePrinter(printer);
        return printTestPage(ctx, pdf, printer);
    }
    const KindCommand* kind = nullptr;
    for (const KindCommand& k : kKinds)
        if (kindName == QLatin1String(k.name))
            kind = &k;
    if (kind == nullptr)
        throw UsageError("print needs --kind draft, blank, invoice, register or test-page");
    const bool byIds = ctx.options.contains(QStringLiteral("--ids"));
    const int choices = int(byIds) + int(ctx.options.contains(QStringLiteral("--where"))) +
                        int(ctx.options.contains(QStringLiteral("--unprinted")));
    if (choices > 1)
        throw UsageError("give only one of --ids, --where and --unprinted");
    applyConditionTimeout(ctx);
    if (!printer.isEmpty())
        requirePrinter(printer);
    const std::optional<StockLayout> layout = layoutOption(ctx);
    const bool allowClearBand = ctx.options.contains(QStringLiteral("--allow-clear-band"));
    const std::optional<CalibrationProfile> profile = profileOption(ctx);

    bindCommandDatabase(ctx);
    const CommandSession session = ctx.signIn();
    requireCommandRight(ctx.account, kind->right);

    QList<qint64> ids;
    bool leftOut = false;
    if (byIds) {
        ids = idsOption(ctx.options.value(QStringLiteral("--ids")));
        // A number no draft has is named once and left out; the rest still print.
        for (auto it = ids.begin(); it != ids.end();) {
            if (ctx.db.scalar(QStringLiteral("SELECT COUNT(*) FROM Checks WHERE CheckID = ?"), {*it}).toLongLong() >
                0) {
                ++it;
                continue;
            }
            ctx.prompter->inform(QStringLiteral("No draft has the record number %1.").arg(*it));
            leftOut = true;
            it = ids.erase(it);
        }
        if (ids.isEmpty())
            return 1;
    } else {
        QString sql = selection::kAllRecords;
        const bool where = ctx.options.contains(QStringLiteral("--where"));
        if (ctx.options.contains(QStringLiteral("--unprinted")))
            sql = selection::modeStatement(SelectionMode::Unprinted);
        else if (where)
            sql = selection::selectByStatement(QStringLiteral("SQL"), {}, ctx.options.value(QStringLiteral("--where")),
                                               {})
                      .sql;
        try {
            ids = selectionIds(ctx.db, sql, where ? StatementOrigin::Operator : StatementOrigin::Program);
        } catch (const DbError& e) {
            // The condition is the operator's own SQL: any refusal of it reads as the window's message.
            ctx.prompter->message(where ? selection::conditionRefusal(e) : errorText(e), {}, Icon::None, Buttons::Ok);
            return 1;
        }
    }
    PrintSettings settings = printSettingsFrom(SystemSettings::load(ctx.db));
    if (layout)
        settings.stockLayout = *layout;
    // Nobody is there to read a warning before the drafts go out: a template that prints into the clear
    // band is refused before the job starts, unless the operator said to go ahead (then it is noted).
    settings.warnAboutClearBand = allowClearBand;
    settings.badRouting =
        ctx.options.contains(QStringLiteral("--allow-bad-routing")) ? BadRouting::Allow : BadRouting::Refuse;
    refuseClearBand(faceKindOf(QString::fromLatin1(kind->kindText)), settings, allowClearBand);

    // As the export does: an existing file is replaced only when the operator said so (--yes).
    if (printer.isEmpty() && QFileInfo::exists(pdf) &&
        ctx.prompter->message(pdf + QStringLiteral(" already exists.  Overwrite?"), QStringLiteral("Print"),
                              Icon::Question, Buttons::YesNo) != Answer::Yes)
        return 1;
    PrintJob job(ctx.work(), settings);
    job.onCancelled([] { return Termination::requested(); }); // nothing is marked printed after a signal
    // A check goes to a printer at its drawn size and place; an invoice or the register takes the queue's
    // own choices.
    const FaceKind face = faceKindOf(QString::fromLatin1(kind->kindText));
    std::unique_ptr<PrintTarget> target;
    if (printer.isEmpty())
        target = std::make_unique<PdfTarget>(pdf, profile);
    else
        target = std::make_unique<QueueTarget>(printer, face == FaceKind::Draft || face == FaceKind::Blank, profile);
    PrintRequest request{QString::fromLatin1(kind->kindText),
                         byIds ? PrintWalk::Selected : PrintWalk::AllRows,
                         ids,
                         ids.isEmpty() ? QString() : QString::number(ids.first()),
                         ctx.options.contains(QStringLiteral("--detail")),
                         ctx.options.contains(QStringLiteral("--unprinted")) ? kStillUnprinted : QString()};
    // Nobody is there to answer: a reprint and a repeated check number go out only when the options say so.
    request.reprint = ctx.options.contains(QStringLiteral("--reprint")) ? Confirm::Allow : Confirm::Refuse;
    request.repeatedNumber =
        ctx.options.contains(QStringLiteral("--allow-duplicate-number")) ? Confirm::Allow : Confirm::Refuse;
    const PrintOutcome outcome = job.run(request, *target);
    if (outcome.end != PrintEnd::Printed)
        return 1;
    if (outcome.queueJob)
        *ctx.out << outcome.render.rows << " printed to printer " << printer << " as job " << outcome.queueJob->name()
                 << ", " << outcome.marked.size() << " marked printed\n";
    else
        *ctx.out << outcome.render.rows << " printed to " << pdf << ", " << outcome.marked.size()
                 << " marked printed\n";
    // Drafts left out for what their face would have shown (each named on standard error), or a job the
    // queue failed, are work not done: a script must not take the run for a complete one.
    return outcome.refused.isEmpty() && !leftOut && !outcome.queueFailed ? 0 : 1;
}

} // namespace

// The draft-printing commands (words, and later the print jobs).
void addPrintingCommands(CommandLine& commandLine)
{
    commandLine.add(QStringLiteral("words"), QStringLiteral("words AMOUNT"),
                    QStringLiteral("print the amount line a draft gets for AMOUNT"), [](CommandContext& ctx) {
                        if (ctx.args.size() != 1)
                            throw UsageError("words takes exactly one AMOUNT");
                        // Exact to the cent however large: the amount never passes through a double.
                        const auto amount = Money::parse(ctx.args.first());
                        if (!amount)
                            throw std::runtime_error(("'" + ctx.args.first() + "' is not an amount").toStdString());
                        const QString line = udf_strNum2Words(*ctx.prompter, *amount, QStringLiteral("Dollars "),
                                                              QStringLiteral("Cents"));
                        // An empty line means the routine failed and has already said why.
                        if (line.isEmpty())
                            return 1;
                        *ctx.out << line << "\n";
                        return 0;
                    });
    commandLine.add(
        QStringLiteral("print"),
        QStringLiteral("print --kind draft|blank|invoice|register|test-page [--ids N,N,...] [--where COND "
                       "[--timeout SECONDS]] "
                       "[--unprinted] [--detail] [--layout top|middle|bottom|three] [--allow-clear-band] "
                       "[--allow-bad-routing] [--reprint] [--allow-duplicate-number] [--profile NAME] "
                       "(--pdf OUT.pdf | --printer NAME)"),
        QStringLiteral("print drafts, blank checks, invoices, the register or the MICR test page to a PDF file or a "
                       "printer"),
        printCommand,
        {QStringLiteral("--kind"), QStringLiteral("--ids"), QStringLiteral("--where"), QStringLiteral("--pdf"),
         QStringLiteral("--printer"), QStringLiteral("--layout"), QStringLiteral("--profile"),
         QStringLiteral("--timeout")},
        {QStringLiteral("--unprinted"), QStringLiteral("--detail"), QStringLiteral("--allow-clear-band"),
         QStringLiteral("--allow-bad-routing"), QStringLiteral("--reprint"),
         QStringLiteral("--allow-duplicate-number")});
}

} // namespace vellora
