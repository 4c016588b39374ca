#include "printing/micrtestpage.h"
#include "printing/printjob.h"
#include "printing/ui/calibrationdialog.h"
#include "testenv.h"

#include <gtest/gtest.h>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QPushButton>

using namespace vellora;

namespace {

class CalibrationDialogTest : public testing::Test {
protected:
    void SetUp() override { CalibrationStore().save({QStringLiteral("Old laser"), 0.05, -0.1, 100.5, 99.5}); }

    CalibrationDialog::TestPagePrinter pdfPrinter()
    {
        return [this]() -> std::optional<QString> {
            ++m_printed;
            PdfTarget target(m_env.file(QStringLiteral("testpage.pdf")));
            const MicrTestPage page;
            target.print([&](QPagedPaintDevice& device) { return page.render(device); });
            return QStringLiteral("Desk printer");
        };
    }
    template <typename T> T* child(QWidget& w, const char* name)
    {
        auto* found = w.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    test::TestEnv m_env;
    int m_printed = 0;
};

TEST_F(CalibrationDialogTest, PrintsMeasuresWorksOutAndSavesForThePrinter)
{
    CalibrationDialog dialog(CalibrationStore(), pdfPrinter());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Calibrate Printer"));
    child<QPushButton>(dialog, "btnPrintTestPage")->click();
    EXPECT_EQ(m_printed, 1);
    EXPECT_TRUE(QFile::exists(m_env.file(QStringLiteral("testpage.pdf"))));
    EXPECT_EQ(child<QComboBox>(dialog, "cmbPrinter")->currentText(), QStringLiteral("Desk printer"));

    // This printer shrinks by 0.5 % and moves 0.03 in right.
    child<QDoubleSpinBox>(dialog, "spnPitch")->setValue(3.98);
    child<QDoubleSpinBox>(dialog, "spnPosition43")->setValue(5.6716);
    child<QPushButton>(dialog, "btnWorkOut")->click();
    EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>(dialog, "spnScaleX")->value(), 100.5);
    EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>(dialog, "spnOffsetX")->value(), -0.03);
    EXPECT_TRUE(m_env.prompter().shown().isEmpty());

    // A misread ruler changes nothing and says why.
    child<QDoubleSpinBox>(dialog, "spnPitch")->setValue(4.4);
    child<QPushButton>(dialog, "btnWorkOut")->click();
    EXPECT_TRUE(m_env.prompter().last().text.startsWith(QLatin1String("The pitch string should measure")));
    EXPECT_EQ(m_env.prompter().last().title, QStringLiteral("Calibrate Printer"));
    EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>(dialog, "spnScaleX")->value(), 100.5);

    // No name, no profile.
    child<QPushButton>(dialog, "btnSave")->click();
    EXPECT_EQ(m_env.prompter().last().text, QStringLiteral("A calibration profile needs a name."));
    EXPECT_EQ(dialog.result(), QDialog::Rejected);

    child<QComboBox>(dialog, "cmbProfile")->setCurrentText(QStringLiteral("Desk laser"));
    child<QDoubleSpinBox>(dialog, "spnOffsetY")->setValue(0.02);
    child<QPushButton>(dialog, "btnSave")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const std::optional<CalibrationProfile> saved = CalibrationStore().forPrinter(QStringLiteral("Desk printer"));
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(*saved, (CalibrationProfile{QStringLiteral("Desk laser"), -0.03, 0.02, 100.5, 100}));
    EXPECT_EQ(CalibrationStore().profiles().size(), 2);
}

TEST_F(CalibrationDialogTest, ChoosingAStoredProfileShowsItsFigures)
{
    CalibrationDialog dialog(CalibrationStore(), pdfPrinter());
    auto* name = child<QComboBox>(dialog, "cmbProfile");
    ASSERT_EQ(name->count(), 1);
    name->setCurrentIndex(0);
    emit name->textActivated(name->currentText());
    EXPECT_EQ(dialog.profile(), (CalibrationProfile{QStringLiteral("Old laser"), 0.05, -0.1, 100.5, 99.5}));
}

} // namespace
