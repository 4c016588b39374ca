#pragma once

#include "security/workcontext.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QSpinBox;
class QTimeEdit;

namespace vellora {

struct DepositProfile;

// The deposit profiles page of the options: the banks' profiles in a list, the chosen one's fields, and
// New, Save and Remove. Saving refuses what the command line refuses (a routing number that fails its
// check, an account a file cannot carry), with the same words.
class DepositProfilesDialog final : public QDialog {
    Q_OBJECT
public:
    explicit DepositProfilesDialog(const WorkContext& context, QWidget* parent = nullptr);

    // The Save button: true when the profile was kept.
    bool saveProfile();
    // The Remove button, after the operator's yes.
    bool removeProfile();

private:
    void reload(const QString& select = {});
    void showProfile(const DepositProfile& profile);
    DepositProfile fields() const;

    WorkContext m_context;
    QListWidget* m_list;
    QLineEdit* m_name;
    QLineEdit* m_destination;
    QLineEdit* m_destinationName;
    QLineEdit* m_origin;
    QLineEdit* m_originName;
    QLineEdit* m_ece;
    QLineEdit* m_account;
    QLineEdit* m_business;
    QLineEdit* m_eceName;
    QLineEdit* m_contactName;
    QLineEdit* m_contactPhone;
    QComboBox* m_standardLevel;
    QLineEdit* m_companionDocument;
    QTimeEdit* m_cutoff;
    QLineEdit* m_timeZone;
    QSpinBox* m_bundleSize;
    QComboBox* m_idRule;
    QCheckBox* m_ascii;
    QCheckBox* m_test;
};

} // namespace vellora
