#include "printing/calibration.h"

#include "common/places.h"
#include "common/userstore.h"
#include "printing/reportrenderer.h"

#include <algorithm>
#include <cmath>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <stdexcept>

namespace vellora {

namespace {

const QString kApp = QStringLiteral("Vellora");
const QString kSection = QStringLiteral("Calibration");
const QString kProfilesKey = QStringLiteral("Profiles");
const QString kPrintersKey = QStringLiteral("Printers");
constexpr int kLongestName = 40;

double onStep(double value, double step)
{
    // Rounded on whole steps, so 0.1 in stays 0.1 in and not 0.1000000001.
    return std::round(value / step) * step + 0.0;
}

QString inches(double value)
{
    return QString::number(value, 'f', 3);
}

CalibrationProfile profileFrom(const QJsonObject& o)
{
    CalibrationProfile p;
    p.name = o.value(QLatin1String("name")).toString();
    p.offsetX = o.value(QLatin1String("offsetX")).toDouble(0);
    p.offsetY = o.value(QLatin1String("offsetY")).toDouble(0);
    p.scaleX = o.value(QLatin1String("scaleX")).toDouble(100);
    p.scaleY = o.value(QLatin1String("scaleY")).toDouble(100);
    return p.rounded();
}

} // namespace

CalibrationProfile CalibrationProfile::rounded() const
{
    CalibrationProfile p = *this;
    p.name = name.trimmed();
    p.offsetX = onStep(offsetX, kOffsetStep);
    p.offsetY = onStep(offsetY, kOffsetStep);
    p.scaleX = onStep(scaleX, kScaleStep);
    p.scaleY = onStep(scaleY, kScaleStep);
    return p;
}

QString CalibrationProfile::problem() const
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("A calibration profile needs a name.");
    if (trimmed.size() > kLongestName)
        return QStringLiteral("A calibration profile's name may have at most %1 characters.").arg(kLongestName);
    if (std::any_of(trimmed.begin(), trimmed.end(), [](QChar c) { return c.category() == QChar::Other_Control; }))
        return QStringLiteral("A calibration profile's name may not hold control characters.");
    for (const double offset : {offsetX, offsetY}) {
        if (!std::isfinite(offset) || std::abs(offset) > kMaxOffset + 1e-9)
            return QStringLiteral("An offset must lie between -%1 and %1 in.").arg(inches(kMaxOffset));
    }
    for (const double scale : {scaleX, scaleY}) {
        if (!std::isfinite(scale) || scale < kMinScale - 1e-9 || scale > kMaxScale + 1e-9)
            return QStringLiteral("A scale must lie between %1 % and %2 %.").arg(kMinScale).arg(kMaxScale);
    }
    return {};
}

bool operator==(const CalibrationProfile& a, const CalibrationProfile& b)
{
    return a.name == b.name && a.offsetX == b.offsetX && a.offsetY == b.offsetY && a.scaleX == b.scaleX &&
           a.scaleY == b.scaleY;
}

QTransform calibrationTransform(const CalibrationProfile& profile, double dpiX, double dpiY)
{
    return QTransform(profile.scaleX / 100.0, 0, 0, profile.scaleY / 100.0, profile.offsetX * dpiX,
                      profile.offsetY * dpiY);
}

CalibrationResult calibrationFrom(const CalibrationMeasurement& measured, double checkRight)
{
    constexpr double kPitchLength = 4.0;
    constexpr double kPitchSlack = 0.2;    // 5 %: more is a misread ruler, not a printer
    constexpr double kPositionSlack = 0.5; // inches
    const double nominal43 = ReportRenderer::kMicrFirstPosition + 43 * ReportRenderer::kMicrPitch;
    CalibrationResult result;
    if (!std::isfinite(measured.pitchString) || std::abs(measured.pitchString - kPitchLength) > kPitchSlack) {
        result.error = QStringLiteral("The pitch string should measure close to 4.00 in (between %1 and %2 in). "
                                      "Measure from the right edge of the first \"1\" to the right edge of the last.")
                           .arg(kPitchLength - kPitchSlack, 0, 'f', 2)
                           .arg(kPitchLength + kPitchSlack, 0, 'f', 2);
        return result;
    }
    if (!std::isfinite(measured.position43) || std::abs(measured.position43 - nominal43) > kPositionSlack) {
        result.error = QStringLiteral("Position 43 should lie close to %1 in from the check's right edge "
                                      "(between %2 and %3 in). Measure to the left boundary of position 43.")
                           .arg(nominal43, 0, 'f', 4)
                           .arg(nominal43 - kPositionSlack, 0, 'f', 4)
                           .arg(nominal43 + kPositionSlack, 0, 'f', 4);
        return result;
    }
    // The printer put page position x at a * x + b. The profile's s * x + o undoes that: s = 1 / a,
    // rounded to its step, and o chosen so that position 43, where the routing field starts, lands
    // exactly even after the rounding.
    const double a = measured.pitchString / kPitchLength;
    const double x43 = checkRight - nominal43;
    const double b = (checkRight - measured.position43) - a * x43;
    result.scaleX = onStep(100.0 / a, CalibrationProfile::kScaleStep);
    const double offset = (x43 - b) / a - result.scaleX / 100.0 * x43;
    result.offsetX = onStep(offset, CalibrationProfile::kOffsetStep);
    if (std::abs(result.offsetX) > CalibrationProfile::kMaxOffset + 1e-9)
        result.error = QStringLiteral("These measurements need an offset of %1 in, more than a profile can "
                                      "correct. Check how the stock sits in the printer.")
                           .arg(inches(result.offsetX));
    return result;
}

CalibrationStore::CalibrationStore(QString dir) : m_dir(std::move(dir)) {}

CalibrationStore::CalibrationStore() : m_dir(places().userStoreDir) {}

QList<CalibrationProfile> CalibrationStore::profiles() const
{
    const UserStore store(m_dir);
    const QJsonArray array =
        QJsonDocument::fromJson(store.get(kApp, kSection, kProfilesKey, QString()).toUtf8()).array();
    QList<CalibrationProfile> out;
    for (const QJsonValue& v : array) {
        const CalibrationProfile p = profileFrom(v.toObject());
        // A hand-edited entry that no longer makes sense is left out rather than printed with.
        if (p.problem().isEmpty())
            out.append(p);
    }
    std::sort(out.begin(), out.end(), [](const CalibrationProfile& a, const CalibrationProfile& b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    return out;
}

std::optional<CalibrationProfile> CalibrationStore::find(const QString& name) const
{
    const QString wanted = name.trimmed();
    if (wanted.isEmpty())
        return std::nullopt;
    for (const CalibrationProfile& p : profiles()) {
        if (p.name.compare(wanted, Qt::CaseInsensitive) == 0)
            return p;
    }
    return std::nullopt;
}

void CalibrationStore::write(const QList<CalibrationProfile>& profiles)
{
    QJsonArray array;
    for (const CalibrationProfile& p : profiles) {
        array.append(QJsonObject{{QStringLiteral("name"), p.name},
                                 {QStringLiteral("offsetX"), p.offsetX},
                                 {QStringLiteral("offsetY"), p.offsetY},
                                 {QStringLiteral("scaleX"), p.scaleX},
                                 {QStringLiteral("scaleY"), p.scaleY}});
    }
    UserStore(m_dir).set(kApp, kSection, kProfilesKey,
                         QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
}

void CalibrationStore::save(const CalibrationProfile& profile)
{
    const CalibrationProfile p = profile.rounded();
    const QString problem = p.problem();
    if (!problem.isEmpty())
        throw std::invalid_argument(problem.toStdString());
    QList<CalibrationProfile> all = profiles();
    all.removeIf([&](const CalibrationProfile& q) { return q.name.compare(p.name, Qt::CaseInsensitive) == 0; });
    all.append(p);
    write(all);
}

void CalibrationStore::remove(const QString& name)
{
    QList<CalibrationProfile> all = profiles();
    all.removeIf([&](const CalibrationProfile& q) { return q.name.compare(name.trimmed(), Qt::CaseInsensitive) == 0; });
    write(all);
}

QString CalibrationStore::profileForPrinter(const QString& printer) const
{
    const UserStore store(m_dir);
    const QJsonObject map =
        QJsonDocument::fromJson(store.get(kApp, kSection, kPrintersKey, QString()).toUtf8()).object();
    return map.value(printer).toString();
}

void CalibrationStore::setProfileForPrinter(const QString& printer, const QString& profileName)
{
    UserStore store(m_dir);
    // Printer names may hold any character: kept as keys of one JSON value, not as settings keys.
    QJsonObject map = QJsonDocument::fromJson(store.get(kApp, kSection, kPrintersKey, QString()).toUtf8()).object();
    if (profileName.trimmed().isEmpty())
        map.remove(printer);
    else
        map.insert(printer, profileName.trimmed());
    store.set(kApp, kSection, kPrintersKey, QString::fromUtf8(QJsonDocument(map).toJson(QJsonDocument::Compact)));
}

std::optional<CalibrationProfile> CalibrationStore::forPrinter(const QString& printer) const
{
    return find(profileForPrinter(printer));
}

} // namespace vellora
