#pragma once

#include "printing/calibration.h"

#include <functional>
#include <optional>
#include <QDialog>

class QComboBox;
class QDoubleSpinBox;

namespace vellora {

// "Calibrate Printer": prints the MICR test page, takes the two distances the operator measured on it,
// works out the horizontal scale and offset from them, and saves the profile, chosen for a printer.
class CalibrationDialog final : public QDialog {
    Q_OBJECT
public:
    // Prints the test page without a profile; gives the printer's name (empty when it has none), or
    // nothing when no page was printed.
    using TestPagePrinter = std::function<std::optional<QString>()>;

    CalibrationDialog(CalibrationStore store, TestPagePrinter testPagePrinter, QWidget* parent = nullptr);

    // The profile the fields describe.
    CalibrationProfile profile() const;

    void printTestPage();
    // Fills the horizontal scale and offset from the measurements; false (after saying why) when they
    // make no sense.
    bool workOut();
    // Stores the profile and the printer's choice; false (after saying why) when it cannot be kept.
    bool save();

private:
    void showProfile(const QString& name);

    CalibrationStore m_store;
    TestPagePrinter m_printTestPage;
    QComboBox* m_name = nullptr;
    QComboBox* m_printer = nullptr;
    QDoubleSpinBox* m_pitch = nullptr;
    QDoubleSpinBox* m_position43 = nullptr;
    QDoubleSpinBox* m_offsetX = nullptr;
    QDoubleSpinBox* m_offsetY = nullptr;
    QDoubleSpinBox* m_scaleX = nullptr;
    QDoubleSpinBox* m_scaleY = nullptr;
};

} // namespace vellora
