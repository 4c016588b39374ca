#pragma once

#include "printing/printjob.h"

namespace vellora {

struct SystemSettings;

// What a print job reads: the report files, fonts and colours of the options, and MICRFontSize,
// MarginTop and MarginLeft from vl.ini (whole numbers; 12, 0 and 0 when absent or not numbers), and this
// machine's check stock (StockSettings).
PrintSettings printSettingsFrom(const SystemSettings& options);

} // namespace vellora
