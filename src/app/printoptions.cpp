#include "app/printoptions.h"

#include "app/appconfig.h"
#include "common/inifile.h"
#include "options/stocksettings.h"
#include "options/systemsettings.h"
#include "options/templatefile.h"

namespace vellora {

namespace {

int iniNumber(const QString& key, int fallback)
{
    bool ok = false;
    const int value = ReadIniValue(AppConfig::iniPath(), key, QString::number(fallback)).trimmed().toInt(&ok);
    return ok ? value : fallback;
}

} // namespace

PrintSettings printSettingsFrom(const SystemSettings& options)
{
    PrintSettings s;
    // Stored names are found in the program's template folder, wherever the program is now.
    s.checkReportPath = TemplateFile::resolve(options.singleCheckFile);
    s.registerReportPath = TemplateFile::resolve(options.batchCheckFile);
    s.reportFontName = options.reportFontName;
    s.reportFontBold = options.reportFontBold;
    s.sigFontName = options.sigFontName;
    s.sigFontSize = options.sigFontSize;
    s.micrFontName = options.micrFont;
    s.sigColor = options.sigColor;
    s.checkColor = options.reportFontColor;
    s.micrFontSize = iniNumber(QStringLiteral("MICRFontSize"), 12);
    s.marginTop = iniNumber(QStringLiteral("MarginTop"), 0);
    s.marginLeft = iniNumber(QStringLiteral("MarginLeft"), 0);
    const StockSettings stock = StockSettings::load();
    // A layout name the program does not know prints the template as it is.
    s.stockLayout = stockLayoutFromName(stock.layout).value_or(StockLayout::AsDesigned);
    s.externalProcessingCode = stock.externalProcessingCode;
    return s;
}

} // namespace vellora
