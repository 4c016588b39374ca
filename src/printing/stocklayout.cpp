#include "printing/stocklayout.h"

#include <algorithm>

namespace vellora {

namespace {

struct LayoutName {
    StockLayout layout;
    const char* name;
};

constexpr LayoutName kNames[] = {
    {StockLayout::AsDesigned, ""},        {StockLayout::Top, "top"},
    {StockLayout::Middle, "middle"},      {StockLayout::Bottom, "bottom"},
    {StockLayout::ThreePerPage, "three"},
};

// Where a single check's stub goes and how far it may reach.
struct Region {
    double top = 0;
    double bottom = 0;
    double height() const { return bottom - top; }
};

bool onCheck(const ReportItem& item, const QRectF& check)
{
    // By the item's middle, so that a rule along the check's edge belongs to the side it is drawn on.
    const double middle = item.rect.normalized().center().y();
    return item.kind == ReportItem::Kind::Micr || (middle >= check.top() && middle < check.bottom());
}

void moveBy(ReportItem& item, double dy)
{
    item.rect.translate(0, dy);
}

[[noreturn]] void doesNotFit(const ReportTemplate& report, StockLayout layout)
{
    throw TemplateError(QStringLiteral("Report template %1: check: the \"%2\" stock layout does not fit the page")
                            .arg(report.fileName, stockLayoutName(layout)));
}

} // namespace

std::optional<StockLayout> stockLayoutFromName(const QString& name)
{
    for (const LayoutName& n : kNames) {
        if (name.trimmed().compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0)
            return n.layout;
    }
    return std::nullopt;
}

QString stockLayoutName(StockLayout layout)
{
    for (const LayoutName& n : kNames) {
        if (n.layout == layout)
            return QLatin1String(n.name);
    }
    return {};
}

void applyStockLayout(ReportTemplate& report, StockLayout layout)
{
    if (layout == StockLayout::AsDesigned || !report.check.present)
        return;
    const QRectF check = report.check.rect;
    // The stock is cut at fixed places on the sheet, whatever bands the template prints above or below
    // its rows: the check is placed on the page, and the detail band, which starts below the page
    // header, carries it there.
    const double pageHeight = report.pageSize.size(QPageSize::Inch).height();
    const double header = report.pageHeader.height;
    const double usable = pageHeight - header - report.pageFooter.height;

    QList<ReportItem> face;
    QList<ReportItem> stub;
    for (const ReportItem& item : std::as_const(report.detail.items))
        (onCheck(item, check) ? face : stub).append(item);

    if (layout == StockLayout::ThreePerPage) {
        const double slot = pageHeight / 3;
        if (slot < check.height() - 0.25)
            doesNotFit(report, layout);
        const QRectF placed(check.x(), -header, check.width(), slot);
        for (ReportItem& item : face) {
            moveBy(item, placed.y() - check.y());
            if (item.kind == ReportItem::Kind::Micr)
                item.rect = placed;
        }
        report.check.rect = placed;
        report.detail.items = face;
        report.detail.height = slot;
        report.rowsPerPage = 3;
        return;
    }

    double top = 0;
    if (layout == StockLayout::Middle)
        top = check.height();
    else if (layout == StockLayout::Bottom)
        top = pageHeight - check.height();
    if (top < 0 || top + check.height() > pageHeight + 1e-9)
        doesNotFit(report, layout);
    const QRectF placed(check.x(), top - header, check.width(), check.height());
    for (ReportItem& item : face) {
        moveBy(item, placed.y() - check.y());
        if (item.kind == ReportItem::Kind::Micr)
            item.rect = placed;
    }

    QList<ReportItem> items = face;
    if (!stub.isEmpty()) {
        double stubTop = stub.first().rect.normalized().top();
        double stubBottom = stub.first().rect.normalized().bottom();
        for (const ReportItem& item : std::as_const(stub)) {
            stubTop = std::min(stubTop, item.rect.normalized().top());
            stubBottom = std::max(stubBottom, item.rect.normalized().bottom());
        }
        // The stub keeps its distance from the check, on the side with room for it, inside the band.
        const double gap = std::max(0.0, stubTop < check.top() ? check.top() - stubBottom : stubTop - check.bottom());
        const Region below{std::max(0.0, placed.bottom()), usable};
        const Region above{0, std::min(usable, placed.top())};
        const double needed = gap + stubBottom - stubTop;
        const bool goBelow = below.height() >= needed || below.height() >= above.height();
        const Region region = goBelow ? below : above;
        const double newTop = region.top + gap;
        for (ReportItem item : std::as_const(stub)) {
            moveBy(item, newTop - stubTop);
            QRectF r = item.rect.normalized();
            if (r.top() >= region.bottom)
                continue;
            if (r.bottom() > region.bottom && item.kind != ReportItem::Kind::Line) {
                r.setBottom(region.bottom);
                item.rect = r;
            }
            items.append(item);
        }
    }
    report.check.rect = placed;
    report.detail.items = items;
    report.detail.height = usable;
    report.rowsPerPage = 1;
}

QList<QRectF> checkAreasOnPage(const ReportTemplate& report)
{
    QList<QRectF> areas;
    if (!report.check.present)
        return areas;
    for (int i = 0; i < report.rowsPerPage; ++i)
        areas.append(report.check.rect.translated(0, report.pageHeader.height + i * report.detail.height));
    return areas;
}

} // namespace vellora
