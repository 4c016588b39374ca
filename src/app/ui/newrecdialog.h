#pragma once

#include <memory>
#include <QDialog>

namespace Ui {
class frmNewRecDialog;
}

namespace vellora {

// Told once, after the first draft of an empty database was added automatically.
class NewRecDialog final : public QDialog {
    Q_OBJECT
public:
    explicit NewRecDialog(QWidget* parent = nullptr);
    ~NewRecDialog() override;

private:
    std::unique_ptr<Ui::frmNewRecDialog> m_ui;
};

} // namespace vellora
