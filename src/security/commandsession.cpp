#include "security/commandsession.h"

#include "common/prompter.h"
#include "data/dberror.h"
#include "security/commandrights.h"
#include "security/signin.h"
#include "security/usersession.h"

#include <utility>

namespace vellora {

namespace {

QString refusal(SignInStatus status)
{
    const QString text = SignIn::message(status);
    switch (status) {
    case SignInStatus::NoUserName:
        return text + QLatin1String(" (sign in with --user NAME)");
    case SignInStatus::NoPassword:
        return text + QLatin1String(" (set VELLORA_PASSWORD or type it when asked)");
    case SignInStatus::AlreadyLoggedIn:
        return text + QLatin1String(" (vellora sessions clear releases every account)");
    case SignInStatus::ChoosePassword:
        return QStringLiteral("This account has no password yet: sign in once in the desktop program to choose one.");
    default:
        return text;
    }
}

} // namespace

CommandSession::~CommandSession()
{
    try {
        release();
    } catch (const DbError& e) {
        // The account stays locked; say so rather than lose it in a destructor.
        m_prompter->message(
            QStringLiteral("The sign-in lock could not be released: %1 - %2").arg(e.number()).arg(e.description()),
            programTitle(), Icon::Exclamation, Buttons::Ok);
    } catch (const std::exception& e) {
        m_prompter->message(
            QStringLiteral("The sign-in lock could not be released: %1").arg(QString::fromLocal8Bit(e.what())),
            programTitle(), Icon::Exclamation, Buttons::Ok);
    }
}

CommandSession::CommandSession(CommandSession&& other) noexcept
    : m_db(other.m_db), m_session(other.m_session), m_prompter(other.m_prompter),
      m_active(std::exchange(other.m_active, false))
{
}

CommandSession& CommandSession::operator=(CommandSession&& other) noexcept
{
    if (this != &other) {
        CommandSession old(std::move(*this));
        m_db = other.m_db;
        m_session = other.m_session;
        m_prompter = other.m_prompter;
        m_active = std::exchange(other.m_active, false);
    }
    return *this;
}

void CommandSession::release()
{
    if (!std::exchange(m_active, false))
        return;
    SignIn::logout(*m_db, *m_session);
}

CommandSession signInForCommand(Connection& db, UserSession& session, Prompter& prompter, const QString& user,
                                const QString& password, const QString& requiredFlag)
{
    std::optional<Permission> required;
    if (!requiredFlag.isEmpty()) {
        required = permissionByName(requiredFlag);
        if (!required)
            throw std::logic_error(("no such permission flag: " + requiredFlag).toStdString());
    }
    SignIn::prepare();
    // A pause after many failed sign-ins is told, so that it is not taken for a hang.
    const SignInStatus status =
        SignIn::signIn(db, session, user, password, [&prompter](std::chrono::milliseconds wait) {
            prompter.message(SignIn::waitMessage(wait), programTitle(), Icon::Information, Buttons::Ok);
        });
    if (status != SignInStatus::SignedIn)
        throw SignInRefused(refusal(status).toStdString());
    CommandSession signedIn(db, session, prompter);
    if (required && !session.has(*required)) {
        const QString text = rightRefusal(session, *required);
        signedIn.release();
        throw SignInRefused(text.toStdString());
    }
    return signedIn;
}

} // namespace vellora
