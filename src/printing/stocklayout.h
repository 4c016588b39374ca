#pragma once

#include "printing/reporttemplate.h"

#include <optional>
#include <QList>
#include <QRectF>
#include <QString>

namespace vellora {

// Where the checks sit on a sheet of check stock.
enum class StockLayout {
    AsDesigned,   // wherever the template puts its check
    Top,          // one check at the top of the page (perforation at 3 1/2 in)
    Middle,       // one check between perforations at 3 1/2 and 7 in
    Bottom,       // one check at the bottom of the page (perforation at 7 1/2 in on letter paper)
    ThreePerPage, // three checks, the page cut into equal thirds (3 2/3 in each on letter paper)
};

// "" (as designed), "top", "middle", "bottom", "three"; any case. Nothing for another name.
std::optional<StockLayout> stockLayoutFromName(const QString& name);
QString stockLayoutName(StockLayout layout);

// Moves the check of a template to the layout's place. The check's items keep their distance from the
// check's top left corner, and the MICR line stays measured from the check's own right and bottom edges.
// The rest of the detail (the detail stub) keeps its distance from the check and goes below it, or
// above it when there is more room there; what does not fit on the page is cut off. Three checks per
// page leave no room for a stub, so it is left out. A template without a check is left as it is.
// Throws TemplateError when the layout does not fit the template's page.
void applyStockLayout(ReportTemplate& report, StockLayout layout);

// The check areas of one page, in inches from the page's top left corner.
QList<QRectF> checkAreasOnPage(const ReportTemplate& report);

} // namespace vellora
