#pragma once

#include "security/workcontext.h"

#include <memory>
#include <QDialog>
#include <QString>

namespace Ui {
class frmUserLogs;
}

namespace vellora {

class RecordSet;
class RecordSetModel;

// Which entries the log window shows: one account's, one action's, those of a range of days (both ends
// included); an empty part leaves that choice open.
struct LogFilter {
    QString account;
    QString action;
    QString from; // a date as typed
    QString to;
};

// The activity log, newest first, in a read-only grid, filtered by account, action and days. Nothing here
// writes to the database.
class frmUserLogs final : public QDialog {
    Q_OBJECT

public:
    // Reads the log through the context's connection, for its account (the right FileLogs).
    explicit frmUserLogs(const WorkContext& context, QWidget* parent = nullptr);
    ~frmUserLogs() override;

    static QString query();
    // The statement of a filter; every typed value is a quoted literal. A date that is no date leaves the
    // statement empty and says so in `fault`.
    static QString query(const LogFilter& filter, QString* fault);
    // The actions the filter offers, after "(All)".
    static QStringList actions();

private:
    void load(const QString& statement);
    void buildFilter();
    void applyFilter();

    std::unique_ptr<Ui::frmUserLogs> m_ui;
    std::unique_ptr<RecordSet> m_records;
    RecordSetModel* m_model = nullptr;
    WorkContext m_context;
};

} // namespace vellora
