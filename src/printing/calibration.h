#pragma once

#include <optional>
#include <QList>
#include <QString>
#include <QTransform>

namespace vellora {

// How one printer is lined up with its stock: everything on the page is stretched from the page's top
// left corner by the scales and then moved by the offsets. Offsets are kept to 0.005 in, scales to 0.05 %.
struct CalibrationProfile {
    QString name;
    double offsetX = 0;  // inches; positive moves right
    double offsetY = 0;  // inches; positive moves down
    double scaleX = 100; // per cent
    double scaleY = 100;

    static constexpr double kOffsetStep = 0.005;
    static constexpr double kScaleStep = 0.05;
    static constexpr double kMaxOffset = 1.0; // inches either way
    static constexpr double kMinScale = 90;
    static constexpr double kMaxScale = 110;

    // The same profile with its figures on the steps a profile keeps.
    CalibrationProfile rounded() const;
    // Why the profile cannot be used (an empty name, a figure out of range), or an empty text.
    QString problem() const;
};

bool operator==(const CalibrationProfile& a, const CalibrationProfile& b);

// The one place a profile acts: the transform a painter applies to the whole page, for a device of the
// given resolution. Everything drawn afterwards, the MICR line included, goes through it.
QTransform calibrationTransform(const CalibrationProfile& profile, double dpiX, double dpiY);

// What the operator measured on a test page printed without a profile, in inches.
struct CalibrationMeasurement {
    double pitchString = 4.0; // the first to the last "1" of the pitch test string (4.00 in when exact)
    double position43 = 0;    // the check's right edge to the left boundary of character position 43
};

struct CalibrationResult {
    QString error;       // empty when the measurement gave a profile
    double offsetX = 0;  // inches, rounded to the profile's step
    double scaleX = 100; // per cent, rounded to the profile's step
    bool ok() const { return error.isEmpty(); }
};

// The horizontal scale and offset that undo what the printer did to the test page: the pitch string
// gives the printer's scale, position 43 (measured from the check's right edge, `checkRight` in from
// the page's left edge) its offset. Measurements far from the figures (a misread ruler) are refused.
CalibrationResult calibrationFrom(const CalibrationMeasurement& measured, double checkRight);

// The profiles of the signed-on user, kept in the per-user store, and the one chosen for each printer.
class CalibrationStore {
public:
    explicit CalibrationStore(QString dir); // the per-user store's folder
    CalibrationStore();                     // places().userStoreDir

    QList<CalibrationProfile> profiles() const; // by name
    std::optional<CalibrationProfile> find(const QString& name) const;
    // Adds the profile or replaces the one of the same name (without regard to case). Throws
    // std::invalid_argument with the profile's problem.
    void save(const CalibrationProfile& profile);
    void remove(const QString& name);

    // The profile chosen for a printer (empty: none), and the choice.
    QString profileForPrinter(const QString& printer) const;
    void setProfileForPrinter(const QString& printer, const QString& profileName);
    std::optional<CalibrationProfile> forPrinter(const QString& printer) const;

private:
    void write(const QList<CalibrationProfile>& profiles);
    QString m_dir;
};

} // namespace vellora
