#include "app/commandline.h"
#include "security/signin.h"

namespace vellora {

// The sign-in commands. "sessions clear" is the login dialog's Clear Sessions: like the button it needs
// no sign-in, since it is what frees an account left locked.
void addSecurityCommands(CommandLine& commandLine)
{
    commandLine.add(QStringLiteral("sessions clear"), QStringLiteral("sessions clear"),
                    QStringLiteral("release the sign-in lock of every account (Clear Sessions)"),
                    [](CommandContext& ctx) {
                        if (!ctx.args.isEmpty())
                            throw UsageError("sessions clear takes no arguments");
                        bindCommandDatabase(ctx);
                        SignIn::clearSessions(ctx.db);
                        *ctx.out << SignIn::sessionsClearedMessage() << "\n";
                        return 0;
                    });
}

} // namespace vellora
