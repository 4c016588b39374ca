#pragma once

#include <QString>
#include <QVariant>

namespace vellora {

// How a bound field or a table column shows its value. One formatter for the editor, the table view,
// the log viewer and (next) the print and the export, so a value reads the same everywhere.
enum class DisplayFormat {
    General,    // dates M/d/yyyy h:mm:ss AM (no time at midnight), numbers plain, text as it is
    Money,      // $#,##0.00
    DateMDDYY,  // M/dd/yy
    DateMDYY,   // M/d/yy
    DateMDYYYY, // M/d/yyyy
    YesNo,      // True / False
};

// The text a value shows as; null shows as nothing. A date kept as text (a card's expiry) is shown in
// the date format when it reads as a date; a value that does not fit the format shows as it is.
QString displayText(const QVariant& value, DisplayFormat format);

// The format a date pattern names ("M/dd/yy", "M/d/yy", "M/d/yyyy", "money"); General for others.
DisplayFormat displayFormatByName(const QString& name);

} // namespace vellora
