#include "app/commandline.h"
#include "common/clock.h"
#include "common/consoleprompter.h"
#include "common/termination.h"
#include "register/reissue.h"
#include "register/routingnumber.h"
#include "security/commandrights.h"
#include "security/commandsession.h"
#include "security/usersession.h"

namespace vellora {

namespace {

// "reissue --from D --to D": the reissue dialog's two checks on the given days, then the run, signed in
// as --user with the right the menu entry needs.
int reissueCommand(CommandContext& ctx)
{
    if (!ctx.args.isEmpty())
        throw UsageError("reissue takes no arguments besides --from and --to");
    if (!ctx.options.contains(QStringLiteral("--from")) || !ctx.options.contains(QStringLiteral("--to")))
        throw UsageError("reissue needs --from D and --to D");
    const std::optional<int> start = Reissue::dayFromText(ctx.options.value(QStringLiteral("--from")));
    if (!start) {
        ctx.prompter->message(Reissue::invalidStartDay(), QStringLiteral("Error"), Icon::None, Buttons::Ok);
        return 1;
    }
    const std::optional<int> end = Reissue::dayFromText(ctx.options.value(QStringLiteral("--to")));
    if (!end) {
        ctx.prompter->message(Reissue::invalidEndDay(), QStringLiteral("Error"), Icon::None, Buttons::Ok);
        return 1;
    }
    bindCommandDatabase(ctx);
    const CommandSession session = ctx.signIn();
    requireCommandRight(ctx.account, CommandId::CheckReissue);
    try {
        const int count = Reissue::run(ctx.work(), *start, *end, nowToSecond(), Termination::stopToken());
        *ctx.out << (count == 0 ? Reissue::noMatchMessage() : Reissue::doneMessage(count)) << '\n';
        return 0;
    } catch (const ReissueCancelled& e) {
        ctx.prompter->inform(QString::fromLatin1(e.what()));
        return 1;
    } catch (const ReissueFailed& e) {
        ctx.prompter->message(Reissue::failureMessage(e.stage()) + QStringLiteral(" (") + e.cause() + u')', {},
                              Icon::None, Buttons::Ok);
        return 1;
    }
}

} // namespace

// The check-register commands.
void addRegisterCommands(CommandLine& commandLine)
{
    commandLine.add(QStringLiteral("routing"), QStringLiteral("routing NUMBER"),
                    QStringLiteral("check a routing number's check digit (exit 0 when valid)"),
                    [](CommandContext& ctx) {
                        if (ctx.args.size() != 1)
                            throw UsageError("routing takes exactly one NUMBER");
                        const bool valid = ValidateRTN(ctx.args.first());
                        *ctx.out << (valid ? "valid" : "invalid") << '\n';
                        return valid ? 0 : 1;
                    });
    commandLine.add(QStringLiteral("reissue"), QStringLiteral("reissue --from D --to D"),
                    QStringLiteral("renew the printed recurring drafts due from day D to day D of the month"),
                    reissueCommand, {QStringLiteral("--from"), QStringLiteral("--to")});
}

} // namespace vellora
