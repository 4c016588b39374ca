#include "security/ui/frmlogin.h"

#include "common/prompter.h"
#include "data/connection.h"
#include "data/connectionstring.h"
#include "data/databaseaddress.h"
#include "data/dberror.h"
#include "data/serverlogin.h"
#include "security/firstsignin.h"
#include "security/signin.h"
#include "security/ui/newpassworddialog.h"
#include "security/usersession.h"
#include "ui_frmlogin.h"

#include <QPushButton>
#include <QTimer>

namespace vellora {

namespace {

void reportFailure(const std::exception& e)
{
    if (const auto* db = dynamic_cast<const DbError*>(&e))
        prompter().message(QString::number(db->number()) + QLatin1String(" - ") + db->description(), programTitle(),
                           Icon::Critical, Buttons::Ok);
    else
        prompter().message(QString::fromLocal8Bit(e.what()), programTitle(), Icon::Critical, Buttons::Ok);
}

} // namespace

frmLogin::frmLogin(Connection& db, UserSession& account, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::frmLogin>()), m_db(db), m_account(account)
{
    m_ui->setupUi(this);
    connect(m_ui->cmdOK, &QPushButton::clicked, this, &frmLogin::signIn);
    connect(m_ui->cmdCancel, &QPushButton::clicked, this, &frmLogin::exitProgram);
    connect(m_ui->btnClear, &QPushButton::clicked, this, &frmLogin::clearSessions);
    m_waiter = [this](std::chrono::milliseconds wait, std::function<void()> then) {
        QTimer::singleShot(wait, Qt::PreciseTimer, this, std::move(then));
    };
}

frmLogin::~frmLogin() = default;

void frmLogin::showEvent(QShowEvent* event)
{
    // Read each time the window shows: the database may have been made a moment ago.
    QString notice;
    try {
        notice = firstSignInNotice(m_db);
    } catch (const std::exception&) {
        // The sign-in itself reports what is wrong with the file.
    }
    m_ui->lblFirstSignIn->setText(notice);
    m_ui->lblFirstSignIn->setVisible(!notice.isEmpty());
    if (!notice.isEmpty() && m_ui->txtUserName->text().isEmpty()) {
        m_ui->txtUserName->setText(QStringLiteral("admin"));
        m_ui->txtPassword->setFocus();
    }
    QDialog::showEvent(event);
}

bool frmLogin::openIfClosed()
{
    if (m_db.isOpen() || m_location.isEmpty())
        return true;
    // A server is asked first as the login of the account typed, which needs no other password; one that
    // does not know that login (a database whose accounts are not logins) is opened as its address says.
    const QString path = ConnectionString::path(m_location);
    const QString name = m_ui->txtUserName->text();
    const QString password = m_ui->txtPassword->text();
    if (address::isServer(path) && !name.isEmpty() && !password.isEmpty()) {
        if (serverlogin::admits(path, name, password))
            serverlogin::use(path, name, password);
        else if (!serverlogin::mayFallBack(path))
            return false; // "Invalid login.", without asking for another password
    }
    m_db.open(m_location);
    return true;
}

void frmLogin::signIn()
{
    if (m_waiting)
        return;
    try {
        if (!openIfClosed()) {
            SignIn::report(prompter(), SignInStatus::InvalidLogin);
            return;
        }
        const QString name = m_ui->txtUserName->text();
        // After many failed sign-ins the next one waits; the window waits it out on its timer and stays
        // usable meanwhile, rather than in the sign-in, which would freeze it.
        const std::chrono::milliseconds wait = name.isEmpty() || m_ui->txtPassword->text().isEmpty()
                                                   ? std::chrono::milliseconds(0)
                                                   : SignIn::waitBefore(m_db, name);
        if (wait.count() > 0) {
            m_waiting = true;
            m_ui->cmdOK->setEnabled(false);
            m_ui->lblWait->setText(SignIn::waitMessage(wait));
            m_ui->lblWait->setVisible(true);
            m_waiter(wait, [this] {
                if (!m_waiting)
                    return; // the window was left meanwhile
                endWait();
                signInNow();
            });
            return;
        }
    } catch (const std::exception& e) {
        reportFailure(e);
        return;
    }
    signInNow();
}

void frmLogin::endWait()
{
    m_waiting = false;
    m_ui->cmdOK->setEnabled(true);
    m_ui->lblWait->setVisible(false);
}

void frmLogin::signInNow()
{
    const QString name = m_ui->txtUserName->text();
    try {
        if (!openIfClosed()) {
            SignIn::report(prompter(), SignInStatus::InvalidLogin);
            return;
        }
        SignInStatus status = SignIn::signIn(m_db, m_account, name, m_ui->txtPassword->text());
        if (status == SignInStatus::ChoosePassword) {
            NewPasswordDialog choose(name, this);
            if (choose.exec() != QDialog::Accepted)
                return;
            status = SignIn::signInWithNewPassword(m_db, m_account, name, choose.newPassword(), choose.confirmation());
        }
        SignIn::report(prompter(), status);
        switch (status) {
        case SignInStatus::SignedIn:
            accept();
            break;
        case SignInStatus::NoUserName:
            m_ui->txtUserName->setFocus();
            break;
        case SignInStatus::NoPassword:
            m_ui->txtPassword->setFocus();
            break;
        default:
            break;
        }
    } catch (const std::exception& e) {
        reportFailure(e);
    }
}

void frmLogin::exitProgram()
{
    endWait();
    m_account.clear();
    reject();
}

void frmLogin::clearSessions()
{
    try {
        if (!openIfClosed()) {
            SignIn::report(prompter(), SignInStatus::InvalidLogin);
            return;
        }
        SignIn::clearSessions(m_db);
        prompter().message(SignIn::sessionsClearedMessage(), programTitle(), Icon::None, Buttons::Ok);
    } catch (const std::exception& e) {
        reportFailure(e);
    }
}

} // namespace vellora
