#pragma once

#include "register/draftoperations.h"

#include <memory>
#include <QGroupBox>

namespace Ui {
class frNewRec;
}

namespace vellora {

// frNewRec: the customer of a new draft, shown in place of the command buttons until Create or Cancel.
class NewCustomerFrame final : public QGroupBox {
    Q_OBJECT
public:
    explicit NewCustomerFrame(QWidget* parent = nullptr);
    ~NewCustomerFrame() override;

    void clear();
    NewCustomer customer() const;

signals:
    void createRequested();
    void cancelRequested();

private:
    std::unique_ptr<Ui::frNewRec> m_ui;
};

} // namespace vellora
