#include "app/commandline.h"
#include "register/routingnumber.h"

namespace vellora {

// The check-register commands (routing, and later selection and record operations).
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
}

} // namespace vellora
