#include "printing/ui/calibrationdialog.h"

#include "common/prompter.h"
#include "printing/micrtestpage.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrinterInfo>
#include <QPushButton>
#include <QVBoxLayout>

namespace vellora {

namespace {

const QString kTitle = QStringLiteral("Calibrate Printer");

QDoubleSpinBox* spinBox(QWidget* parent, const char* name, double low, double high, int decimals, double step,
                        const QString& suffix)
{
    auto* box = new QDoubleSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setRange(low, high);
    box->setDecimals(decimals);
    box->setSingleStep(step);
    box->setSuffix(suffix);
    return box;
}

QPushButton* button(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

} // namespace

CalibrationDialog::CalibrationDialog(CalibrationStore store, TestPagePrinter testPagePrinter, QWidget* parent)
    : QDialog(parent), m_store(std::move(store)), m_printTestPage(std::move(testPagePrinter))
{
    setObjectName(QStringLiteral("frmCalibrate"));
    setWindowTitle(kTitle);
    auto* layout = new QVBoxLayout(this);
    auto* steps = new QLabel(
        QStringLiteral("1. Print the test page on the printer and stock to calibrate.\n"
                       "2. Measure on it, in inches: the pitch string from the right edge of its first \"1\" to the "
                       "right edge of its last \"1\", and the distance from the check's right edge to the left "
                       "boundary of position 43.\n"
                       "3. Work out the profile, give it a name and save it for the printer."),
        this);
    steps->setWordWrap(true);
    layout->addWidget(steps);
    auto* print = button(this, "btnPrintTestPage", QStringLiteral("&Print Test Page..."));
    layout->addWidget(print, 0, Qt::AlignLeft);

    auto* measured = new QFormLayout;
    m_pitch = spinBox(this, "spnPitch", 3.5, 4.5, 3, 0.005, QStringLiteral(" in"));
    m_pitch->setValue(MicrTestPage::kPitchLength);
    m_position43 = spinBox(this, "spnPosition43", 5.0, 6.5, 4, 0.005, QStringLiteral(" in"));
    m_position43->setValue(MicrTestPage::positionLeft(43));
    measured->addRow(QStringLiteral("Pitch string (4.00 in when exact):"), m_pitch);
    measured->addRow(QStringLiteral("Right edge to position 43 (5.6875 in when exact):"), m_position43);
    layout->addLayout(measured);
    auto* workOutButton = button(this, "btnWorkOut", QStringLiteral("&Work Out"));
    layout->addWidget(workOutButton, 0, Qt::AlignLeft);

    auto* figures = new QFormLayout;
    m_name = new QComboBox(this);
    m_name->setObjectName(QStringLiteral("cmbProfile"));
    m_name->setEditable(true);
    m_name->setInsertPolicy(QComboBox::NoInsert);
    for (const CalibrationProfile& p : m_store.profiles())
        m_name->addItem(p.name);
    m_name->setCurrentText(QString());
    m_offsetX = spinBox(this, "spnOffsetX", -CalibrationProfile::kMaxOffset, CalibrationProfile::kMaxOffset, 3,
                        CalibrationProfile::kOffsetStep, QStringLiteral(" in"));
    m_offsetY = spinBox(this, "spnOffsetY", -CalibrationProfile::kMaxOffset, CalibrationProfile::kMaxOffset, 3,
                        CalibrationProfile::kOffsetStep, QStringLiteral(" in"));
    m_scaleX = spinBox(this, "spnScaleX", CalibrationProfile::kMinScale, CalibrationProfile::kMaxScale, 2,
                       CalibrationProfile::kScaleStep, QStringLiteral(" %"));
    m_scaleY = spinBox(this, "spnScaleY", CalibrationProfile::kMinScale, CalibrationProfile::kMaxScale, 2,
                       CalibrationProfile::kScaleStep, QStringLiteral(" %"));
    m_scaleX->setValue(100);
    m_scaleY->setValue(100);
    m_printer = new QComboBox(this);
    m_printer->setObjectName(QStringLiteral("cmbPrinter"));
    m_printer->setEditable(true);
    m_printer->addItem(QString());
    m_printer->addItems(QPrinterInfo::availablePrinterNames());
    figures->addRow(QStringLiteral("Profile name:"), m_name);
    figures->addRow(QStringLiteral("Horizontal offset (right):"), m_offsetX);
    figures->addRow(QStringLiteral("Vertical offset (down):"), m_offsetY);
    figures->addRow(QStringLiteral("Horizontal scale:"), m_scaleX);
    figures->addRow(QStringLiteral("Vertical scale:"), m_scaleY);
    figures->addRow(QStringLiteral("Use for printer:"), m_printer);
    layout->addLayout(figures);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* saveButton = button(this, "btnSave", QStringLiteral("&Save"));
    auto* close = button(this, "btnClose", QStringLiteral("Close"));
    buttons->addWidget(saveButton);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    connect(print, &QPushButton::clicked, this, [this] { printTestPage(); });
    connect(workOutButton, &QPushButton::clicked, this, [this] { workOut(); });
    connect(saveButton, &QPushButton::clicked, this, [this] {
        if (save())
            accept();
    });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_name, &QComboBox::textActivated, this, [this](const QString& name) { showProfile(name); });
}

void CalibrationDialog::showProfile(const QString& name)
{
    const std::optional<CalibrationProfile> p = m_store.find(name);
    if (!p)
        return;
    m_offsetX->setValue(p->offsetX);
    m_offsetY->setValue(p->offsetY);
    m_scaleX->setValue(p->scaleX);
    m_scaleY->setValue(p->scaleY);
}

CalibrationProfile CalibrationDialog::profile() const
{
    return CalibrationProfile{m_name->currentText(), m_offsetX->value(), m_offsetY->value(), m_scaleX->value(),
                              m_scaleY->value()}
        .rounded();
}

void CalibrationDialog::printTestPage()
{
    if (!m_printTestPage)
        return;
    try {
        const std::optional<QString> printer = m_printTestPage();
        if (printer && !printer->isEmpty())
            m_printer->setCurrentText(*printer);
    } catch (const std::exception& error) {
        prompter().message(QString::fromUtf8(error.what()), kTitle, Icon::Critical, Buttons::Ok);
    }
}

bool CalibrationDialog::workOut()
{
    const CalibrationResult result =
        calibrationFrom({m_pitch->value(), m_position43->value()}, MicrTestPage().check().right());
    if (!result.ok()) {
        prompter().message(result.error, kTitle, Icon::Exclamation, Buttons::Ok);
        return false;
    }
    m_offsetX->setValue(result.offsetX);
    m_scaleX->setValue(result.scaleX);
    return true;
}

bool CalibrationDialog::save()
{
    const CalibrationProfile p = profile();
    const QString problem = p.problem();
    if (!problem.isEmpty()) {
        prompter().message(problem, kTitle, Icon::Exclamation, Buttons::Ok);
        return false;
    }
    m_store.save(p);
    const QString printer = m_printer->currentText().trimmed();
    if (!printer.isEmpty())
        m_store.setProfileForPrinter(printer, p.name);
    return true;
}

} // namespace vellora
