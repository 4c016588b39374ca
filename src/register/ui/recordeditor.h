#pragma once

#include <functional>
#include <memory>
#include <QHash>
#include <QPointer>
#include <QVariant>
#include <QWidget>

class QLineEdit;
class QPlainTextEdit;
class QComboBox;
class QLabel;

namespace Ui {
class RecordEditor;
}

namespace vellora {

class DataControl;
class UserSession;
struct FieldBinding;

// The record view: one draft at a time in fields bound to the data control's current row. What the
// operator types goes into the row at once (and to the database when the row is saved or left); the
// leave-field checks warn and send the focus back, but never undo an entry.
class RecordEditor final : public QWidget {
    Q_OBJECT
public:
    explicit RecordEditor(DataControl* data, QWidget* parent = nullptr);
    ~RecordEditor() override;

    // FormReady: false until the window has loaded; SetDraftFormat does nothing before.
    bool formReady() const { return m_formReady; }
    void setFormReady(bool ready) { m_formReady = ready; }
    // Busy: the record counter (or a print job) is walking the record set.
    bool busy() const { return m_busy; }
    void setBusy(bool busy) { m_busy = busy; }
    // The editor field that last got the focus (a user field gives its caption).
    const QString& currentField() const { return m_currentField; }

    // Shows the current row (no row: empty fields). Showing is not editing: it stamps nothing.
    void showRecord();
    // Sets the option of a Format value (1 custom, 2 credit card, anything else standard).
    void selectFormat(const QVariant& format);
    // Greys the transaction fields the chosen format does not use and writes the format into the row.
    void setDraftFormat(bool byOperator = false);
    // The stamp of an operator's change: who and when, and a "MODIFY" log entry.
    void markModified();

    // Enables each field by the right named in its table entry; fields without a right stay enabled.
    void applyUserRights(const UserSession& session);
    // The user fields' captions: a blank one greys and disables the field.
    void applyUserFieldCaptions(const QString& caption1, bool enabled1, const QString& caption2, bool enabled2);
    // The labels the search by field compares CurrentField with.
    void setUserLabels(const QString& label1, const QString& label2);

    // The field bound to a column, if any (the F3 search reads it).
    QString boundColumn(const QWidget* field) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Binding {
        QWidget* widget = nullptr;
        const FieldBinding* entry = nullptr;
        QVariant shownValue; // what showRecord() put in the field, and as which text
        QString shownText;
    };

    void bind(QWidget* widget, const FieldBinding& entry);
    QString widgetText(const QWidget* widget) const;
    void setWidgetText(QWidget* widget, const QString& text);
    void writeToRow(const Binding& b);
    void onEdited(QWidget* widget);
    void onFocusIn(QWidget* widget);
    void onFocusOut(QWidget* widget);
    bool leaveCheck(QWidget* widget);
    void setGrey(QWidget* field, bool grey);
    // Whether and when the current draft was printed and deposited.
    void showStatus(bool hasRow);

    std::unique_ptr<Ui::RecordEditor> m_ui;
    DataControl* m_data;
    QLabel* m_status = nullptr;
    QList<Binding> m_bindings;
    QHash<const QWidget*, int> m_bindingOf;
    bool m_formReady = false;
    bool m_busy = false;
    bool m_filling = false;
    bool m_checking = false;
    QString m_currentField;
    QString m_user1Label;
    QString m_user2Label;
};

} // namespace vellora
