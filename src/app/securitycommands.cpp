#include "app/appconfig.h"
#include "app/commandline.h"
#include "data/connectionstring.h"
#include "data/maintenance.h"
#include "data/sharedconnection.h"
#include "security/signin.h"

namespace vellora {

namespace {

// The database a command works on, checked as start-up checks it before anything is written to it.
void bindDatabase(const CommandContext& ctx)
{
    const QString path = commandDatabasePath(ctx);
    const AppConfig config = AppConfig::load();
    maintenance::verifyDatabase(path, config.dbName, config.dbVersion);
    SharedConnection::setConnectionString(ConnectionString::forPath(path));
}

} // namespace

// The sign-in commands. "sessions clear" is the login dialog's Clear Sessions: like the button it needs
// no sign-in, since it is what frees an account left locked.
void addSecurityCommands(CommandLine& commandLine)
{
    commandLine.add(QStringLiteral("sessions clear"), QStringLiteral("sessions clear"),
                    QStringLiteral("release the sign-in lock of every account (Clear Sessions)"),
                    [](CommandContext& ctx) {
                        if (!ctx.args.isEmpty())
                            throw UsageError("sessions clear takes no arguments");
                        bindDatabase(ctx);
                        SignIn::clearSessions();
                        *ctx.out << SignIn::sessionsClearedMessage() << "\n";
                        return 0;
                    });
}

} // namespace vellora
