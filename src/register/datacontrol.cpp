#include "register/datacontrol.h"

#include "common/padleft.h"
#include "common/prompter.h"
#include "data/dberror.h"
#include "security/commandrights.h"

#include <QThread>

namespace vellora {

DataControl::DataControl(const UserSession& account, Prompter& prompter, QObject* parent)
    : QObject(parent), m_account(account), m_prompter(prompter),
      m_caption(QStringLiteral("|<First <Previous [Current]  Next> Last>|  "))
{
}

DataControl::~DataControl() = default;

void DataControl::setConnectionString(const QString& connectionString)
{
    if (connectionString == m_connectionString)
        return;
    m_connectionString = connectionString;
    if (m_connection.isOpen())
        m_connection.close();
}

WorkContext DataControl::context()
{
    if (!m_connection.isOpen())
        m_connection.open(m_connectionString);
    return {m_connection, m_account, m_prompter};
}

void DataControl::open()
{
    if (!m_connection.isOpen())
        m_connection.open(m_connectionString);
    auto fresh =
        std::make_unique<RecordSet>(m_connection, m_recordSource, CursorType::Static, LockType::Optimistic, m_origin);
    // A changed draft is written only for an account that may save it, however the write comes about.
    fresh->setWriteCheck([this] { requireCommandRight(m_account, CommandId::CheckSave); });
    m_recordset = std::move(fresh);
    m_changes = m_connection.session()->subscribeChecks([this](const RowChanges&) {
        // A job's commit is heard on the job's thread: followed on the window's, touching nothing here.
        if (QThread::currentThread() != thread()) {
            QMetaObject::invokeMethod(this, &DataControl::followCommittedChanges, Qt::QueuedConnection);
            return;
        }
        // The record set's own write already shows in it (its edit is still open while the statement
        // runs); anything else is followed once the current event is done.
        if (m_recordset && m_recordset->editMode() != RecordSet::EditMode::None)
            return;
        if (!m_followQueued) {
            m_followQueued = true;
            QMetaObject::invokeMethod(this, &DataControl::followCommittedChanges, Qt::QueuedConnection);
        }
    });
    emit recordsetReplaced();
}

void DataControl::followCommittedChanges()
{
    m_followQueued = false;
    // What the operator is typing is never saved, nor dropped, because someone else committed: the view
    // follows at the operator's next save or move.
    if (!m_recordset || m_recordset->editMode() != RecordSet::EditMode::None)
        return;
    try {
        const bool onRow = !m_recordset->bof() && !m_recordset->eof();
        const QVariant mark = onRow ? m_recordset->bookmark() : QVariant();
        const int position = m_recordset->absolutePosition();
        m_recordset->requery();
        if (mark.isValid()) {
            try {
                m_recordset->setBookmark(mark);
            } catch (const DbError&) {
                // The draft is gone: stay at its place, or on the last one.
                if (!m_recordset->isEmpty())
                    m_recordset->setAbsolutePosition(std::min(std::max(position, 1), m_recordset->recordCount()));
            }
        }
    } catch (const DbError& e) {
        report(e.number(), e.description());
        return;
    }
    emit rowsChanged();
    emit moveComplete(Reason::Requery);
}

void DataControl::writeEdit()
{
    if (!m_recordset || m_recordset->editMode() == RecordSet::EditMode::None)
        return;
    try {
        m_recordset->update();
    } catch (const RightRefused& e) {
        refuseEdit(QString::fromLocal8Bit(e.what()));
    }
}

void DataControl::refuseEdit(const QString& refusal)
{
    m_recordset->cancelUpdate();
    m_prompter.inform(refusal, programTitle(), Icon::Exclamation);
    emit moveComplete(Reason::UndoUpdate);
}

bool DataControl::refresh()
{
    try {
        writeEdit();
        open();
        return true;
    } catch (const DbError& e) {
        report(e.number(), e.description());
        return false;
    }
}

void DataControl::report(int number, const QString& description)
{
    // The handler of the notification usually refreshes; if that fails too, do not go round again.
    if (m_reporting)
        return;
    m_reporting = true;
    emit dataError(number, description);
    m_reporting = false;
}

QString DataControl::counterCaption(int position, int count)
{
    if (count == 0)
        return QStringLiteral("       0 of 0"); // seven blanks, as the empty counter has always read
    return PadLeft(QString::number(position), 7, QStringLiteral(" ")) + QStringLiteral(" of ") + QString::number(count);
}

void DataControl::setCaption(const QString& caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    emit captionChanged(caption);
}

template <typename F> void DataControl::guarded(Reason reason, F&& move)
{
    if (!m_recordset)
        return;
    try {
        move(*m_recordset);
    } catch (const DbError& e) {
        report(e.number(), e.description());
        return;
    } catch (const RightRefused& e) {
        // The move stays undone, on the draft whose field went back.
        refuseEdit(QString::fromLocal8Bit(e.what()));
        return;
    }
    emit moveComplete(reason);
}

void DataControl::moveFirst()
{
    guarded(Reason::MoveFirst, [](RecordSet& rs) { rs.moveFirst(); });
}

void DataControl::moveLast()
{
    guarded(Reason::MoveLast, [](RecordSet& rs) { rs.moveLast(); });
}

void DataControl::moveNext()
{
    guarded(Reason::MoveNext, [](RecordSet& rs) { rs.moveNext(); });
}

void DataControl::movePrevious()
{
    guarded(Reason::MovePrevious, [](RecordSet& rs) { rs.movePrevious(); });
}

void DataControl::moveToPosition(int position, Reason reason)
{
    guarded(reason, [position](RecordSet& rs) { rs.setAbsolutePosition(position); });
}

void DataControl::notify(Reason reason)
{
    emit moveComplete(reason);
}

} // namespace vellora
