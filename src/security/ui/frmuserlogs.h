#pragma once

#include "security/workcontext.h"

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
    // Reads the log through the context's connection, for its account (the right FileLogs).
    explicit frmUserLogs(const WorkContext& context, QWidget* parent = nullptr);
    ~frmUserLogs() override;

    static QString query();

private:
    void load();

    std::unique_ptr<Ui::frmUserLogs> m_ui;
    std::unique_ptr<RecordSet> m_records;
    RecordSetModel* m_model = nullptr;
    WorkContext m_context;
};

} // namespace vellora
