#include "printing/clearband.h"

#include "common/prompter.h"
#include "printing/stocklayout.h"

#include <mutex>
#include <QDateTime>
#include <QFileInfo>
#include <QSet>

namespace vellora {

namespace {

bool overlaps(const QRectF& item, const QRectF& band)
{
    const QRectF r = item.normalized();
    return r.left() < band.right() && r.right() > band.left() && r.top() < band.bottom() && r.bottom() > band.top();
}

// Unnamed items already carry "band item N"; a named one gets its band in front, as in the reader's errors.
QString label(const QString& band, const ReportItem& item)
{
    if (item.name.startsWith(band + QStringLiteral(" item ")))
        return item.name;
    return QStringLiteral("%1 item \"%2\"").arg(band, item.name);
}

// The warnings given in the program's run; jobs on several threads may warn at once.
QSet<QString>& warned()
{
    static QSet<QString> keys;
    return keys;
}

std::mutex& warnedMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

QStringList clearBandItems(const ReportTemplate& report)
{
    QStringList names;
    if (!report.check.present)
        return names;
    const QRectF& c = report.check.rect;
    const QRectF band(c.left(), c.bottom() - kMicrClearBand, c.width(), kMicrClearBand);
    for (const ReportItem& item : report.detail.items) {
        if (item.kind != ReportItem::Kind::Micr && overlaps(item.rect, band))
            names << label(QStringLiteral("detail"), item);
    }
    // The page header and footer lie on the page itself: they meet the band of every check printed there.
    const double footerTop = report.pageSize.size(QPageSize::Inch).height() - report.pageFooter.height;
    const struct {
        const char* name;
        const ReportBand& band;
        double top;
    } pageBands[] = {{"pageHeader", report.pageHeader, 0}, {"pageFooter", report.pageFooter, footerTop}};
    for (const auto& b : pageBands) {
        for (const ReportItem& item : b.band.items) {
            const QRectF onPage = item.rect.translated(0, b.top);
            for (const QRectF& area : checkAreasOnPage(report)) {
                const QRectF clear(area.left(), area.bottom() - kMicrClearBand, area.width(), kMicrClearBand);
                if (overlaps(onPage, clear)) {
                    names << label(QLatin1String(b.name), item);
                    break;
                }
            }
        }
    }
    return names;
}

QString clearBandMessage(const ReportTemplate& report, const QStringList& items)
{
    return QStringLiteral("Report template %1 prints in the bottom 5/8 in of the check, which is kept for the MICR "
                          "line: %2.")
               .arg(report.fileName, items.join(QStringLiteral(", "))) +
           u'\n' + QStringLiteral("A bank's reader may reject these drafts.");
}

bool warnAboutClearBandOnce(Prompter& prompter, const ReportTemplate& report)
{
    const QStringList items = clearBandItems(report);
    if (items.isEmpty())
        return false;
    // The same file as it is on disk, with the same items in the band: already said.
    const QFileInfo file(report.fileName);
    const QString key = file.absoluteFilePath() + u'|' + QString::number(file.lastModified().toMSecsSinceEpoch()) +
                        u'|' + QString::number(file.size()) + u'|' + items.join(u'|');
    bool first = false;
    {
        const std::lock_guard lock(warnedMutex());
        first = !warned().contains(key);
        if (first)
            warned().insert(key);
    }
    if (first) {
        prompter.message(clearBandMessage(report, items), kClearBandTitle, Icon::Exclamation, Buttons::Ok);
    }
    return true;
}

void resetClearBandWarnings()
{
    const std::lock_guard lock(warnedMutex());
    warned().clear();
}

} // namespace vellora
