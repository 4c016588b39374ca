#include "app/commandline.h"
#include "deposit/iclreader.h"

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

} // namespace

void addDepositCommands(CommandLine& commandLine)
{
    commandLine.add(QStringLiteral("deposit check"), QStringLiteral("deposit check FILE.icl"),
                    QStringLiteral("read an image cash letter file: its items, total and bundles, and every fault "
                                   "with its record number"),
                    depositCheckCommand);
}

} // namespace vellora
