#pragma once

#include <memory>
#include <QDialog>

namespace Ui {
class frmUserLogs;
}

namespace vellora {

class RecordSet;
class RecordSetModel;

// The activity log, newest first, in a read-only grid. Nothing here writes to the database.
class frmUserLogs final : public QDialog {
    Q_OBJECT

public:
    explicit frmUserLogs(QWidget* parent = nullptr);
    ~frmUserLogs() override;

    static QString query();

protected:
    void changeEvent(QEvent* event) override;
    void done(int result) override;

private:
    void load();
    void releaseConnection();

    std::unique_ptr<Ui::frmUserLogs> m_ui;
    std::unique_ptr<RecordSet> m_records;
    RecordSetModel* m_model = nullptr;
    bool m_openedConnection = false;
};

} // namespace vellora
