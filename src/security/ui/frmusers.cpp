/*
 * Edits the user accounts: a list of names, the fields of one account, one check box per right,
 * and a "Rights like" drop-down that copies another account's rights. Choosing a name loads that
 * account through UserAccounts and shows it with showInEditor. Save reads the editor back with
 * fromEditor and passes the result to UserAccounts::save. The hidden txtUserID carries the
 * account's id: empty means an account not yet saved. m_rights maps each right's number to its
 * check box; showInEditor and fromEditor both go through it.
 */
#include "security/ui/frmusers.h"

#include "common/errortext.h"
#include "common/prompter.h"
#include "security/commandrights.h"
#include "security/rightcaptions.h"
#include "security/useraccounts.h"
#include "ui_frmusers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace vellora {

namespace {

// Group i goes to row i / 4 and column i % 4, so the sixth group, index 5, sits in row 1, column
// 1.
constexpr int kGroupColumns = 4;

} // namespace

frmUsers::frmUsers(const WorkContext& context, QWidget* parent)
    : QDialog(parent), m_context(context), m_ui(std::make_unique<Ui::frmUsers>())
{
    m_ui->setupUi(this);
    m_ui->txtUserID->hide();
    buildRightBoxes();
    // A new account starts with no rights; those of an account chosen here are a quick start.
    m_rightsLike = new QComboBox(m_ui->fraUserInformation);
    m_rightsLike->setObjectName(QStringLiteral("cmbRightsLike"));
    m_ui->layoutUserInformation->addRow(QStringLiteral("Rights like:"), m_rightsLike);
    // activated fires only on the operator's choice. Index 0 is the placeholder and copies
    // nothing.
    connect(m_rightsLike, &QComboBox::activated, this, [this](int index) {
        if (index <= 0)
            return;
        try {
            if (const auto like = UserAccounts::load(m_context, m_rightsLike->itemText(index))) {
                // Only the rights are replaced. The name, password and id already typed come back
                // from the editor unchanged.
                UserAccount shown = fromEditor();
                shown.rights = like->rights;
                showInEditor(shown);
            }
        } catch (const std::exception& e) {
            inform(errorDescription(e));
        }
        // The drop-down goes back to its placeholder and stays a one-shot action, never a setting
        // that looks saved with the account.
        m_rightsLike->setCurrentIndex(0);
    });
    connect(m_ui->lstUsers, &QListWidget::currentTextChanged, this, [this](const QString& name) {
        // Clearing the list makes the text empty; that loads nothing.
        if (!name.isEmpty())
            showAccount(name);
    });
    connect(m_ui->btnAddNew, &QPushButton::clicked, this, &frmUsers::addNew);
    connect(m_ui->btnSave, &QPushButton::clicked, this, &frmUsers::save);
    connect(m_ui->btnDelete, &QPushButton::clicked, this, &frmUsers::remove);

    fillList();
    // Starts from an empty editor, so that without an admin account the window opens ready for a
    // new one.
    addNew();
    // MatchFixedString without MatchCaseSensitive matches case-insensitively, so "Admin" is found
    // too. Selecting it is not blocked, so it loads the account.
    const auto admin = m_ui->lstUsers->findItems(QStringLiteral("admin"), Qt::MatchFixedString);
    if (!admin.isEmpty())
        m_ui->lstUsers->setCurrentItem(admin.first());
}

frmUsers::~frmUsers() = default;

void frmUsers::buildRightBoxes()
{
    // One group box per group of the rights table, in its order, each box captioned from the table.
    auto* grid = qobject_cast<QGridLayout*>(m_ui->fraSecuritySettings->layout());
    QGroupBox* group = nullptr;
    int groups = 0;
    for (const RightCaption& r : rightCaptions()) {
        // A new box starts whenever the group name changes from the previous row. A group name
        // that comes back after another group gets a second box.
        if (group == nullptr || group->title() != QLatin1String(r.group)) {
            group = new QGroupBox(QString::fromLatin1(r.group), m_ui->fraSecuritySettings);
            group->setObjectName(QStringLiteral("fraRights%1").arg(groups));
            new QVBoxLayout(group);
            // The column count is fixed; new rows are added as needed.
            grid->addWidget(group, groups / kGroupColumns, groups % kGroupColumns, Qt::AlignTop);
            ++groups;
        }
        auto* box = new QCheckBox(QString::fromLatin1(r.caption), group);
        box->setObjectName(rightCheckBoxName(r.right));
        group->layout()->addWidget(box);
        // showInEditor and fromEditor use every slot below kPermissionCount, so the captions table
        // must give each right a box.
        m_rights[static_cast<size_t>(r.right)] = box;
    }
}

void frmUsers::inform(const QString& text)
{
    m_context.prompter.message(text, programTitle(), Icon::None, Buttons::Ok);
}

void frmUsers::fillList(const QString& current)
{
    // Refilling is no choice of the operator's: the editor keeps what it shows.
    const QSignalBlocker quiet(m_ui->lstUsers);
    // The current item is lost here and is restored below while signals are still blocked, so the
    // editor's contents, including unsaved edits, stay.
    m_ui->lstUsers->clear();
    m_rightsLike->clear();
    m_rightsLike->addItem(QStringLiteral("(choose an account)"));
    try {
        const QStringList names = UserAccounts::list(m_context);
        m_ui->lstUsers->addItems(names);
        m_rightsLike->addItems(names);
    } catch (const std::exception& e) {
        // On failure both lists stay empty apart from the placeholder.
        inform(errorDescription(e));
    }
    if (!current.isEmpty()) {
        const auto found = m_ui->lstUsers->findItems(current, Qt::MatchFixedString);
        if (!found.isEmpty())
            m_ui->lstUsers->setCurrentItem(found.first());
    }
}

void frmUsers::setRightsEnabled(bool enabled)
{
    for (QCheckBox* box : m_rights)
        box->setEnabled(enabled);
}

void frmUsers::showInEditor(const UserAccount& account)
{
    m_ui->txtUserID->setText(account.userId);
    m_ui->txtUserName->setText(account.userName);
    m_ui->txtPassword->setText(account.password);
    for (int i = 0; i < kPermissionCount; ++i)
        m_rights[static_cast<size_t>(i)]->setChecked(account.rights.test(static_cast<size_t>(i)));
    // A built-in account keeps its name, its rights and its rights-like choice locked; its
    // password stays editable.
    const bool builtIn = UserAccounts::isBuiltIn(account.userName);
    m_ui->txtUserName->setEnabled(!builtIn);
    setRightsEnabled(!builtIn);
    m_rightsLike->setEnabled(!builtIn);
    // Whether Delete is allowed depends on both the account shown and the signed-in account.
    m_ui->btnDelete->setEnabled(UserAccounts::mayDelete(account, m_context.account));
}

UserAccount frmUsers::fromEditor() const
{
    UserAccount account;
    // Empty for an account that has not been saved; save fills it in through `account`.
    account.userId = m_ui->txtUserID->text();
    account.userName = m_ui->txtUserName->text();
    account.password = m_ui->txtPassword->text();
    for (int i = 0; i < kPermissionCount; ++i)
        account.rights.set(static_cast<size_t>(i), m_rights[static_cast<size_t>(i)]->isChecked());
    return account;
}

void frmUsers::showAccount(const QString& userName)
{
    try {
        if (const auto account = UserAccounts::load(m_context, userName))
            showInEditor(*account);
    } catch (const std::exception& e) {
        inform(errorDescription(e));
    }
}

void frmUsers::addNew()
{
    // The editor no longer shows the highlighted account: no highlight stays, so a click on that account
    // is a change of choice and loads it again.
    {
        const QSignalBlocker quiet(m_ui->lstUsers);
        m_ui->lstUsers->setCurrentItem(nullptr);
        m_ui->lstUsers->clearSelection();
    }
    showInEditor(UserAccount::fresh());
    m_ui->txtUserName->setFocus();
}

void frmUsers::save()
{
    // Unsaved edits go straight from the editor; nothing is compared with the stored row.
    UserAccount account = fromEditor();
    try {
        const AccountSave status = UserAccounts::save(m_context, account);
        switch (status) {
        case AccountSave::Saved:
            // The new UserID stays in the editor, so the next Save updates this row.
            m_ui->txtUserID->setText(account.userId);
            // The password field is not refilled with the stored value after a save.
            m_ui->txtPassword->clear();
            // Refilling with the saved name selects it silently, so a renamed or new account shows
            // as chosen without being loaded again.
            fillList(account.userName);
            break;
        case AccountSave::NoPassword:
            m_ui->txtPassword->setFocus();
            break;
        case AccountSave::NoUserName:
        case AccountSave::NameHasControlCharacter:
        case AccountSave::NameInUse:
            m_ui->txtUserName->setFocus();
            break;
        case AccountSave::Vanished:
            break;
        }
        // Reached for every status, Saved included, after the focus has moved to the field at
        // fault.
        inform(UserAccounts::message(status));
    } catch (const std::exception& e) {
        inform(errorDescription(e));
    }
}

void frmUsers::remove()
{
    // No saved account shown: there is nothing to delete.
    if (m_ui->txtUserID->text().isEmpty())
        return;
    // Nothing is deleted unless the operator confirms.
    if (!m_context.prompter.askRisky(UserAccounts::deleteQuestion(), programTitle()))
        return;
    try {
        const AccountDelete status = UserAccounts::remove(m_context, m_ui->txtUserID->text());
        if (status != AccountDelete::Deleted) {
            inform(UserAccounts::message(status));
            return;
        }
        // The editor is emptied before the refill; fillList with no name then leaves nothing
        // selected.
        addNew();
        fillList();
    } catch (const std::exception& e) {
        inform(errorDescription(e));
    }
}

} // namespace vellora
