#include "app/ui/recordoperations.h"

#include "app/ui/mainwindow.h"
#include "app/ui/newcustomerframe.h"
#include "common/clock.h"
#include "common/errortext.h"
#include "common/prompter.h"
#include "data/recordset.h"
#include "data/ui/jobrunner.h"
#include "options/systemsettings.h"
#include "register/datacontrol.h"
#include "register/draftoperations.h"
#include "register/pendingedit.h"
#include "register/reissue.h"
#include "register/selection.h"
#include "register/ui/reissuedialog.h"
#include "security/commandrights.h"
#include "security/usersession.h"

#include <algorithm>
#include <memory>
#include <QAction>
#include <QBoxLayout>
#include <QMenu>
#include <QRadioButton>

namespace vellora {

namespace {

AccountDefaults accountDefaults()
{
    const SystemSettings& settings = liveSettings();
    return {settings.useAccountDefaults, settings.defaultPayee, settings.defaultAcctNum, settings.defaultRoutingNum};
}

} // namespace

RecordOperations::RecordOperations(MainWindow& window, DataControl& data)
    : QObject(&window), m_window(window), m_data(data)
{
    QWidget* commands = window.findChild<QWidget*>(QStringLiteral("frmCommands"));
    auto* layout = window.findChild<QVBoxLayout*>(QStringLiteral("mainLayout"));
    m_frame = new NewCustomerFrame(commands != nullptr ? commands->parentWidget() : &window);
    if (layout != nullptr && commands != nullptr)
        layout->insertWidget(layout->indexOf(commands) + 1, m_frame);
    m_frame->hide();
    connect(m_frame, &NewCustomerFrame::createRequested, this, &RecordOperations::createNew);
    connect(m_frame, &NewCustomerFrame::cancelRequested, this, &RecordOperations::cancelNew);
}

void RecordOperations::setNewCustomerMode(bool open)
{
    for (const char* menu : {"mnuFile", "mnuRecord", "mnuPrint", "mnuView"})
        if (auto* m = m_window.findChild<QMenu*>(QString::fromLatin1(menu)))
            m->menuAction()->setEnabled(!open);
    if (auto* draft = m_window.findChild<QAction*>(QStringLiteral("mnuCheck")))
        draft->setEnabled(!open && isCommandAvailable(m_data.account(), CommandId::PrintCheck));
    if (QWidget* commands = m_window.findChild<QWidget*>(QStringLiteral("frmCommands")))
        commands->setVisible(!open);
    m_frame->setVisible(open);
}

QString RecordOperations::shownCheckId() const
{
    const RecordSet* drafts = m_data.recordset();
    return drafts != nullptr && !drafts->bof() && !drafts->eof() ? drafts->value(QStringLiteral("CheckID")).toString()
                                                                 : QString();
}

void RecordOperations::startNew()
{
    // The new draft's selection replaces the record set: what was typed into the current draft is written
    // first, as a move to another draft does, or stays when the operator will not leave it unsaved.
    if (!writePendingEdit(m_data.recordset(), m_data.asker()))
        return;
    try {
        setNewCustomerMode(true);
        // A new draft is keyed among all drafts: the selection says so.
        if (auto* all = m_window.findChild<QRadioButton*>(QStringLiteral("optAllRecs")))
            all->setChecked(true);
        m_data.setRecordSource(QStringLiteral("SELECT * FROM checks;"));
        m_data.open();
        m_data.notify(DataControl::Reason::Requery);
        m_window.switchToRecordView();
        m_frame->clear();
    } catch (const std::exception& e) {
        m_data.asker().inform(errorDescription(e) + QStringLiteral("\r\nAction aborted."),
                              QStringLiteral("Data Error"));
    }
}

void RecordOperations::createNew()
{
    try {
        DraftOperations::create(*m_data.recordset(), m_data.context(), m_frame->customer(), accountDefaults(),
                                nowToSecond());
        m_data.notify(DataControl::Reason::Requery);
    } catch (const std::exception& e) {
        m_data.asker().inform(errorDescription(e) + QStringLiteral("\r\nAction aborted."),
                              QStringLiteral("Data Error"));
    }
    setNewCustomerMode(false);
}

void RecordOperations::cancelNew()
{
    RecordSet* drafts = m_data.recordset();
    if (drafts != nullptr && drafts->recordCount() > 1) {
        m_data.refresh();
        m_data.moveFirst();
    }
    setNewCustomerMode(false);
}

void RecordOperations::duplicate()
{
    if (!m_data.hasRecords()) {
        m_data.asker().inform(QStringLiteral("No check to duplicate!"), QStringLiteral("Print Error"));
        return;
    }
    try {
        DraftOperations::duplicate(*m_data.recordset(), m_data.context(), nowToSecond());
        m_data.notify(DataControl::Reason::Requery);
    } catch (const std::exception& e) {
        m_data.asker().inform(QStringLiteral("Cannot duplicate check: ") + errorDescription(e),
                              QStringLiteral("Duplication Error"));
        m_data.notify(DataControl::Reason::Requery);
    }
}

void RecordOperations::save()
{
    if (!m_data.hasRecords())
        return;
    try {
        DraftOperations::save(*m_data.recordset(), m_data.context(), shownCheckId());
    } catch (const std::exception& e) {
        m_data.asker().inform(QStringLiteral("Some fields cannot be saved in their current state.\r\n\r\n(") +
                                  errorDescription(e) + u')',
                              QStringLiteral("Error saving record"));
        return;
    }
    m_data.notify(DataControl::Reason::Requery);
    m_data.asker().inform(QStringLiteral("Record Saved."));
}

void RecordOperations::remove()
{
    if (!m_data.hasRecords())
        return;
    if (!m_data.asker().askRisky(QStringLiteral("Delete this record?"), QStringLiteral("Confirm Deletion"),
                                 Icon::Question))
        return;
    const QString shown = shownCheckId();
    const int position = m_data.recordset()->absolutePosition();
    try {
        DraftOperations::remove(*m_data.recordset(), m_data.context(), shown);
    } catch (const std::exception& e) {
        m_data.reportError(errorNumber(e), errorDescription(e));
        // The error's refresh reads the selection again from its start: the draft was not deleted, so
        // the window stays on it.
        returnTo(shown, position);
    }
    m_data.notify(DataControl::Reason::Requery);
}

void RecordOperations::returnTo(const QString& checkId, int position)
{
    RecordSet* rs = m_data.recordset();
    if (rs == nullptr || rs->isEmpty())
        return;
    try {
        rs->moveFirst();
        if (!checkId.isEmpty() && rs->find(QStringLiteral("CheckID"), checkId.toLongLong()))
            return;
        rs->setAbsolutePosition(std::clamp(position, 1, rs->recordCount()));
    } catch (const std::exception& e) {
        m_data.reportError(errorNumber(e), errorDescription(e));
    }
}

void RecordOperations::reissue()
{
    ReIssueDialog dialog(&m_window);
    if (dialog.exec() != QDialog::Accepted || !dialog.days())
        return;
    const auto [start, end] = *dialog.days();
    // The drafts are renewed on the window's job thread; the message and the view follow when it ends.
    auto message = std::make_shared<QString>();
    m_window.jobs().start(
        QStringLiteral("Reissue"),
        [message, account = &m_data.account(), start, end, now = nowToSecond()](JobContext& job) {
            try {
                const int count =
                    Reissue::run(WorkContext{job.db(), *account, job.prompter()}, start, end, now, job.stopToken());
                *message = count == 0 ? Reissue::noMatchMessage() : Reissue::doneMessage(count);
            } catch (const ReissueCancelled& e) {
                *message = QString::fromLatin1(e.what());
            } catch (const ReissueFailed& e) {
                *message = Reissue::failureMessage(e.stage());
            } catch (const RightRefused& e) {
                job.prompter().inform(QString::fromLocal8Bit(e.what()), programTitle(), Icon::Exclamation);
            }
        },
        [this, message] {
            if (!message->isEmpty())
                m_data.asker().inform(*message);
            m_window.selection().subDataRefresh();
        });
}

} // namespace vellora
