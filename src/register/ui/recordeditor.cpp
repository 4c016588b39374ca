#include "register/ui/recordeditor.h"

#include "common/clock.h"
#include "common/usformat.h"
#include "data/dberror.h"
#include "register/datacontrol.h"
#include "register/fieldchecks.h"
#include "register/routingnumber.h"
#include "security/userlog.h"
#include "security/usersession.h"
#include "ui_recordeditor.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTimer>

namespace vellora {

namespace {

// The right that enables each field.
const std::pair<const char*, const char*> kFieldRights[] = {
    {"txtCompany", "CustCompany"},
    {"txtContact", "CustContact"},
    {"txtAddr1", "CustAdd"},
    {"txtAddr2", "CustAdd2"},
    {"txtCity", "CustCity"},
    {"txtST", "CustState"},
    {"txtZip", "CustZip"},
    {"txtPhone", "CustPhone"},
    {"txtEmail", "CustEmail"},
    {"txtDate", "DraftDate"},
    {"txtChkNo", "DraftCheckNum"},
    {"txtAmount", "DraftAmt"},
    {"txtPayee", "DraftPayee"},
    {"txtMemo", "DraftMemo"},
    {"cmbPrintOnCheck", "DraftPrintOnCheck"},
    {"txtDelStat", "DraftDeliveryStatus"},
    {"txtDeliveryDate", "DraftDeliveryDate"},
    {"txtRTN", "TransactRouting"},
    {"txtAct", "TransactAcctNum"},
    {"txtCustom", "TransactCustomCheck"},
    {"txtCCNum", "TransactCCNum"},
    {"txtExpDate", "TransactCCExpDate"},
    {"Combo1", "TransactSignature"},
    {"txtBankName", "BankName"},
    {"txtBankCity", "BankCity"},
    {"txtBankState", "BankState"},
    {"txtBankCode", "BankFraction"},
};

// Fields whose getting the focus names them as CurrentField (the user fields give their captions).
const char* const kNamedOnFocus[] = {"txtCompany", "txtContact",  "txtAddr1",    "txtAddr2",    "txtCity",  "txtST",
                                     "txtZip",     "txtPhone",    "txtEmail",    "txtDate",     "txtChkNo", "txtAmount",
                                     "txtPayee",   "txtMemo",     "txtNotes",    "txtRTN",      "txtAct",   "txtCCNum",
                                     "txtCustom",  "txtBankName", "txtBankCity", "txtBankState"};

const QString kGrey = QStringLiteral("background-color: rgb(192, 192, 192); color: rgb(192, 192, 192);");

} // namespace

RecordEditor::RecordEditor(DataControl* data, QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::RecordEditor>()), m_data(data)
{
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("RecordEditor"));

    // Field, column, display format, and whether the operator's change stamps the draft. The account
    // number stamps it too: a changed account is the first thing an audit asks about.
    bind(m_ui->txtCompany, "CompanyName", "", true);
    bind(m_ui->txtContact, "ContactName", "", true);
    bind(m_ui->txtAddr1, "Address", "", true);
    bind(m_ui->txtAddr2, "Address2", "", true);
    bind(m_ui->txtCity, "City", "", true);
    bind(m_ui->txtST, "State", "", true);
    bind(m_ui->txtZip, "PostalCode", "", true);
    bind(m_ui->txtPhone, "Phone", "", true);
    bind(m_ui->txtEmail, "EMail", "", true);
    bind(m_ui->txtDate, "Date", "M/dd/yy", true);
    bind(m_ui->txtChkNo, "CheckNumber", "", true);
    bind(m_ui->txtAmount, "Amount", "money", true);
    bind(m_ui->txtPayee, "Payee", "", true);
    bind(m_ui->txtMemo, "Memo", "", true);
    bind(m_ui->cmbPrintOnCheck, "PrintOnCheck", "", false);
    bind(m_ui->txtDelStat, "DeliveryStatus", "", false);
    bind(m_ui->txtDeliveryDate, "DeliveryDate", "M/d/yy", true);
    bind(m_ui->txtRTN, "RoutingNumber", "", true);
    bind(m_ui->txtAct, "AccountNumber", "", true);
    bind(m_ui->txtCustom, "CustomRouting", "", true);
    bind(m_ui->txtCCNum, "CreditCardNumber", "", true);
    bind(m_ui->txtExpDate, "ExpirationDate", "M/d/yy", true);
    bind(m_ui->Combo1, "SigReq", "", false);
    bind(m_ui->txtBankName, "BankName", "", true);
    bind(m_ui->txtBankCity, "BankCity", "", true);
    bind(m_ui->txtBankState, "BankState", "", true);
    bind(m_ui->txtBankCode, "FractionCode", "", true);
    bind(m_ui->txtU1, "User1", "", true);
    bind(m_ui->txtU2, "User2", "", true);
    bind(m_ui->txtNotes, "Notes", "", true);
    bind(m_ui->txtReIssue, "ReIssue", "", false);
    bind(m_ui->txtReIssueDay, "ReIssueDay", "", true);
    bind(m_ui->txtCheckID, "CheckID", "", false);
    bind(m_ui->txtFormat, "Format", "", false);
    bind(m_ui->txtPOC, "PrintOnCheck", "", false);
    bind(m_ui->txtModifiedBy, "ModifiedBy", "", false);
    bind(m_ui->txtDateModified, "DateModified", "", false);

    // The custom MICR line and its legend show the symbol letters as MICR symbols.
    QFont micr(QStringLiteral("MICR E13B"));
    micr.setPointSize(12);
    m_ui->txtCustom->setFont(micr);
    for (QLabel* l : {m_ui->lblMicrA, m_ui->lblMicrB, m_ui->lblMicrC, m_ui->lblMicrD})
        l->setFont(micr);

    for (QRadioButton* option : {m_ui->optStandard, m_ui->optCustom, m_ui->optCrediCard}) {
        option->setAutoExclusive(true);
        connect(option, &QRadioButton::clicked, this, [this] { setDraftFormat(true); });
    }
    m_ui->optStandard->setChecked(true);
}

RecordEditor::~RecordEditor() = default;

void RecordEditor::bind(QWidget* widget, const char* column, const char* format, bool marksModified)
{
    m_bindingOf.insert(widget, static_cast<int>(m_bindings.size()));
    m_bindings.append({widget, QString::fromLatin1(column), QString::fromLatin1(format), marksModified});
    widget->installEventFilter(this);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        connect(edit, &QLineEdit::textEdited, this, [this, widget] { onEdited(widget); });
    } else if (auto* notes = qobject_cast<QPlainTextEdit*>(widget)) {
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
    return it == m_bindingOf.constEnd() ? QString() : m_bindings[*it].column;
}

QString RecordEditor::displayText(const Binding& b, const QVariant& value) const
{
    if (value.isNull() || !value.isValid())
        return {};
    if (b.format == QLatin1String("money")) {
        bool ok = false;
        const double v = value.toDouble(&ok);
        return ok ? us::money(v) : value.toString();
    }
    if (value.typeId() == QMetaType::QDateTime) {
        if (b.format.isEmpty())
            return us::generalDate(value.toDateTime());
        return us::formatDate(value.toDateTime(), b.format);
    }
    if (!b.format.isEmpty() && value.typeId() == QMetaType::QString) {
        // A date kept as text (the card's expiry) shows in the field's format when it reads as one.
        if (const auto d = us::parseDateTime(value.toString()))
            return us::formatDate(*d, b.format);
    }
    return value.toString();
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
        edit->setCursorPosition(0);
    } else if (auto* notes = qobject_cast<QPlainTextEdit*>(widget)) {
        notes->setPlainText(text);
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        combo->setCurrentIndex(combo->findText(text));
    }
}

void RecordEditor::showRecord()
{
    m_filling = true;
    RecordSet* rs = m_data->recordset();
    const bool hasRow = rs != nullptr && !rs->bof() && !rs->eof();
    for (const Binding& b : m_bindings) {
        QVariant value;
        if (hasRow) {
            try {
                value = rs->value(b.column);
            } catch (const DbError&) {
                value = QVariant();
            }
        }
        setWidgetText(b.widget, displayText(b, value));
    }
    m_filling = false;
}

void RecordEditor::writeToRow(const Binding& b)
{
    RecordSet* rs = m_data->recordset();
    if (rs == nullptr)
        return;
    rs->setValue(b.column, widgetText(b.widget));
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
        if (b.column == QLatin1String("PrintOnCheck"))
            setWidgetText(m_ui->txtPOC, widgetText(widget));
        if (b.marksModified)
            markModified();
    } catch (const DbError& e) {
        m_data->reportError(e.number(), e.description());
    }
}

void RecordEditor::markModified()
{
    RecordSet* rs = m_data->recordset();
    const QString userId = userSession().userId();
    const QDateTime now = nowToSecond();
    if (rs != nullptr) {
        rs->setValue(QStringLiteral("ModifiedBy"), userId);
        rs->setValue(QStringLiteral("DateModified"), now);
    }
    m_filling = true;
    m_ui->txtModifiedBy->setText(userId);
    m_ui->txtDateModified->setText(us::generalDate(now));
    m_filling = false;
    WriteUserLog(userId, QStringLiteral("MODIFY"), m_ui->txtCheckID->text());
}

void RecordEditor::selectFormat(const QVariant& format)
{
    const int f = format.isNull() ? 0 : format.toInt();
    QRadioButton* option = f == 1 ? m_ui->optCustom : f == 2 ? m_ui->optCrediCard : m_ui->optStandard;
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
    int format = 0;
    if (m_ui->optCustom->isChecked())
        format = 1;
    else if (m_ui->optCrediCard->isChecked())
        format = 2;
    const bool standard = format == 0;
    const bool custom = format == 1;
    const bool card = format == 2;
    setGrey(m_ui->txtRTN, !standard);
    setGrey(m_ui->txtAct, !standard);
    setGrey(m_ui->txtCustom, !custom);
    setGrey(m_ui->txtCCNum, !card);
    setGrey(m_ui->txtExpDate, !card);

    const QString text = QString::number(format);
    if (m_ui->txtFormat->text() == text)
        return;
    m_filling = true;
    m_ui->txtFormat->setText(text);
    m_filling = false;
    try {
        if (!rs->bof() && !rs->eof())
            rs->setValue(QStringLiteral("Format"), format);
        // Only the operator's choice is a change of the draft; showing a record writes the same number back.
        if (byOperator)
            markModified();
    } catch (const DbError& e) {
        m_data->reportError(e.number(), e.description());
    }
}

void RecordEditor::applyUserRights(const std::function<bool(const QString&)>& granted)
{
    for (const auto& [control, right] : kFieldRights) {
        if (auto* w = findChild<QWidget*>(QString::fromLatin1(control)))
            w->setEnabled(granted(QString::fromLatin1(right)));
    }
}

void RecordEditor::applyUserFieldCaptions(const QString& caption1, bool enabled1, const QString& caption2,
                                          bool enabled2)
{
    m_ui->lblU1->setText(caption1);
    m_ui->lblU2->setText(caption2);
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

void RecordEditor::focusBack(QWidget* widget)
{
    QTimer::singleShot(0, widget, [widget] { widget->setFocus(Qt::OtherFocusReason); });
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
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
                onFocusOut(widget);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void RecordEditor::onFocusIn(QWidget* widget)
{
    const QString name = widget->objectName();
    if (widget == m_ui->txtU1)
        m_currentField = m_user1Label;
    else if (widget == m_ui->txtU2)
        m_currentField = m_user2Label;
    else
        for (const char* n : kNamedOnFocus)
            if (name == QLatin1String(n))
                m_currentField = name;
    if (widget == m_ui->txtCustom)
        m_ui->frmSymbols->show();
    if (widget == m_ui->txtReIssueDay && !FieldChecks::reissueDayAllowed(m_ui->txtReIssue->text())) {
        // A day only means something once the draft is to be re-issued at least once.
        if (!m_ui->txtReIssueDay->text().isEmpty()) {
            m_ui->txtReIssueDay->clear();
            onEdited(m_ui->txtReIssueDay);
        }
        QTimer::singleShot(0, m_ui->txtDate, [this] { m_ui->txtDate->setFocus(Qt::TabFocusReason); });
    }
}

void RecordEditor::onFocusOut(QWidget* widget)
{
    if (m_checking)
        return;
    m_checking = true;
    const bool back = leaveCheck(widget);
    m_checking = false;
    if (back)
        focusBack(widget);
}

bool RecordEditor::leaveCheck(QWidget* widget)
{
    const QString text = widgetText(widget);
    if (widget == m_ui->txtAmount)
        return FieldChecks::amount(text);
    if (widget == m_ui->txtChkNo)
        return FieldChecks::checkNumber(text);
    if (widget == m_ui->txtDate)
        return FieldChecks::date(text);
    if (widget == m_ui->txtDeliveryDate)
        return FieldChecks::deliveryDate(text);
    if (widget == m_ui->txtRTN)
        return checkRoutingFieldOnLeave(text);
    if (widget == m_ui->txtReIssue)
        return FieldChecks::reissueCount(text);
    if (widget == m_ui->txtReIssueDay) {
        try {
            return FieldChecks::reissueDay(text);
        } catch (const std::exception&) {
            return false;
        }
    }
    if (widget == m_ui->txtST) {
        const QString upper = FieldChecks::state(text);
        if (upper != text) {
            m_ui->txtST->setText(upper);
            onEdited(m_ui->txtST);
        }
        return false;
    }
    if (widget == m_ui->txtCompany) {
        try {
            RecordSet* rs = m_data->recordset();
            if (rs != nullptr && !rs->bof() && !rs->eof()) {
                selectFormat(rs->value(QStringLiteral("Format")));
                setDraftFormat();
            }
        } catch (const std::exception&) {
        }
        return false;
    }
    if (widget == m_ui->txtCustom)
        m_ui->frmSymbols->hide();
    return false;
}

} // namespace vellora
