// Another copy of the program for the tests: signs in to a database file as one account, says so on its
// output, then holds the account until it is killed.
//   vellora_signin_holder FILE DATABASE-PASSWORD USER PASSWORD

#include "data/connection.h"
#include "security/signin.h"
#include "security/usersession.h"

#include <cstdio>
#include <QCoreApplication>
#include <unistd.h>

using namespace vellora;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 5) {
        std::fputs("usage: vellora_signin_holder FILE DATABASE-PASSWORD USER PASSWORD\n", stderr);
        return 2;
    }
    Connection db;
    db.openFile(args[1], args[2]);
    UserSession account;
    const SignInStatus status = SignIn::signIn(db, account, args[3], args[4]);
    std::puts(status == SignInStatus::SignedIn ? "signed in" : SignIn::message(status).toLocal8Bit().constData());
    std::fflush(stdout);
    if (status != SignInStatus::SignedIn)
        return 1;
    for (;;)
        ::pause();
}
