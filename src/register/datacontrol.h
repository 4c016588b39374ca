#pragma once

#include "data/connection.h"
#include "data/recordset.h"
#include "data/session.h"
#include "security/workcontext.h"

#include <memory>
#include <QObject>
#include <QString>

namespace vellora {

class Prompter;
class UserSession;

// The main window's data control: owns the record set of the current statement, moves it, and tells
// the bound fields and the grid when the current row changes or the data source fails. It works for one
// signed-in account and asks its questions through one prompter; with its connection they make the
// context the window's services run in.
class DataControl final : public QObject {
    Q_OBJECT
public:
    // Why the current row changed; the numbers are the ones the move notification has always carried.
    enum class Reason {
        AddNew = 1,
        Delete = 2,
        Update = 3,
        UndoUpdate = 4,
        Requery = 7,
        Move = 10,
        MoveFirst = 12,
        MoveNext = 13,
        MovePrevious = 14,
        MoveLast = 15,
    };
    Q_ENUM(Reason)

    DataControl(const UserSession& account, Prompter& prompter, QObject* parent = nullptr);
    ~DataControl() override;

    void setConnectionString(const QString& connectionString);
    const QString& connectionString() const { return m_connectionString; }
    // A statement made of the operator's condition is opened as StatementOrigin::Operator: it reads only
    // the drafts.
    void setRecordSource(const QString& sql, StatementOrigin origin = StatementOrigin::Program)
    {
        m_recordSource = sql;
        m_origin = origin;
    }
    const QString& recordSource() const { return m_recordSource; }
    StatementOrigin recordSourceOrigin() const { return m_origin; }

    // (Re)opens the record set of the record source. A failure is reported through dataError, never thrown;
    // a failure while the error is being handled is not reported again.
    bool refresh();
    // Like refresh() but throws the engine error, for callers that report it themselves.
    void open();
    // Writes the record set's pending edit. An edit of a draft the account may not save (the right
    // CheckSave) is refused with the refusal text and dropped, so the fields show the stored values
    // again; engine errors are thrown.
    void writeEdit();

    RecordSet* recordset() const { return m_recordset.get(); }
    // The connection the record set was opened on; record numbers for it come from here.
    const Connection& connection() const { return m_connection; }
    Connection& connection() { return m_connection; }
    const UserSession& account() const { return m_account; }
    Prompter& asker() const { return m_prompter; }
    // The connection, the account and the prompter, for the services the window runs; opens the
    // connection on the connection string when it is closed (engine errors reach the caller).
    WorkContext context();
    bool hasRecords() const { return m_recordset && !m_recordset->isEmpty(); }

    const QString& caption() const { return m_caption; }
    // The record counter: the position right-aligned in seven characters (its last seven digits when
    // longer), " of ", the count; an empty selection reads "       0 of 0".
    static QString counterCaption(int position, int count);
    void setCaption(const QString& caption);

    // Moves that notify; an engine error (say, a pending edit the column rejects) goes to dataError.
    void moveFirst();
    void moveLast();
    void moveNext();
    void movePrevious();
    void moveToPosition(int position, Reason reason = Reason::Move);
    // For changes made to the record set directly (add, delete, update): tells the views.
    void notify(Reason reason);
    // Reports an engine error met by a bound view, like the data control's own.
    void reportError(int number, const QString& description) { report(number, description); }

signals:
    void moveComplete(vellora::DataControl::Reason reason);
    void dataError(int number, const QString& description);
    void captionChanged(const QString& caption);
    // A new record set replaced the old one: views bind to it again.
    void recordsetReplaced();
    // Rows of the record set were added, removed or changed without a move (another routine's commit).
    void rowsChanged();

private:
    void report(int number, const QString& description);
    // Drops the pending edit the account may not save, after saying so.
    void refuseEdit(const QString& refusal);
    // Another routine committed changes to the drafts: show them, staying on the same draft.
    void followCommittedChanges();
    template <typename F> void guarded(Reason reason, F&& move);

    const UserSession& m_account;
    Prompter& m_prompter;
    QString m_connectionString;
    QString m_recordSource;
    StatementOrigin m_origin = StatementOrigin::Program;
    QString m_caption;
    Connection m_connection;
    std::unique_ptr<RecordSet> m_recordset;
    Session::Subscription m_changes;
    bool m_followQueued = false;
    bool m_reporting = false;
};

} // namespace vellora
