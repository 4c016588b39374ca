#include "deposit/depositlist.h"

#include "common/money.h"
#include "common/usformat.h"
#include "printing/printjob.h"

namespace vellora {

namespace {

QVariant dollars(qint64 cents)
{
    return QVariant::fromValue(Money::fromTenThousandths(cents * 100));
}

} // namespace

QList<QVariantMap> depositListRows(const DepositListHeading& heading, const QList<DepositedItem>& items)
{
    QList<QVariantMap> rows;
    rows.append({{QStringLiteral("Kind"), QStringLiteral("file")}, {QStringLiteral("FileName"), heading.fileName}});
    rows.append({{QStringLiteral("Kind"), QStringLiteral("letter")},
                 {QStringLiteral("CashLetterId"), heading.cashLetterId},
                 {QStringLiteral("Bank"), heading.bank},
                 {QStringLiteral("Account"), heading.account},
                 {QStringLiteral("Date"), heading.date.toString(QStringLiteral("MM/dd/yyyy"))}});
    int bundleItems = 0;
    qint64 bundleCents = 0;
    qint64 totalCents = 0;
    int bundles = 0;
    const auto closeBundle = [&](int bundle) {
        rows.append({{QStringLiteral("Kind"), QStringLiteral("bundle")},
                     {QStringLiteral("Bundle"), bundle},
                     {QStringLiteral("Items"), bundleItems},
                     {QStringLiteral("ItemCount"), us::counted(bundleItems, "item", "items")},
                     {QStringLiteral("Total"), dollars(bundleCents)}});
        ++bundles;
        bundleItems = 0;
        bundleCents = 0;
    };
    for (qsizetype i = 0; i < items.size(); ++i) {
        const DepositedItem& item = items.at(i);
        if (i > 0 && items.at(i - 1).bundle != item.bundle)
            closeBundle(items.at(i - 1).bundle);
        rows.append({{QStringLiteral("Kind"), QStringLiteral("item")},
                     {QStringLiteral("Sequence"), item.sequence},
                     {QStringLiteral("CheckID"), item.checkId},
                     {QStringLiteral("CheckNumber"), item.checkNumber},
                     {QStringLiteral("Payer"), item.payer},
                     {QStringLiteral("Amount"), dollars(item.cents)}});
        ++bundleItems;
        bundleCents += item.cents;
        totalCents += item.cents;
    }
    if (!items.isEmpty())
        closeBundle(items.last().bundle);
    rows.append({{QStringLiteral("Kind"), QStringLiteral("total")},
                 {QStringLiteral("Items"), static_cast<int>(items.size())},
                 {QStringLiteral("Bundles"), bundles},
                 {QStringLiteral("ItemCount"), us::counted(items.size(), "item", "items")},
                 {QStringLiteral("BundleCount"), us::counted(bundles, "bundle", "bundles")},
                 {QStringLiteral("Total"), dollars(totalCents)}});
    return rows;
}

RenderResult printDepositList(const QString& templatePath, const DepositListHeading& heading,
                              const QList<DepositedItem>& items, const QString& pdfPath)
{
    ReportRenderer renderer(ReportTemplate::load(templatePath), {});
    ListRows rows(depositListRows(heading, items));
    RenderResult result;
    PdfTarget target(pdfPath);
    target.print([&](QPagedPaintDevice& device) {
        result = renderer.render(device, rows);
        return result;
    });
    return result;
}

} // namespace vellora
