#pragma once

#include "common/prompter.h"

#include <QString>

namespace vellora {

class Connection;
struct WorkContext;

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

    // Reads the row through the connection. Throws DbError.
    static SystemSettings load(Connection& db);
    // load(), made the live copy, with the logins copied into the start-up values.
    static SystemSettings loadLive(Connection& db);

    // Writes the row through a connection of its own on the context's file and reads it back. A failure
    // is reported through the context's prompter with the stage it stopped at; returns whether everything
    // was written. Needs the context's account's FileOptions right: throws RightRefused, writing nothing,
    // without it.
    bool save(const WorkContext& context) const;

    // The stage marker of the font stage, which also names the three sizes.
    QString fontStageMarker() const;
    // The logins into startup(), where sign-in and the dialog's guards find them.
    void copyCredentialsToStartup() const;
};

// The process-wide live copy.
SystemSettings& liveSettings();

} // namespace vellora
