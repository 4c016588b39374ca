#include "app/commandline.h"
#include "common/consoleprompter.h"
#include "common/termination.h"
#include "security/commandrights.h"
#include "security/commandsession.h"
#include "security/usersession.h"
#include "transfer/exportjob.h"

namespace vellora {

namespace {

// "export FILE --columns C1,C2,... [--where COND] [--raw]": the export of the File menu to FILE, every draft
// or those the read-only condition of the "SQL" selection chooses; --raw writes texts as they stand, for a
// program that is not a spreadsheet.
int exportCommand(CommandContext& ctx)
{
    if (ctx.args.size() != 1)
        throw UsageError("export takes exactly one FILE");
    const QString file = ctx.args.first();
    if (file.trimmed().isEmpty())
        throw UsageError("export needs a file name");
    if (!ctx.options.contains(QStringLiteral("--columns")))
        throw UsageError("export needs --columns C1,C2,...");
    QStringList columns;
    for (const QString& part : ctx.options.value(QStringLiteral("--columns")).split(u',')) {
        if (part.trimmed().isEmpty())
            throw UsageError("--columns has an empty entry");
        columns << part.trimmed();
    }
    if (ctx.options.contains(QStringLiteral("--where")) &&
        ctx.options.value(QStringLiteral("--where")).trimmed().isEmpty())
        throw UsageError("--where needs a condition");
    applyConditionTimeout(ctx);
    refuseRawBytes(file);

    bindCommandDatabase(ctx);
    const CommandSession session = ctx.signIn();
    requireCommandRight(ctx.account, CommandId::FileExport);

    ExportRequest request{columns, ctx.options.value(QStringLiteral("--where")), file};
    request.raw = ctx.options.contains(QStringLiteral("--raw"));
    request.bom = ctx.options.contains(QStringLiteral("--bom"));
    const ExportResult result = ExportJob(ctx.work()).run(request, {}, Termination::stopToken());
    switch (result.end) {
    case ExportEnd::Exported:
        *ctx.out << result.rows << " exported to " << file << "\n";
        return 0;
    case ExportEnd::Stopped:
        *ctx.out << file << " kept; nothing exported\n";
        return 1;
    default:
        return 1;
    }
}

} // namespace

void addExportCommands(CommandLine& commandLine)
{
    commandLine.add(
        QStringLiteral("export"),
        QStringLiteral("export FILE --columns C1,C2,... [--where COND [--timeout SECONDS]] [--raw] [--bom] [--yes]"),
        QStringLiteral("write columns of the drafts to a delimited text file (.csv comma, .txt tab); a "
                       "text a spreadsheet would run as a formula (=, +, -, @, TAB, CR first) gets a "
                       "leading ' unless --raw; --bom marks the file as UTF-8 for a spreadsheet that "
                       "guesses the code page; --yes replaces an existing FILE"),
        exportCommand, {QStringLiteral("--columns"), QStringLiteral("--where"), QStringLiteral("--timeout")},
        {QStringLiteral("--raw"), QStringLiteral("--bom")});
}

} // namespace vellora
