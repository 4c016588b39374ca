#include "printing/draftface.h"

#include "common/money.h"
#include "common/padleft.h"
#include "data/connection.h"
#include "data/dberror.h"
#include "data/statement.h"
#include "printing/amountwords.h"
#include "printing/micrline.h"
#include "printing/processingcode.h"
#include "register/draftformat.h"
#include "register/routingnumber.h"

#include <QHash>
#include <QSet>

namespace vellora {

namespace {

constexpr int kAmountLineWidth = 80;
// Shorter than this, a MICR line cannot hold a routing number with its symbols.
constexpr int kShortestMicr = 10;
// One trillion dollars: no draft face shows an amount this large whole.
const Money kLargestDraft = *Money::parse(QStringLiteral("1000000000000"));

// The composed columns, in the order the insert binds them after the check number and Address2.
const char* const kComposedColumns[] = {"numamnt", "CheckName", "MICR",     "SigLine",
                                        "BankCS",  "SigColor",  "ChkColor", "DataSect"};

QString quoted(const QString& name)
{
    return QLatin1Char('[') + name + QLatin1Char(']');
}

bool isEmptyText(const QVariant& v)
{
    return v.isNull() || v.toString().isEmpty();
}

} // namespace

FaceKind faceKindOf(const QString& kindText)
{
    if (kindText.compare(QLatin1String("Blank"), Qt::CaseInsensitive) == 0)
        return FaceKind::Blank;
    if (kindText.compare(QLatin1String("Invoice"), Qt::CaseInsensitive) == 0)
        return FaceKind::Invoice;
    if (kindText.compare(QLatin1String("register"), Qt::CaseInsensitive) == 0)
        return FaceKind::Register;
    return FaceKind::Draft;
}

QString fillAmountLine(const QString& words)
{
    if (words.size() >= kAmountLineWidth)
        return words;
    return words + QLatin1Char(' ') + QString(kAmountLineWidth - 1 - words.size(), QLatin1Char('*'));
}

DraftFaceComposer::DraftFaceComposer(Connection& connection, Prompter& prompter, FaceJobOptions options)
    : m_db(connection), m_prompter(prompter), m_options(options)
{
}

DraftFaceComposer::~DraftFaceComposer() = default;

void DraftFaceComposer::mark(const QString& marker)
{
    m_marker = marker;
    if (m_stepListener)
        m_stepListener(m_marker);
}

void DraftFaceComposer::prepare()
{
    if (m_read)
        return;
    m_read = m_db.prepare(QStringLiteral("SELECT * FROM [Checks] WHERE [CheckID] = ?"));
    m_columns.clear();
    for (int i = 0; i < m_read->columnCount(); ++i)
        m_columns << m_read->columnName(i);

    QSet<QString> target;
    for (const ColumnInfo& c : m_db.tableColumns(QStringLiteral("TChecks")))
        target.insert(c.name.toLower());
    m_missingColumn.clear();
    for (const QString& c : m_columns) {
        if (!target.contains(c.toLower())) {
            m_missingColumn = c; // the copy fails when it reaches this column
            return;
        }
    }

    // The copied columns come straight from the stored row, so no value is converted on the way; only
    // the check number and Address2 are replaced, like the composed columns, by bound values.
    QStringList into, from;
    for (const QString& c : m_columns) {
        into << quoted(c);
        const bool replaced = c.compare(QLatin1String("CheckNumber"), Qt::CaseInsensitive) == 0 ||
                              c.compare(QLatin1String("Address2"), Qt::CaseInsensitive) == 0;
        from << (replaced ? QStringLiteral("?") : quoted(c));
    }
    for (const char* c : kComposedColumns) {
        into << quoted(QLatin1String(c));
        from << QStringLiteral("?");
    }
    into << QStringLiteral("[JobID]");
    from << QStringLiteral("?");
    m_insert = m_db.prepare(QStringLiteral("INSERT INTO [TChecks] (%1) SELECT %2 FROM [Checks] WHERE [CheckID] = ?")
                                .arg(into.join(QLatin1Char(',')), from.join(QLatin1Char(','))));
}

FaceResult DraftFaceComposer::compose(qint64 checkId, const QString& number)
{
    prepare();
    const QString cc = QStringLiteral("(CC") + number;
    const bool invoice = m_options.kind == FaceKind::Invoice;

    m_read->reset();
    m_read->bindAll({checkId});
    if (!m_read->step())
        throw DbError(dberr::NoCurrentRecord, QStringLiteral("No current record."));
    QHash<QString, QVariant> row;
    for (int i = 0; i < m_columns.size(); ++i)
        row.insert(m_columns[i].toLower(), m_read->value(i));
    m_read->reset();
    const auto field = [&row](const char* name) { return row.value(QString::fromLatin1(name).toLower()); };

    FaceResult result;

    // The bank line.
    QVariant micr;
    switch (draftFormatOf(field("Format"))) {
    case DraftFormat::Standard:
        mark(cc + QStringLiteral(") ") + field("CompanyName").toString() + QStringLiteral(" Standard MICR"));
        micr =
            normalizedMicrLine(QLatin1Char('A') + field("RoutingNumber").toString().trimmed() + QStringLiteral("A ") +
                               field("AccountNumber").toString().trimmed() + QLatin1Char('C'));
        break;
    case DraftFormat::CustomMicr:
        mark(cc + QStringLiteral(") ") + field("CompanyName").toString() + QStringLiteral(" Custom MICR"));
        micr = normalizedMicrLine(field("CustomRouting").toString().trimmed());
        break;
    case DraftFormat::CreditCard:
        if (!invoice) {
            result.outcome = FaceOutcome::CreditCard;
            return result;
        }
        break;
    }

    // The payee.
    mark(cc + QStringLiteral(") CheckData"));
    const QVariant company = field("CompanyName");
    const QVariant contact = field("ContactName");
    const bool contactFirst =
        field("PrintOnCheck").toString().compare(QLatin1String("Contact"), Qt::CaseInsensitive) == 0;
    const QVariant& first = contactFirst ? contact : company;
    const QVariant& second = contactFirst ? company : contact;
    result.payee = isEmptyText(first) ? second.toString() : first.toString();
    if (result.payee.isEmpty()) {
        m_prompter.inform(QStringLiteral("Record ") + number +
                          QStringLiteral(": No company or contact name to print.  Skiping this check."));
        result.outcome = FaceOutcome::NoName;
        return result;
    }

    // A Null amount is nothing to pay; one beyond the range of money throws at the step that reads it.
    const auto amount = [&field] { return Money::fromVariant(field("Amount")).value_or(Money()); };
    const QString who = number.isEmpty()
                            ? result.payee
                            : QStringLiteral("Record ") + number + QStringLiteral(" (") + result.payee + u')';
    const auto skip = [&](FaceOutcome outcome, const QString& reason) {
        m_prompter.inform(who + QStringLiteral(": ") + reason + QStringLiteral(".  No check printed."));
        result.outcome = outcome;
        result.reason = reason;
        return result;
    };
    if (m_options.kind == FaceKind::Draft) {
        for (int i = 0; i <= 4; ++i) {
            mark(cc + QStringLiteral(") ReportData %1:").arg(i));
            if (m_reportSettings)
                m_reportSettings(i);
        }
        mark(cc + QStringLiteral(") ReportData 5:"));
        if (micr.toString().size() < kShortestMicr) {
            m_prompter.inform(result.payee + QStringLiteral(": Invalid MICR.  No check printed."));
            result.outcome = FaceOutcome::InvalidMicr;
            return result;
        }
    }
    // What goes into the clear band must be read by the bank's machines as it was meant, on a blank
    // check as on a draft.
    if (m_options.kind == FaceKind::Draft || m_options.kind == FaceKind::Blank) {
        const QString line = micr.toString();
        if (const QString fault = micrLineFault(line); !fault.isEmpty())
            return skip(FaceOutcome::MicrRule, fault);
        const QString routing = micrRoutingNumber(line);
        if (!ValidateRTN(routing)) {
            const QString reason = QStringLiteral("The routing number %1 fails its check digit").arg(routing);
            bool go = m_options.badRouting == BadRouting::Allow;
            if (m_options.badRouting == BadRouting::Ask)
                go = m_prompter.askRisky(who + QStringLiteral(": ") + reason + QStringLiteral(".  Print it anyway?"),
                                         QStringLiteral("Routing Number"));
            if (!go)
                return skip(FaceOutcome::BadRouting, reason);
        }
    }
    if (m_options.kind == FaceKind::Draft) {
        // A credit is no payment: the words of a negative amount would read as one.
        if (amount() < Money())
            return skip(FaceOutcome::NegativeAmount, QStringLiteral("Negative amount"));
        // The face has room for the figures and the words of amounts below a trillion, which is far
        // beyond any draft; a larger one is a keying error.
        if (amount() >= kLargestDraft)
            return skip(FaceOutcome::AmountTooLarge, QStringLiteral("Amount of a trillion or more"));
    }

    // The copy: every column of Checks must have its namesake in TChecks.
    mark(cc + QStringLiteral(") AddRec 1:"));
    for (const QString& c : m_columns) {
        mark(cc + QLatin1Char('/') + c + QStringLiteral(") AddRec 2:"));
        if (c == m_missingColumn)
            throw DbError(dberr::ItemNotFound, QStringLiteral("Item not found in this collection."));
    }

    // Short numbers get leading zeros so the face always shows four digits; long ones keep the last
    // eight, all the number box holds.
    QVariant checkNumber = field("CheckNumber");
    if (!checkNumber.isNull()) {
        const QString text = checkNumber.toString();
        checkNumber = text.size() < 4 ? PadLeft(text, 4, QStringLiteral("0")) : text.right(8);
    }

    mark(cc + QStringLiteral(") NW1:"));
    const QString words = udf_strNum2Words(m_prompter, amount(), QStringLiteral("Dollars "), QStringLiteral("Cents"));
    mark(cc + QStringLiteral(") NW4:"));
    QVariant address2 = field("Address2");
    if (address2.isNull() || address2.toString().trimmed().size() < 2)
        address2 = QStringLiteral("SKIP");
    mark(cc + QStringLiteral(") NW5:"));
    const QVariant numamnt = invoice ? QVariant() : QVariant(fillAmountLine(words));
    mark(cc + QStringLiteral(") NW5A:"));
    const QVariant checkName = result.payee;
    mark(cc + QStringLiteral(") NW5B:"));
    QVariant micrColumn = invoice ? QVariant() : micr;
    if (m_options.externalProcessingCode && !micrColumn.isNull())
        micrColumn = withExternalProcessingCode(micrColumn.toString());
    mark(cc + QStringLiteral(") NW6:"));
    QVariant sigLine;
    if (!invoice && field("SigReq").toString().compare(QLatin1String("Facsimile"), Qt::CaseInsensitive) == 0)
        sigLine = contact;
    mark(cc + QStringLiteral(") NW7:"));
    const QVariant bankCs = field("BankCity").toString() + QStringLiteral(", ") + field("BankState").toString();
    mark(cc + QStringLiteral(") NW8:"));
    const QVariant sigColor = invoice ? QVariant() : QVariant(m_options.sigColor);
    mark(cc + QStringLiteral(") NW9:"));
    const QVariant checkColor = invoice ? QVariant() : QVariant(m_options.checkColor);
    mark(cc + QStringLiteral(") NW10:"));
    const QVariant dataSect = m_options.kind == FaceKind::Draft && m_options.detailSection;

    mark(cc + QStringLiteral(") NW11:"));
    QVariantList values;
    for (const QString& c : m_columns) {
        if (c.compare(QLatin1String("CheckNumber"), Qt::CaseInsensitive) == 0)
            values << checkNumber;
        else if (c.compare(QLatin1String("Address2"), Qt::CaseInsensitive) == 0)
            values << address2;
    }
    values << numamnt << checkName << micrColumn << sigLine << bankCs << sigColor << checkColor << dataSect
           << (m_options.jobId.isEmpty() ? QVariant() : QVariant(m_options.jobId)) << checkId;
    m_insert->reset();
    m_insert->run(values);
    return result;
}

} // namespace vellora
