#pragma once

#include "data/session.h"

#include <optional>
#include <QString>
#include <QStringList>

namespace vellora {

class DataControl;
class DbError;

// The four options of the table view's selection frame; None when no option is set.
enum class SelectionMode { None = 0, AllRecords = 1, Unprinted = 2, SelectBy = 3, DateRange = 4 };

// The captions the operator gave the two user fields; a set caption stands for its column.
struct UserLabels {
    QString user1;
    QString user2;
};

// A statement to run, or the message that stops it before anything changes.
struct BuiltStatement {
    QString sql;
    QString message;
    bool stopped() const { return !message.isEmpty(); }
};

// One row of the Search button's table: what the input box asks and which column it searches.
struct SearchField {
    QString title;
    QString prompt;
    QString column;
    bool contains = false; // anywhere in the field rather than at its start
    bool numeric = false;  // compared by value
};

// How each way of choosing drafts words its statement. Every typed value goes into the statement as
// one quoted literal, so what the operator types is only ever a value.
namespace selection {

inline const QString kAllRecords = QStringLiteral("SELECT * FROM checks;");

// 'text', each quote inside doubled.
QString quoted(const QString& text);
// The field list of the select-by box: column names, "SQL", then the user-field labels that are set.
QStringList selectByFields(const UserLabels& labels);
// The comparisons of the operator box, in its order; "Like" is its initial choice.
QStringList operators();
bool isNumericField(const QString& field);
// The statement of the all-records and the unprinted options; empty for the others.
QString modeStatement(SelectionMode mode);
// Whether the free "SQL" condition reads anything but the drafts (another table, a UNION); such a condition
// is refused as "SQL Syntax Error.".
bool readsBeyondDrafts(const QString& condition);
// What the operator is told when the engine refuses or stops the free condition: "SQL Syntax Error.", or
// the error's own message when the cause lies outside the condition (the time limit, a lost connection to
// the server, a full disk, a lock).
QString conditionRefusal(const DbError& e);
// Select by field, operator and value.
BuiltStatement selectByStatement(const QString& field, const QString& op, const QString& value,
                                 const UserLabels& labels);
// Select by date, both ends included.
BuiltStatement dateRangeStatement(const QString& start, const QString& end);
// The Search button's row for the field that last had the focus; none for fields it does not search.
std::optional<SearchField> searchField(const QString& currentField, const UserLabels& labels);
// The same row found by the column it searches: the table view searches the column of its current cell.
std::optional<SearchField> searchFieldForColumn(const QString& column, const UserLabels& labels);
// What the table view's Search says when it has no column it can search: none is current, or the current
// one (named by its caption) is not searched.
QString noSearchColumnMessage();
QString columnNotSearchedMessage(const QString& caption);
QString searchStatement(const SearchField& field, const QString& text);
// The F3 search by the focused field's column.
QString findTitle(const QString& column);
QString findPrompt(const QString& column);
QString findStatement(const QString& column, const QString& text);

} // namespace selection

// The window's ways of changing which drafts it shows. Each sets the data control's statement, opens
// it and tells the views; messages and input boxes go through the prompter.
class Selection {
public:
    explicit Selection(DataControl& data) : m_data(data) {}

    void setUserLabels(const UserLabels& labels) { m_labels = labels; }
    const UserLabels& userLabels() const { return m_labels; }

    // SetDataMode: the all-records and unprinted options set their statement; every option refreshes.
    // Returns false (after "State Error") when no option is set.
    bool setDataMode(SelectionMode mode);
    // The Refresh buttons of the select-by and the date options.
    void refreshSelectBy(const QString& field, const QString& op, const QString& value);
    void refreshDateRange(const QString& start, const QString& end);
    // The Search button: true when the statement was replaced (the window then offers All Records).
    bool search(const QString& currentField);
    // The table view's Search: by the column of the current cell (its caption names it in a refusal); an
    // empty column means no cell is current. Says why when it cannot search, and returns false.
    bool searchColumn(const QString& column, const QString& caption);
    // The All Records button. True unless an error ended it.
    bool allRecords();
    // F3 in a field bound to the column; F4.
    void findByColumn(const QString& column);
    void showAll();
    // subDataRefresh: the same statement again, back on the draft that was current.
    void subDataRefresh();

private:
    // Replaces the statement and opens it; on an engine error the old statement stays and the error
    // is thrown.
    void select(const QString& sql, StatementOrigin origin = StatementOrigin::Program);
    void reselect();
    bool searchBy(const SearchField& field);

    DataControl& m_data;
    UserLabels m_labels;
};

} // namespace vellora
