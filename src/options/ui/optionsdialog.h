#pragma once

#include "options/databaselocation.h"
#include "security/workcontext.h"

#include <memory>
#include <QDialog>

class QLineEdit;

namespace Ui {
class OptionsDialog;
}

namespace vellora {

// frmOptions: shows the System row's settings and writes them back. Start-up loads it hidden and it
// stays for the life of the program; while it is edited it keeps liveSettings() up to date, which is
// what the main window, the print job and the import read.
class OptionsDialog final : public QDialog, public DatabaseLocationHost {
    Q_OBJECT

public:
    // Reads and saves the settings of the context's database, as its account, asking through its prompter.
    explicit OptionsDialog(const WorkContext& context, QWidget* parent = nullptr);
    ~OptionsDialog() override;

    // The form's load: the database path, then the System row into the fields and the live copy.
    // A row that cannot be read is reported through the prompter; returns whether it was read.
    bool loadSettings();
    // The save command: save, relabel the main window's user fields, hide (also after a failure).
    void saveCommand();
    // Writes the fields' settings; a failure is reported through the prompter.
    bool save();
    // The Cancel button: what was changed since the window showed is dropped (the settings go back to
    // those the file holds, the administrative login included) and the window hides without saving.
    void cancel();

    // The Browse button's host: the path field and a fresh load of the settings.
    void setPathField(const QString& path) override;
    void reloadSettings() override { loadSettings(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Closing (the window's close button, Escape) remembers the database path and saves.
    void reject() override;

private:
    void wireFields();
    void showSamples();
    void setSecurityFieldsEnabled(bool enabled);
    void leaveUserName();
    void leavePassword();
    void leaveTemplate(QLineEdit* field);
    void browseTemplate(QLineEdit* field);
    enum class Sample { Signature, Check, Micr };
    void chooseFont(Sample sample);
    void chooseColor(Sample sample);
    void settlePendingLogins();

    WorkContext m_context;
    std::unique_ptr<Ui::OptionsDialog> m_ui;
    // The security fields' texts when they got the focus, and the admin password text confirmed last.
    QString m_userAtFocus;
    QString m_passwordAtFocus;
    QString m_confirmedPassword;
    // The database location the path field stands for (the field hides a server password).
    QString m_location;
    // The MICR sample's style, which the settings do not keep.
    bool m_micrBold = false;
    bool m_micrItalic = false;
    bool m_inLeaveCheck = false;
};

} // namespace vellora
