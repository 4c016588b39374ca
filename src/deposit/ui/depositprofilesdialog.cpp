#include "deposit/ui/depositprofilesdialog.h"

#include "common/errortext.h"
#include "common/prompter.h"
#include "deposit/depositprofile.h"

#include <algorithm>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace vellora {

namespace {

const QString kProfilesTitle = QStringLiteral("Deposit Profiles");

} // namespace

DepositProfilesDialog::DepositProfilesDialog(const WorkContext& context, QWidget* parent)
    : QDialog(parent), m_context(context)
{
    setWindowTitle(kProfilesTitle);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("lstProfiles"));
    const auto line = [this](const char* name, int length) {
        auto* field = new QLineEdit(this);
        field->setObjectName(QLatin1String(name));
        field->setMaxLength(length);
        return field;
    };
    m_name = line("txtProfileName", 50);
    m_destination = line("txtDestination", 9);
    m_destinationName = line("txtDestinationName", 18);
    m_origin = line("txtOrigin", 9);
    m_originName = line("txtOriginName", 18);
    m_ece = line("txtEce", 9);
    m_account = line("txtDepositAccount", 18);
    m_business = line("txtBusinessName", 50);
    m_eceName = line("txtEceName", 18);
    m_contactName = line("txtContactName", 14);
    m_contactPhone = line("txtContactPhone", 20);
    m_companionDocument = line("txtCompanionDocument", 1);
    m_timeZone = line("txtTimeZone", 64);
    m_standardLevel = new QComboBox(this);
    m_standardLevel->setObjectName(QStringLiteral("cmbStandardLevel"));
    m_standardLevel->addItems(standardLevels());
    m_cutoff = new QTimeEdit(this);
    m_cutoff->setObjectName(QStringLiteral("timCutoff"));
    m_cutoff->setDisplayFormat(QStringLiteral("HH:mm"));
    m_bundleSize = new QSpinBox(this);
    m_bundleSize->setObjectName(QStringLiteral("spnBundleSize"));
    m_bundleSize->setRange(1, 9999);
    m_bundleSize->setValue(300);
    m_idRule = new QComboBox(this);
    m_idRule->setObjectName(QStringLiteral("cmbIdRule"));
    m_idRule->addItem(QStringLiteral("Business date and the day's file number"), idRuleName(CashLetterIdRule::Date));
    m_idRule->addItem(QStringLiteral("Running number"), idRuleName(CashLetterIdRule::Counter));
    m_ascii = new QCheckBox(QStringLiteral("ASCII text (the bank does not take EBCDIC)"), this);
    m_ascii->setObjectName(QStringLiteral("chkAscii"));
    m_test = new QCheckBox(QStringLiteral("Test files"), this);
    m_test->setObjectName(QStringLiteral("chkTest"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Name:"), m_name);
    form->addRow(QStringLiteral("&Destination routing:"), m_destination);
    form->addRow(QStringLiteral("Destination name:"), m_destinationName);
    form->addRow(QStringLiteral("&Origin routing:"), m_origin);
    form->addRow(QStringLiteral("Origin name:"), m_originName);
    form->addRow(QStringLiteral("&ECE institution routing:"), m_ece);
    form->addRow(QStringLiteral("Deposit &account:"), m_account);
    form->addRow(QStringLiteral("&Business name:"), m_business);
    form->addRow(QStringLiteral("ECE institution name:"), m_eceName);
    form->addRow(QStringLiteral("Contact name:"), m_contactName);
    form->addRow(QStringLiteral("Contact &phone:"), m_contactPhone);
    form->addRow(QStringLiteral("S&tandard level:"), m_standardLevel);
    form->addRow(QStringLiteral("Companion document:"), m_companionDocument);
    form->addRow(QStringLiteral("Cu&t-off time:"), m_cutoff);
    form->addRow(QStringLiteral("Time &zone:"), m_timeZone);
    form->addRow(QStringLiteral("Items per b&undle:"), m_bundleSize);
    form->addRow(QStringLiteral("Cash letter &IDs:"), m_idRule);
    form->addRow(QString(), m_ascii);
    form->addRow(QString(), m_test);

    auto* newButton = new QPushButton(QStringLiteral("&New"), this);
    newButton->setObjectName(QStringLiteral("btnNew"));
    auto* save = new QPushButton(QStringLiteral("&Save"), this);
    save->setObjectName(QStringLiteral("btnSave"));
    auto* remove = new QPushButton(QStringLiteral("&Remove"), this);
    remove->setObjectName(QStringLiteral("btnRemove"));
    auto* close = new QPushButton(QStringLiteral("&Close"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(newButton);
    buttons->addWidget(save);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto* top = new QHBoxLayout;
    top->addWidget(m_list);
    top->addLayout(form, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);

    connect(m_list, &QListWidget::currentTextChanged, this, [this](const QString& name) {
        if (name.isEmpty())
            return;
        try {
            if (const std::optional<DepositProfile> p = depositprofiles::find(m_context.db, name))
                showProfile(*p);
        } catch (const std::exception& e) {
            m_context.prompter.message(errorText(e), kProfilesTitle, Icon::Critical, Buttons::Ok);
        }
    });
    connect(newButton, &QPushButton::clicked, this, [this] {
        m_list->clearSelection();
        showProfile(DepositProfile{});
        m_name->setFocus();
    });
    connect(save, &QPushButton::clicked, this, [this] { saveProfile(); });
    connect(remove, &QPushButton::clicked, this, [this] { removeProfile(); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    reload();
}

void DepositProfilesDialog::reload(const QString& select)
{
    m_list->clear();
    try {
        for (const DepositProfile& p : depositprofiles::list(m_context.db))
            m_list->addItem(p.name);
    } catch (const std::exception& e) {
        m_context.prompter.message(errorText(e), kProfilesTitle, Icon::Critical, Buttons::Ok);
    }
    const QList<QListWidgetItem*> found = m_list->findItems(select, Qt::MatchFixedString);
    if (!found.isEmpty())
        m_list->setCurrentItem(found.first());
    else if (m_list->count() > 0)
        m_list->setCurrentRow(0);
}

void DepositProfilesDialog::showProfile(const DepositProfile& p)
{
    m_name->setText(p.name);
    m_destination->setText(p.destinationRouting);
    m_destinationName->setText(p.destinationName);
    m_origin->setText(p.originRouting);
    m_originName->setText(p.originName);
    m_ece->setText(p.eceRouting);
    m_account->setText(p.account);
    m_business->setText(p.businessName);
    m_eceName->setText(p.eceName);
    m_contactName->setText(p.contactName);
    m_contactPhone->setText(p.contactPhone);
    m_standardLevel->setCurrentIndex(std::max(0, m_standardLevel->findText(p.standardLevel)));
    m_companionDocument->setText(p.companionDocument);
    m_cutoff->setTime(p.cutoff);
    m_timeZone->setText(p.timeZone);
    m_bundleSize->setValue(p.bundleSize);
    m_idRule->setCurrentIndex(m_idRule->findData(idRuleName(p.idRule)));
    m_ascii->setChecked(p.encoding == IclEncoding::Ascii);
    m_test->setChecked(p.test);
}

DepositProfile DepositProfilesDialog::fields() const
{
    DepositProfile p;
    p.name = m_name->text().trimmed();
    p.destinationRouting = m_destination->text().trimmed();
    p.destinationName = m_destinationName->text().trimmed();
    p.originRouting = m_origin->text().trimmed();
    p.originName = m_originName->text().trimmed();
    p.eceRouting = m_ece->text().trimmed();
    p.account = m_account->text().trimmed();
    p.businessName = m_business->text().trimmed();
    p.eceName = m_eceName->text().trimmed();
    p.contactName = m_contactName->text().trimmed();
    p.contactPhone = phoneDigits(m_contactPhone->text());
    p.standardLevel = m_standardLevel->currentText();
    p.companionDocument = m_companionDocument->text().trimmed();
    p.cutoff = m_cutoff->time();
    p.timeZone = m_timeZone->text().trimmed();
    p.bundleSize = m_bundleSize->value();
    p.idRule = idRuleFromName(m_idRule->currentData().toString()).value_or(CashLetterIdRule::Date);
    p.encoding = m_ascii->isChecked() ? IclEncoding::Ascii : IclEncoding::Ebcdic;
    p.test = m_test->isChecked();
    return p;
}

bool DepositProfilesDialog::saveProfile()
{
    const DepositProfile p = fields();
    try {
        depositprofiles::save(m_context, p);
    } catch (const std::exception& e) {
        m_context.prompter.message(QString::fromUtf8(e.what()), kProfilesTitle, Icon::Critical, Buttons::Ok);
        return false;
    }
    reload(p.name);
    return true;
}

bool DepositProfilesDialog::removeProfile()
{
    const QString name = m_name->text().trimmed();
    if (name.isEmpty() ||
        m_context.prompter.message(QStringLiteral("Remove the deposit profile \"%1\"?").arg(name), kProfilesTitle,
                                   Icon::Question, Buttons::YesNoDefaultNo) != Answer::Yes)
        return false;
    try {
        depositprofiles::remove(m_context, name);
    } catch (const std::exception& e) {
        m_context.prompter.message(errorText(e), kProfilesTitle, Icon::Critical, Buttons::Ok);
        return false;
    }
    reload();
    if (m_list->count() == 0)
        showProfile(DepositProfile{});
    return true;
}

} // namespace vellora
