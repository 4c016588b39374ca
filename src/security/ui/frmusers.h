#pragma once

#include "security/usersession.h"
#include "security/workcontext.h"

#include <array>
#include <memory>
#include <QDialog>

class QCheckBox;
class QComboBox;

namespace Ui {
class frmUsers;
}

namespace vellora {

struct UserAccount;

// The user accounts: a list of names and an editor for one account's name, password and 41 rights.
// The rules (checks, the built-in admin, what Delete may remove) live in UserAccounts.
class frmUsers final : public QDialog {
    Q_OBJECT

public:
    // Edits the accounts of the context's database, as its account (the right FileUsers).
    explicit frmUsers(const WorkContext& context, QWidget* parent = nullptr);
    ~frmUsers() override;

    // The buttons, as a click runs them.
    void addNew();
    void save();
    void remove();
    // Shows the live account of that name, as selecting it in the list does.
    void showAccount(const QString& userName);

private:
    void buildRightBoxes();
    void fillList(const QString& current = {});
    void showInEditor(const UserAccount& account);
    UserAccount fromEditor() const;
    void setRightsEnabled(bool enabled);
    void inform(const QString& text);

    WorkContext m_context;
    std::unique_ptr<Ui::frmUsers> m_ui;
    std::array<QCheckBox*, kPermissionCount> m_rights{};
    QComboBox* m_rightsLike = nullptr;
};

} // namespace vellora
