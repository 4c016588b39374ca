#include "options/ui/optionsdialog.h"

#include "common/machinestore.h"
#include "common/passwordhash.h"
#include "common/prompter.h"
#include "common/startupvalues.h"
#include "common/ui/focusreturn.h"
#include "data/databaseaddress.h"
#include "data/dberror.h"
#include "data/maintenance.h"
#include "data/schema.h"
#include "deposit/ui/depositprofilesdialog.h"
#include "help/ui/frmbrowser.h"
#include "options/authenticationchange.h"
#include "options/stocksettings.h"
#include "options/systemsettings.h"
#include "options/templatefile.h"
#include "options/userfieldcaptions.h"
#include "register/routingnumber.h"
#include "security/commandrights.h"
#include "ui_optionsdialog.h"

#include <QApplication>
#include <QFocusEvent>
#include <QTimer>

namespace vellora {

namespace {

QColor toQColor(ColorNumber c)
{
    return QColor(c & 0xff, (c >> 8) & 0xff, (c >> 16) & 0xff);
}

void showSample(QLineEdit* sample, const QString& family, double size, bool bold, bool italic)
{
    QFont f(family);
    f.setPointSizeF(size > 0 ? size : 10.0);
    f.setBold(bold);
    f.setItalic(italic);
    sample->setFont(f);
    // A large sample font would otherwise show the end of the sample text.
    sample->setCursorPosition(0);
}

void setSampleColor(QLineEdit* sample, ColorNumber color)
{
    QPalette p = sample->palette();
    p.setColor(QPalette::Text, toQColor(color));
    sample->setPalette(p);
}

// A field that takes no input shows the button face, as the rest of the program greys fields.
void setGreyed(QLineEdit* field, bool greyed)
{
    field->setEnabled(!greyed);
    QPalette p = field->palette();
    const QPalette normal = QApplication::palette(field);
    p.setColor(QPalette::Base, greyed ? normal.color(QPalette::Button) : normal.color(QPalette::Base));
    field->setPalette(p);
}

} // namespace

OptionsDialog::OptionsDialog(const WorkContext& context, QWidget* parent)
    : QDialog(parent), m_context(context), m_ui(std::make_unique<Ui::OptionsDialog>())
{
    m_ui->setupUi(this);
    // Kept for the life of the program: closing only hides it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setModal(false);
    for (QLineEdit* field :
         {m_ui->txtUser, m_ui->txtPassword, m_ui->txtRTN, m_ui->txtCheckReportFile, m_ui->txtRegRptFile})
        field->installEventFilter(this);
    // Typing stops at the length the settings' row holds, as in the drafts' fields.
    const std::pair<QLineEdit*, const char*> columns[] = {{m_ui->txtUser, "UserName"},
                                                          {m_ui->txtDEUser, "DUSN"},
                                                          {m_ui->txtPayee, "DefaultPayee"},
                                                          {m_ui->txtDefAccount, "DefaultAcctNum"},
                                                          {m_ui->txtRTN, "DefaultRoutingNum"},
                                                          {m_ui->txtUser1, "User1Label"},
                                                          {m_ui->txtUser2, "User2Label"},
                                                          {m_ui->txtCheckReportFile, "SingleCheckFile"},
                                                          {m_ui->txtRegRptFile, "BatchCheckFile"}};
    for (const auto& [field, column] : columns)
        if (const int length = Schema::systemTextLength(QString::fromLatin1(column)); length > 0)
            field->setMaxLength(length);
    wireFields();
}

OptionsDialog::~OptionsDialog() = default;

void OptionsDialog::wireFields()
{
    // Every edit goes to the live copy at once, as the rest of the program reads the settings there.
    // The administrative login reaches it only through its confirmation questions.
    auto text = [this](QLineEdit* field, QString SystemSettings::*member) {
        connect(field, &QLineEdit::textChanged, this, [member](const QString& t) { liveSettings().*member = t; });
    };
    text(m_ui->txtDEUser, &SystemSettings::dusn);
    text(m_ui->txtDefAccount, &SystemSettings::defaultAcctNum);
    text(m_ui->txtPayee, &SystemSettings::defaultPayee);
    text(m_ui->txtRTN, &SystemSettings::defaultRoutingNum);
    text(m_ui->txtUser1, &SystemSettings::user1Label);
    text(m_ui->txtUser2, &SystemSettings::user2Label);
    text(m_ui->txtCheckReportFile, &SystemSettings::singleCheckFile);
    text(m_ui->txtRegRptFile, &SystemSettings::batchCheckFile);
    connect(m_ui->Check1, &QCheckBox::toggled, this, [](bool on) { liveSettings().useAccountDefaults = on; });

    for (const StockSettings::Choice& choice : StockSettings::layoutChoices())
        m_ui->cmbStockLayout->addItem(choice.caption, choice.name);

    connect(m_ui->Command1, &QPushButton::clicked, this, &OptionsDialog::saveCommand);
    auto* cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cmdCancel"));
    m_ui->buttonRow->addWidget(cancelButton);
    connect(cancelButton, &QPushButton::clicked, this, &OptionsDialog::cancel);
    // The banks' deposit profiles are rows of their own, kept by their own window.
    auto* depositProfiles = new QPushButton(QStringLiteral("Deposit &Profiles ..."), this);
    depositProfiles->setObjectName(QStringLiteral("cmdDepositProfiles"));
    m_ui->buttonRow->insertWidget(1, depositProfiles);
    connect(depositProfiles, &QPushButton::clicked, this, [this] {
        DepositProfilesDialog profiles(m_context, this);
        profiles.exec();
    });
    connect(m_ui->Command3, &QPushButton::clicked, this, [] { frmBrowser::showShared(); });
    connect(m_ui->cmdSigFont, &QPushButton::clicked, this, [this] { chooseFont(Sample::Signature); });
    connect(m_ui->cmdReportFont, &QPushButton::clicked, this, [this] { chooseFont(Sample::Check); });
    connect(m_ui->cmdMICRFont, &QPushButton::clicked, this, [this] { chooseFont(Sample::Micr); });
    connect(m_ui->cmdSigColor, &QPushButton::clicked, this, [this] { chooseColor(Sample::Signature); });
    connect(m_ui->cmdReportColor, &QPushButton::clicked, this, [this] { chooseColor(Sample::Check); });
    // The browse buttons' names are crossed with the fields they fill; the names are kept as they are.
    connect(m_ui->cmdBrowseBatchCheckFile, &QPushButton::clicked, this,
            [this] { browseTemplate(m_ui->txtCheckReportFile); });
    connect(m_ui->cmdBrowseSingleCheck, &QPushButton::clicked, this, [this] { browseTemplate(m_ui->txtRegRptFile); });
    connect(m_ui->cmdPath, &QPushButton::clicked, this,
            [this] { DatabaseLocation::choose(*this, m_context.prompter); });
    connect(m_ui->cmdServer, &QPushButton::clicked, this,
            [this] { DatabaseLocation::chooseServer(*this, m_context.prompter); });
}

void OptionsDialog::setPathField(const QString& path)
{
    // A server address's password is never shown; the field keeps the location itself beside what it shows.
    m_location = path;
    m_ui->txtdbPath->setText(address::shown(path));
}

bool OptionsDialog::loadSettings()
{
    setPathField(startup().dbPath);
    const QString backup = lastBackupText();
    m_ui->lblLastBackup->setText(backup.isEmpty() ? QStringLiteral("No backup made yet (vellora db backup DEST).")
                                                  : QStringLiteral("Last backup: ") + backup);
    SystemSettings s;
    try {
        s = SystemSettings::loadLive(m_context.db);
    } catch (const DbError& e) {
        m_context.prompter.inform(QString::number(e.number()) + QStringLiteral(" - ") + e.description(), {},
                                  Icon::Exclamation);
        return false;
    }
    // The stored passwords are hashes: their fields start empty and a typed one replaces them.
    m_ui->txtPassword->clear();
    m_ui->txtDEUser->setText(s.dusn);
    m_ui->txtDEPassword->clear();
    m_confirmedPassword.clear();
    m_ui->txtDefAccount->setText(s.defaultAcctNum);
    m_micrBold = false;
    m_micrItalic = false;
    m_ui->txtPayee->setText(s.defaultPayee);
    m_ui->txtRTN->setText(s.defaultRoutingNum);
    m_ui->txtUser1->setText(s.user1Label);
    m_ui->txtUser2->setText(s.user2Label);
    m_ui->txtRegRptFile->setText(s.batchCheckFile);
    m_ui->txtUser->setText(s.userName);
    m_ui->txtCheckReportFile->setText(s.singleCheckFile);
    m_ui->Check1->setChecked(s.useAccountDefaults);
    // The check stock belongs to this machine, not to the database.
    const StockSettings stock = StockSettings::load();
    const int layout = m_ui->cmbStockLayout->findData(stock.layout);
    m_ui->cmbStockLayout->setCurrentIndex(layout < 0 ? 0 : layout);
    m_ui->chkProcessingCode->setChecked(stock.externalProcessingCode);
    showSamples();
    setSecurityFieldsEnabled(!s.userName.isEmpty());
    return true;
}

void OptionsDialog::showSamples()
{
    const SystemSettings& s = liveSettings();
    showSample(m_ui->txtChecks, s.sigFontName, s.sigFontSize, s.sigFontBold, s.sigFontItalic);
    setSampleColor(m_ui->txtChecks, s.sigColor);
    showSample(m_ui->txtReport, s.reportFontName, s.reportFontSize, s.reportFontBold, s.reportFontItalic);
    setSampleColor(m_ui->txtReport, s.reportFontColor);
    showSample(m_ui->txtMICR, s.micrFont, s.micrSize, m_micrBold, m_micrItalic);
}

void OptionsDialog::setSecurityFieldsEnabled(bool enabled)
{
    for (QLineEdit* field : {m_ui->txtPassword, m_ui->txtDEUser, m_ui->txtDEPassword})
        setGreyed(field, !enabled);
}

bool OptionsDialog::save()
{
    if (!isCommandAvailable(m_context.account, CommandId::FileOptions)) {
        m_context.prompter.inform(rightRefusal(m_context.account, Permission::FileOptions), programTitle(),
                                  Icon::Exclamation);
        return false;
    }
    settlePendingLogins();
    SystemSettings& live = liveSettings();
    const QString typedDePassword = m_ui->txtDEPassword->text();
    if (!typedDePassword.isEmpty())
        live.dePwd = PasswordHash::hash(typedDePassword);
    StockSettings{m_ui->cmbStockLayout->currentData().toString(), m_ui->chkProcessingCode->isChecked()}.save();
    if (!live.save(m_context))
        return false;
    live.copyCredentialsToStartup();
    // Typed passwords are stored now; their clear text does not stay in the fields.
    m_ui->txtPassword->clear();
    m_ui->txtDEPassword->clear();
    m_confirmedPassword.clear();
    return true;
}

void OptionsDialog::saveCommand()
{
    if (save())
        UserFieldCaptions::apply(liveSettings());
    hide();
}

void OptionsDialog::cancel()
{
    // Every edit went to the live copy as it was typed; the file still holds what was last saved (the
    // window loads it as it shows), so reading it again undoes them all.
    loadSettings();
    UserFieldCaptions::apply(liveSettings());
    hide();
}

void OptionsDialog::reject()
{
    // An address bound with a password (kept so by an older version) is stored without it: the password
    // is then asked for at start, or comes from PGPASSWORD or ~/.pgpass.
    SetRegistryValue(QStringLiteral("HKLM"), QString::fromLatin1(kProgramKey), QStringLiteral("fdbPath"),
                     address::withoutPassword(m_location));
    // The hidden window is closed with the program whoever is signed in; only an account that may change
    // the settings stores them.
    if (isCommandAvailable(m_context.account, CommandId::FileOptions))
        save();
    QDialog::reject();
}

void OptionsDialog::settlePendingLogins()
{
    // A change that never left its field (a save from the keyboard) gets its question now.
    if (m_ui->txtUser->text() != liveSettings().userName) {
        m_userAtFocus = liveSettings().userName;
        leaveUserName();
    }
    const QString typed = m_ui->txtPassword->text();
    if (!typed.isEmpty() && typed != m_confirmedPassword) {
        m_passwordAtFocus = m_confirmedPassword;
        leavePassword();
    }
}

bool OptionsDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        if (watched == m_ui->txtUser)
            m_userAtFocus = m_ui->txtUser->text();
        else if (watched == m_ui->txtPassword)
            m_passwordAtFocus = m_ui->txtPassword->text();
    } else if (event->type() == QEvent::FocusOut && !m_inLeaveCheck && !FocusReturn::inProgress()) {
        // Another window taking over (a message box, a menu) is not leaving the field.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            m_inLeaveCheck = true;
            if (watched == m_ui->txtUser)
                leaveUserName();
            else if (watched == m_ui->txtPassword)
                leavePassword();
            else if (watched == m_ui->txtRTN && checkRoutingFieldOnLeave(m_context.prompter, m_ui->txtRTN->text()))
                FocusReturn::sendBack(m_ui->txtRTN);
            else if (watched == m_ui->txtCheckReportFile || watched == m_ui->txtRegRptFile)
                leaveTemplate(static_cast<QLineEdit*>(watched));
            m_inLeaveCheck = false;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void OptionsDialog::leaveUserName()
{
    const QString current = m_ui->txtUser->text();
    switch (AuthenticationChange::leaveUserName(m_context.prompter, m_userAtFocus, current, liveSettings())) {
    case AuthenticationChange::Outcome::Kept:
        setSecurityFieldsEnabled(true);
        break;
    case AuthenticationChange::Outcome::Removed:
        m_ui->txtPassword->clear();
        m_confirmedPassword.clear();
        setSecurityFieldsEnabled(false);
        break;
    case AuthenticationChange::Outcome::Restore:
        m_ui->txtUser->setText(m_userAtFocus);
        break;
    case AuthenticationChange::Outcome::None:
        break;
    }
}

void OptionsDialog::leavePassword()
{
    const QString current = m_ui->txtPassword->text();
    switch (AuthenticationChange::leavePassword(m_context.prompter, m_passwordAtFocus, current, liveSettings())) {
    case AuthenticationChange::Outcome::Kept:
        m_confirmedPassword = current;
        FocusReturn::sendBack(m_ui->txtdbPath);
        break;
    case AuthenticationChange::Outcome::Restore:
        m_ui->txtPassword->setText(m_passwordAtFocus);
        break;
    case AuthenticationChange::Outcome::Removed:
    case AuthenticationChange::Outcome::None:
        break;
    }
}

void OptionsDialog::leaveTemplate(QLineEdit* field)
{
    // Going to the field's own browse button: that opens the dialog anyway, once is enough.
    QWidget* browse = field == m_ui->txtCheckReportFile ? m_ui->cmdBrowseBatchCheckFile : m_ui->cmdBrowseSingleCheck;
    if (QApplication::focusWidget() == browse)
        return;
    if (!TemplateFile::refuseOnLeave(m_context.prompter, field->text()))
        return;
    field->clear();
    browseTemplate(field);
}

void OptionsDialog::browseTemplate(QLineEdit* field)
{
    if (const auto chosen = TemplateFile::browse(m_context.prompter, field->text()))
        field->setText(*chosen);
}

void OptionsDialog::chooseFont(Sample sample)
{
    SystemSettings& s = liveSettings();
    switch (sample) {
    case Sample::Signature:
        if (const auto f = m_context.prompter.chooseFont(
                QStringLiteral("Check Font"), {s.sigFontName, s.sigFontSize, s.sigFontBold, s.sigFontItalic})) {
            s.sigFontName = f->family;
            s.sigFontSize = f->pointSize;
            s.sigFontBold = f->bold;
            s.sigFontItalic = f->italic;
        }
        break;
    case Sample::Check:
        if (const auto f =
                m_context.prompter.chooseFont(QStringLiteral("Report Font"), {s.reportFontName, s.reportFontSize,
                                                                              s.reportFontBold, s.reportFontItalic})) {
            s.reportFontName = f->family;
            s.reportFontSize = f->pointSize;
            s.reportFontBold = f->bold;
            s.reportFontItalic = f->italic;
        }
        break;
    case Sample::Micr:
        if (const auto f = m_context.prompter.chooseFont(QStringLiteral("MICR Font"),
                                                         {s.micrFont, s.micrSize, m_micrBold, m_micrItalic})) {
            s.micrFont = f->family;
            s.micrSize = f->pointSize;
            m_micrBold = f->bold;
            m_micrItalic = f->italic;
        }
        break;
    }
    showSamples();
}

void OptionsDialog::chooseColor(Sample sample)
{
    SystemSettings& s = liveSettings();
    ColorNumber& target = sample == Sample::Signature ? s.sigColor : s.reportFontColor;
    const QString title =
        sample == Sample::Signature ? QStringLiteral("Check Font Color") : QStringLiteral("Report Font Color");
    if (const auto c = m_context.prompter.chooseColor(title, target))
        target = *c;
    showSamples();
}

} // namespace vellora
