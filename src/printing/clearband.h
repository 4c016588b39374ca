#pragma once

#include "printing/reporttemplate.h"

#include <QStringList>

namespace vellora {

class Prompter;

// The bottom 5/8 in of a check belongs to the MICR line: a bank's reader can take anything else printed
// there for a MICR character and reject the item.
inline constexpr double kMicrClearBand = 5.0 / 8.0;

// The items of a template that print into the clear band of one of its checks, named as in the
// template's error messages (`detail item "memo"`, `pageHeader item 2`). The MICR line itself is not
// among them. Empty for a template without a check.
QStringList clearBandItems(const ReportTemplate& report);

// The operator's message naming those items.
QString clearBandMessage(const ReportTemplate& report, const QStringList& items);
inline const QString kClearBandTitle = QStringLiteral("Clear Band");

// Shows the clear-band message through the given prompter, once per template file (as it is on disk) and set
// of offending items in the program's run, so a day of printing does not repeat it. Returns whether
// the template prints into the clear band.
bool warnAboutClearBandOnce(Prompter& prompter, const ReportTemplate& report);
// Forgets the warnings given so far.
void resetClearBandWarnings();

} // namespace vellora
