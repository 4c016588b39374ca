#pragma once

#include "common/prompter.h"

#include <QString>

namespace vellora {

// The installation-wide settings: the one row of the System table. The options dialog keeps the live
// copy (liveSettings()) up to date while it is edited; the main window, the print job and the import
// read that copy.
struct SystemSettings {
    // Logins. The passwords are the stored salted hashes, never clear text; empty means none.
    QString userName;
    QString password;
    QString dusn;
    QString dePwd;

    bool sigFontBold = false;
    bool sigFontItalic = false;
    QString sigFontName;
    double sigFontSize = 0;
    ColorNumber sigColor = 0;

    QString defaultAcctNum;
    QString micrFont;
    double micrSize = 0; // read but never written back: the print job takes the MICR size from vl.ini
    QString defaultPayee;

    bool reportFontBold = false;
    bool reportFontItalic = false;
    QString reportFontName;
    double reportFontSize = 0;
    ColorNumber reportFontColor = 0;

    QString defaultRoutingNum;
    bool useAccountDefaults = false;
    QString user1Label;
    QString user2Label;
    QString batchCheckFile;  // the register template
    QString singleCheckFile; // the draft template; its folder holds the invoice and blank-check ones

    bool operator==(const SystemSettings&) const = default;

    // Reads the row over the shared connection (opened only when closed). Throws DbError.
    static SystemSettings load();
    // load(), made the live copy, with the logins copied into the start-up values.
    static SystemSettings loadLive();

    // Writes the row through a connection of its own and reads it back. A failure is reported through
    // prompter() with the stage it stopped at; returns whether everything was written. Needs the signed-in
    // account's FileOptions right: throws RightRefused, writing nothing, without it.
    bool save() const;

    // The stage marker of the font stage, which also names the three sizes.
    QString fontStageMarker() const;
    // The logins into startup(), where sign-in and the dialog's guards find them.
    void copyCredentialsToStartup() const;
};

// The process-wide live copy.
SystemSettings& liveSettings();

} // namespace vellora
