#pragma once

#include "common/machinestore.h"

#include <QString>

namespace vellora {

class Prompter;

// Where an administrator tells the program about a system-information tool, in the machine-wide store:
// the tool's full path, or else the folder that holds kSysInfoProgram.
inline constexpr auto kSysInfoKey = "SOFTWARE\\KVX\\Vellora\\SystemInfo";
inline constexpr auto kSysInfoValue = "Path";
inline constexpr auto kSysInfoLocationKey = "SOFTWARE\\KVX\\Vellora\\SystemInfo Location";
inline constexpr auto kSysInfoLocationValue = "Folder";
inline constexpr auto kSysInfoProgram = "hardinfo";

// Reads one value of the machine-wide store of places() as text: a string up to its first zero
// character, a number as its decimal digits, any other kind as the empty text. Returns false, with an
// empty value, when the key or the value is not there.
bool GetKeyValue(MachineStore::Root root, const QString& keyPath, const QString& valueName, QString& value);

// Starts the configured system-information tool through launcher(), or says
// "System Information Is Unavailable At This Time" through the prompter.
void StartSysInfo(Prompter& prompter);

} // namespace vellora
