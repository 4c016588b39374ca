/*
 * Shows one draft in the form's widgets and writes each operator edit straight into the data
 * control's current row. The constructor binds every widget listed in editorBindings() that the
 * form actually has. Each binding remembers the value and text that showRecord() last put in its
 * widget. m_filling marks text set by the program so that it is not taken for an operator edit.
 * Focus events reach eventFilter(). When the focus leaves a field, the column's leave check runs
 * and may send the focus back. The format radio buttons grey out the fields the chosen format does
 * not use and write Format into the row. Edits to stamping columns add the modified-by stamp.
 */
#include "register/ui/recordeditor.h"

#include "common/displayformat.h"
#include "common/ui/focusreturn.h"
#include "data/dberror.h"
#include "data/schema.h"
#include "register/datacontrol.h"
#include "register/draftformat.h"
#include "register/draftstamp.h"
#include "register/draftstatus.h"
#include "register/editorbindings.h"
#include "register/fieldchecks.h"
#include "register/routingnumber.h"
#include "security/usersession.h"
#include "ui_recordeditor.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTimer>

namespace vellora {

namespace {

// QLineEdit's own "no limit".
constexpr int kUnlimitedLength = 32767;

// Background and text share the same grey, so a field the format does not use hides its text as
// well as its box.
const QString kGrey = QStringLiteral("background-color: rgb(192, 192, 192); color: rgb(192, 192, 192);");

} // namespace

RecordEditor::RecordEditor(DataControl* data, QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::RecordEditor>()), m_data(data)
{
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("RecordEditor"));

    for (const FieldBinding& entry : editorBindings()) {
        auto* widget = findChild<QWidget*>(QString::fromLatin1(entry.control));
        // A binding whose widget is not on the form is skipped; qobject_cast of a null pointer
        // also gives null, so the length step is skipped too.
        if (widget != nullptr)
            bind(widget, entry);
        // Typing stops at the column's length, so nothing is cut without a word; a field of a number or a
        // date takes what is typed and its leave check judges it, and shows whatever is stored whole.
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            const int length = Schema::checksTextLength(QString::fromLatin1(entry.column));
            edit->setMaxLength(length > 0 ? length : kUnlimitedLength);
        }
    }

    // The custom MICR line and its legend show the symbol letters as MICR symbols.
    QFont micr(QStringLiteral("MICR E13B"));
    micr.setPointSize(12);
    m_ui->txtCustom->setFont(micr);
    for (QLabel* l : {m_ui->lblMicrA, m_ui->lblMicrB, m_ui->lblMicrC, m_ui->lblMicrD})
        l->setFont(micr);

    for (QRadioButton* option : {m_ui->optStandard, m_ui->optCustom, m_ui->optCrediCard}) {
        option->setAutoExclusive(true);
        // clicked fires only on an operator's click, not on setChecked(), so only a real choice is
        // stamped as a change.
        connect(option, &QRadioButton::clicked, this, [this] { setDraftFormat(true); });
    }
    // setChecked does not emit clicked, so this default writes nothing into a row.
    m_ui->optStandard->setChecked(true);

    m_status = new QLabel(m_ui->fraDraft);
    m_status->setObjectName(QStringLiteral("lblDraftStatus"));
    m_status->setWordWrap(true);
    // The status label takes a new row below the draft frame's existing widgets and spans all of
    // its columns.
    m_ui->draftLayout->addWidget(m_status, m_ui->draftLayout->rowCount(), 0, 1, m_ui->draftLayout->columnCount());
}

RecordEditor::~RecordEditor() = default;

void RecordEditor::bind(QWidget* widget, const FieldBinding& entry)
{
    // The hash stores the binding's index in m_bindings, so a widget leads straight to its
    // Binding.
    m_bindingOf.insert(widget, static_cast<int>(m_bindings.size()));
    m_bindings.append({widget, &entry, {}, {}});
    widget->installEventFilter(this);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        connect(edit, &QLineEdit::textEdited, this, [this, widget] { onEdited(widget); });
    } else if (auto* notes = qobject_cast<QPlainTextEdit*>(widget)) {
        // textChanged also fires when showRecord() fills the notes, so fills are filtered out
        // here; the line edit's textEdited and the combo's activated fire only on operator input.
        connect(notes, &QPlainTextEdit::textChanged, this, [this, widget] {
            if (!m_filling)
                onEdited(widget);
        });
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        connect(combo, &QComboBox::activated, this, [this, widget] { onEdited(widget); });
    }
}

QString RecordEditor::boundColumn(const QWidget* field) const
{
    const auto it = m_bindingOf.constFind(field);
    return it == m_bindingOf.constEnd() ? QString() : QString::fromLatin1(m_bindings[*it].entry->column);
}

QString RecordEditor::widgetText(const QWidget* widget) const
{
    if (const auto* edit = qobject_cast<const QLineEdit*>(widget))
        return edit->text();
    if (const auto* notes = qobject_cast<const QPlainTextEdit*>(widget))
        return notes->toPlainText();
    if (const auto* combo = qobject_cast<const QComboBox*>(widget))
        return combo->currentText();
    return {};
}

void RecordEditor::setWidgetText(QWidget* widget, const QString& text)
{
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        edit->setText(text);
        // Moves the cursor to the start so a long value shows its beginning.
        edit->setCursorPosition(0);
    } else if (auto* notes = qobject_cast<QPlainTextEdit*>(widget)) {
        notes->setPlainText(text);
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        // Text not in the list makes findText return -1, and setCurrentIndex(-1) leaves the combo
        // with nothing selected.
        combo->setCurrentIndex(combo->findText(text));
    }
}

void RecordEditor::showRecord()
{
    // Filling is guarded so that widget signals raised by setWidgetText do not write back into the
    // row or stamp it.
    m_filling = true;
    RecordSet* rs = m_data->recordset();
    const bool hasRow = rs != nullptr && !rs->bof() && !rs->eof();
    for (Binding& b : m_bindings) {
        QVariant value;
        if (hasRow) {
            try {
                // A column the row cannot give shows as an empty field instead of stopping the
                // whole display.
                value = rs->value(QString::fromLatin1(b.entry->column));
            } catch (const DbError&) {
                value = QVariant();
            }
        }
        // These are kept so writeToRow() can write back the exact stored value when the operator
        // leaves the text as shown.
        b.shownValue = value;
        b.shownText = displayText(value, b.entry->format);
        setWidgetText(b.widget, b.shownText);
    }
    m_filling = false;
    showStatus(hasRow);
}

void RecordEditor::showStatus(bool hasRow)
{
    QString text;
    if (hasRow) {
        try {
            RecordSet* rs = m_data->recordset();
            const qint64 id = rs->value(QStringLiteral("CheckID")).toLongLong();
            // Status looks up the draft by its CheckID and passes whether the row is marked
            // printed.
            text =
                DraftStatus::read(m_data->connection(), id, rs->value(QStringLiteral("Printed")).toInt() != 0).text();
        } catch (const std::exception&) {
            // The status is a courtesy: a file that cannot tell leaves it blank, the draft shows all the same.
        }
    }
    m_status->setText(text);
}

void RecordEditor::writeToRow(const Binding& b)
{
    RecordSet* rs = m_data->recordset();
    if (rs == nullptr)
        return;
    // Text that reads as what was shown gives back the stored value itself: a 2031 date shown as
    // "1/15/31" or an amount with four decimals shown with two must not change by being read back.
    const QString text = widgetText(b.widget);
    // Unchanged text writes back the original value, for example a 2031 date shown as "1/15/31";
    // changed text is stored as the raw string and converted by the row.
    rs->setValue(QString::fromLatin1(b.entry->column), text == b.shownText ? b.shownValue : QVariant(text));
}

void RecordEditor::onEdited(QWidget* widget)
{
    if (m_filling)
        return;
    const auto it = m_bindingOf.constFind(widget);
    if (it == m_bindingOf.constEnd())
        return;
    const Binding& b = m_bindings[*it];
    try {
        writeToRow(b);
        // The print-on-check text is mirrored into txtPOC as the operator types, so both fields
        // show the same text.
        if (qstrcmp(b.entry->column, "PrintOnCheck") == 0)
            setWidgetText(m_ui->txtPOC, widgetText(widget));
        // Only bindings flagged to stamp mark the draft as modified.
        if (b.entry->stamps)
            markModified();
    } catch (const DbError& e) {
        m_data->reportError(e.number(), e.description());
    }
}

void RecordEditor::markModified()
{
    RecordSet* rs = m_data->recordset();
    // Nothing is stamped when there is no current row, for example in an empty record set.
    if (rs == nullptr || rs->bof() || rs->eof())
        return;
    DraftStamp::apply(*rs, m_data->context());
    // The stamp fields are refreshed under m_filling so that showing them is not taken for an
    // edit.
    m_filling = true;
    m_ui->txtModifiedBy->setText(displayText(rs->value(QStringLiteral("ModifiedBy")), DisplayFormat::General));
    m_ui->txtDateModified->setText(displayText(rs->value(QStringLiteral("DateModified")), DisplayFormat::General));
    m_filling = false;
}

void RecordEditor::selectFormat(const QVariant& format)
{
    const DraftFormat f = draftFormatOf(format);
    QRadioButton* option = f == DraftFormat::CustomMicr   ? m_ui->optCustom
                           : f == DraftFormat::CreditCard ? m_ui->optCrediCard
                                                          : m_ui->optStandard;
    option->setChecked(true);
}

void RecordEditor::setGrey(QWidget* field, bool grey)
{
    field->setStyleSheet(grey ? kGrey : QString());
    field->setFocusPolicy(grey ? Qt::ClickFocus : Qt::StrongFocus);
}

void RecordEditor::setDraftFormat(bool byOperator)
{
    RecordSet* rs = m_data->recordset();
    if (!m_formReady || rs == nullptr || rs->isEmpty())
        return;
    DraftFormat chosen = DraftFormat::Standard;
    if (m_ui->optCustom->isChecked())
        chosen = DraftFormat::CustomMicr;
    else if (m_ui->optCrediCard->isChecked())
        chosen = DraftFormat::CreditCard;
    // Only fields used by one of Standard and CustomMicr but not the other are greyed or ungreyed;
    // fields both use keep their look.
    for (const Binding& b : m_bindings)
        if (!formatUsesColumn(DraftFormat::Standard, QString::fromLatin1(b.entry->column)) ||
            !formatUsesColumn(DraftFormat::CustomMicr, QString::fromLatin1(b.entry->column)))
            setGrey(b.widget, !formatUsesColumn(chosen, QString::fromLatin1(b.entry->column)));

    const int format = static_cast<int>(chosen);
    const QString text = QString::number(format);
    // The fields are greyed again on every call, but the row is written only when the format
    // number changes, so redisplaying a record with the same format neither writes nor stamps.
    if (m_ui->txtFormat->text() == text)
        return;
    m_filling = true;
    m_ui->txtFormat->setText(text);
    m_filling = false;
    try {
        // Format is written only when there is a current row, while txtFormat is updated either
        // way.
        if (!rs->bof() && !rs->eof())
            rs->setValue(QStringLiteral("Format"), format);
        // Only the operator's choice is a change of the draft; showing a record writes the same number back.
        if (byOperator)
            markModified();
    } catch (const DbError& e) {
        m_data->reportError(e.number(), e.description());
    }
}

void RecordEditor::applyUserRights(const UserSession& session)
{
    for (const Binding& b : m_bindings)
        if (b.entry->right)
            b.widget->setEnabled(session.has(*b.entry->right));
}

void RecordEditor::applyUserFieldCaptions(const QString& caption1, bool enabled1, const QString& caption2,
                                          bool enabled2)
{
    m_ui->lblU1->setText(caption1);
    m_ui->lblU2->setText(caption2);
    // A disabled user field gets a grey background but keeps its text visible, unlike the format
    // greying.
    for (const auto& [edit, enabled] : {std::pair{m_ui->txtU1, enabled1}, std::pair{m_ui->txtU2, enabled2}}) {
        edit->setEnabled(enabled);
        edit->setStyleSheet(enabled ? QString() : QStringLiteral("background-color: rgb(192, 192, 192);"));
    }
}

void RecordEditor::setUserLabels(const QString& label1, const QString& label2)
{
    m_user1Label = label1;
    m_user2Label = label2;
}

bool RecordEditor::eventFilter(QObject* watched, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget != nullptr && m_bindingOf.contains(widget)) {
        if (event->type() == QEvent::FocusIn)
            onFocusIn(widget);
        else if (event->type() == QEvent::FocusOut) {
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            // Opening a menu or switching to another window is not leaving the field.
            // Nor is the focus passing through on its way back to a field that failed its check.
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason && !FocusReturn::inProgress())
                onFocusOut(widget);
        }
    }
    // Events are only watched, never consumed, so each field still handles its own focus and keys.
    return QWidget::eventFilter(watched, event);
}

void RecordEditor::onFocusIn(QWidget* widget)
{
    const QString name = widget->objectName();
    if (widget == m_ui->txtU1)
        m_currentField = m_user1Label;
    else if (widget == m_ui->txtU2)
        m_currentField = m_user2Label;
    else if (m_bindings[m_bindingOf.value(widget)].entry->namesFocus)
        m_currentField = name;
    // The symbol legend appears while the custom MICR line has focus; its leave check hides it
    // again.
    if (widget == m_ui->txtCustom)
        m_ui->frmSymbols->show();
    if (widget == m_ui->txtReIssueDay && !FieldChecks::reissueDayAllowed(m_ui->txtReIssue->text())) {
        // A day only means something once the draft is to be re-issued at least once.
        if (!m_ui->txtReIssueDay->text().isEmpty()) {
            m_ui->txtReIssueDay->clear();
            onEdited(m_ui->txtReIssueDay);
        }
        // The jump to the date is deferred to the event loop so the focus change now in progress
        // can finish first.
        QTimer::singleShot(0, m_ui->txtDate, [this] { m_ui->txtDate->setFocus(Qt::TabFocusReason); });
    }
}

void RecordEditor::onFocusOut(QWidget* widget)
{
    // A leave check that shows a message moves the focus; the guard keeps that move from starting
    // a second check while the first is still running.
    if (m_checking)
        return;
    m_checking = true;
    const bool back = leaveCheck(widget);
    m_checking = false;
    // A true result means the check failed and the focus returns to this field.
    if (back)
        FocusReturn::sendBack(widget);
}

bool RecordEditor::leaveCheck(QWidget* widget)
{
    const QString text = widgetText(widget);
    // Each case returns true to send the focus back; the value already written to the row stays as
    // typed.
    switch (m_bindings[m_bindingOf.value(widget)].entry->leave) {
    case LeaveCheck::None:
        return false;
    case LeaveCheck::Amount:
        return FieldChecks::amount(m_data->asker(), text);
    case LeaveCheck::CheckNumber:
        return FieldChecks::checkNumber(m_data->asker(), text);
    case LeaveCheck::Date:
        return FieldChecks::date(m_data->asker(), text);
    case LeaveCheck::DeliveryDate:
        return FieldChecks::deliveryDate(m_data->asker(), text);
    case LeaveCheck::Routing:
        return checkRoutingFieldOnLeave(m_data->asker(), text);
    case LeaveCheck::ReissueCount:
        return FieldChecks::reissueCount(m_data->asker(), text);
    case LeaveCheck::ReissueDay:
        // A reissue-day check that throws lets the focus go on instead of trapping it.
        try {
            return FieldChecks::reissueDay(m_data->asker(), text);
        } catch (const std::exception&) {
            return false;
        }
    case LeaveCheck::State: {
        const QString upper = FieldChecks::state(text);
        // The state is uppercased in place and written through onEdited, so the row gets the
        // corrected text, and the focus is never sent back.
        if (upper != text) {
            m_ui->txtST->setText(upper);
            onEdited(m_ui->txtST);
        }
        return false;
    }
    case LeaveCheck::Company:
        try {
            RecordSet* rs = m_data->recordset();
            if (rs != nullptr && !rs->bof() && !rs->eof()) {
                // When the company field is left, the format option is set from the row's own
                // Format and applied without a stamp, because byOperator defaults to false.
                selectFormat(rs->value(QStringLiteral("Format")));
                setDraftFormat();
            }
        } catch (const std::exception&) {
        }
        return false;
    case LeaveCheck::CustomLine:
        // The legend shown when the field gained focus is hidden before the characters are judged.
        m_ui->frmSymbols->hide();
        return FieldChecks::micrCharacters(m_data->asker(), text, m_ui->txtCompany->text());
    case LeaveCheck::MicrText:
        return FieldChecks::micrCharacters(m_data->asker(), text, m_ui->txtCompany->text());
    }
    return false;
}

} // namespace vellora
