/*
 * Reads and writes this machine's check stock in the machine store under the program key, as one
 * text value for the layout and one "1" or "0" value for the processing code, and lists the
 * layouts the options offer.
 */
#include "options/stocksettings.h"

#include "common/machinestore.h"

namespace vellora {

namespace {

const QString kLayoutValue = QStringLiteral("StockLayout");
const QString kCodeValue = QStringLiteral("ExternalProcessingCode");

} // namespace

StockSettings StockSettings::load()
{
    const QString key = QString::fromLatin1(kProgramKey);
    StockSettings s;
    // Trimmed and lower-cased, so a stored " Top " matches the choice "top"; a missing value gives
    // the empty name.
    s.layout = GetRegistryString(key, kLayoutValue, QString()).trimmed().toLower();
    // Only exactly "1" after trimming turns the code on; "yes" or "true" read as off.
    s.externalProcessingCode = GetRegistryString(key, kCodeValue, QStringLiteral("0")).trimmed() == u'1';
    return s;
}

void StockSettings::save() const
{
    const QString key = QString::fromLatin1(kProgramKey);
    SetRegistryValue(QStringLiteral("HKLM"), key, kLayoutValue, layout);
    SetRegistryValue(QStringLiteral("HKLM"), key, kCodeValue,
                     externalProcessingCode ? QStringLiteral("1") : QStringLiteral("0"));
}

QList<StockSettings::Choice> StockSettings::layoutChoices()
{
    return {{QString(), QStringLiteral("As the template places it")},
            {QStringLiteral("top"), QStringLiteral("One check at the top")},
            {QStringLiteral("middle"), QStringLiteral("One check in the middle")},
            {QStringLiteral("bottom"), QStringLiteral("One check at the bottom")},
            {QStringLiteral("three"), QStringLiteral("Three checks per page")}};
}

} // namespace vellora
