#include "app/commandline.h"
#include "common/machinestore.h"
#include "data/connectionstring.h"
#include "data/sharedconnection.h"
#include "security/signin.h"

#include <QFileInfo>
#include <stdexcept>

namespace vellora {

namespace {

// The database a command works on: --db, else the stored path.
void bindDatabase(const CommandContext& ctx)
{
    const QString path = ctx.dbPath.isEmpty() ? GetRegistryString(QString::fromLatin1(kProgramKey),
                                                                  QStringLiteral("fdbPath"), QStringLiteral("Unset"))
                                              : ctx.dbPath;
    if (path == QLatin1String("Unset"))
        throw std::runtime_error("no database is configured: run 'vellora setup' or give --db PATH");
    if (!QFileInfo(path).isFile())
        throw std::runtime_error(("no database file at '" + path + "'").toStdString());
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
