/*
 * Checks an image cash letter file record by record as it streams in. readIcl and readIclFile wrap
 * the bytes or the file in a device and give it to a Reader, whose run splits off each
 * length-prefixed record and passes it to record. record checks the type against the previous one
 * and the length against the type's layout. It then updates running counts kept at three levels,
 * bundle, cash letter and file, which each control record is compared with. Faults gather in the
 * summary under the record they belong to, and reading goes on past most of them, so one pass
 * reports all it can; iclSummaryText turns the result into lines of text.
 */
#include "deposit/iclreader.h"

#include "common/controlchars.h"
#include "common/money.h"
#include "common/usformat.h"
#include "deposit/tiffimage.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QSet>

namespace vellora {

namespace {

// Records of a fixed 80 bytes that a forward presentment file may hold besides those the program writes.
const QSet<int> kFixedTypes = {1, 10, 20, 25, 26, 27, 28, 50, 54, 61, 62, 70, 85, 90, 99};
// The addendum types: any other record after a check detail settles that item's addendum count.
const QSet<int> kAddenda = {26, 27, 28};

// What may follow each record type.
const QHash<int, QSet<int>>& successors()
{
    // Keyed by the previous record's type, with 0 standing for the start of the file. A type
    // absent from the table, such as the -1 left by an unknown record, yields an empty set, so
    // whatever follows it is reported as out of order. An image view detail (50) must be followed
    // by its data (52), and only a file control (99) may end the file.
    static const QHash<int, QSet<int>> next = {
        {0, {1}},
        {1, {10}},
        {10, {20, 90}},
        {20, {25, 61, 62, 70}},
        {25, {25, 26, 27, 28, 50, 61, 62, 70}},
        {26, {25, 26, 27, 28, 50, 61, 62, 70}},
        {27, {25, 26, 27, 28, 50, 61, 62, 70}},
        {28, {25, 26, 27, 28, 50, 61, 62, 70}},
        {61, {25, 50, 61, 62, 70}},
        {62, {25, 50, 61, 62, 70}},
        {50, {52}},
        {52, {25, 50, 54, 61, 62, 70}},
        {54, {25, 50, 61, 62, 70}},
        {70, {20, 85, 90}},
        {85, {85, 90}},
        {90, {10, 99}},
        {99, {}},
    };
    return next;
}

// Running totals: the reader keeps one for the current bundle, one for the current cash letter and
// one for the whole file, and the control records are compared with them.
struct Counts {
    int items = 0;
    qint64 cents = 0;
    int images = 0;
    int bundles = 0;
};

// One Reader serves one pass: its members carry state from record to record and nothing resets
// them, so run is called once per Reader.
class Reader {
public:
    explicit Reader(QIODevice& in) : m_in(in) {}
    IclSummary run();

private:
    // The fault is put under the record being read, m_number.
    void fault(const QString& text) { m_summary.faults.append({m_number, text}); }
    QString field(const char* name) const;
    qint64 number(const char* name, bool* ok = nullptr) const;
    void record(int type, const QByteArray& body);
    void checkCount(const char* name, qint64 expected, const QString& what);
    void closeItem();
    // A fault of the item the record belongs to, which it names.
    void itemFault(const QString& text)
    {
        // Before the first check detail there is no item to name, so the fault stays plain.
        if (m_item == 0)
            fault(text);
        else
            fault(QStringLiteral("item %1 (sequence %2): %3").arg(m_item).arg(m_sequence, text));
    }

    QIODevice& m_in;
    IclSummary m_summary;
    // The number of the record being read, from 1; at the file control it equals the file's record
    // count, the control included.
    int m_number = 0;
    // The type of the last record taken: 0 before the first, -1 after an unknown one.
    int m_previous = 0;
    const IclLayout* m_layout = nullptr;
    QByteArray m_text;
    Counts m_bundle;
    Counts m_cashLetter;
    Counts m_file;
    // The check detail's record number, the addendum count it announced (-1 while no item is open)
    // and the addenda counted since.
    int m_itemRecord = 0;
    int m_addendaExpected = -1;
    int m_addendaSeen = 0;
    qint64 m_viewSize = -1; // the data size the last image view detail announced
    // What each image must agree with: its bundle's ECE institution and business date, and the check
    // detail it follows (the item's place in the file, from 1, and its sequence number).
    QString m_eceRouting;
    QString m_bundleDate;
    int m_item = 0;
    QString m_sequence;
};

// The routing number's ninth digit against the first eight (weights 3, 7, 1).
bool routingCheckDigitHolds(const QString& routing)
{
    if (routing.size() != 9)
        return false;
    static const int weights[] = {3, 7, 1, 3, 7, 1, 3, 7, 1};
    int sum = 0;
    for (int i = 0; i < 9; ++i) {
        // Only ASCII digits are taken: other Unicode digits pass isDigit but fail the second test.
        if (!routing.at(i).isDigit() || routing.at(i).unicode() > u'9')
            return false;
        sum += weights[i] * (routing.at(i).unicode() - u'0');
    }
    // For 123456780: 1·3+2·7+3·1+4·3+5·7+6·1+7·3+8·7+0·1 = 150, a multiple of 10, so the digit
    // holds.
    return sum % 10 == 0;
}

QString Reader::field(const char* name) const
{
    // Slices the named field out of m_text, the current record's converted fixed part, by the
    // layout's offset and width.
    const int at = m_layout->offsetOf(name);
    return QString::fromLatin1(m_text.mid(at, m_layout->widthOf(name)));
}

qint64 Reader::number(const char* name, bool* ok) const
{
    bool good = false;
    const QString text = field(name);
    // An unreadable field reads as 0.
    const qint64 n = text.trimmed().toLongLong(&good);
    if (ok != nullptr)
        *ok = good && text.trimmed().size() == text.size();
    return good ? n : 0;
}

void Reader::checkCount(const char* name, qint64 expected, const QString& what)
{
    bool ok = false;
    const qint64 stated = number(name, &ok);
    // A control field that is not pure digits is reported as such and not compared.
    if (!ok)
        fault(QStringLiteral("%1 is not a number: \"%2\"").arg(what, field(name)));
    else if (stated != expected)
        fault(QStringLiteral("%1 says %2, the records before it make %3").arg(what).arg(stated).arg(expected));
}

void Reader::closeItem()
{
    // The fault goes under the check detail's record, not the current one, since the count is
    // judged only when the next non-addendum record arrives.
    if (m_addendaExpected >= 0 && m_addendaSeen != m_addendaExpected)
        m_summary.faults.append({m_itemRecord, QStringLiteral("the check detail announces %1 addenda, %2 follow")
                                                   .arg(m_addendaExpected)
                                                   .arg(m_addendaSeen)});
    m_addendaExpected = -1;
    m_addendaSeen = 0;
}

void Reader::record(int type, const QByteArray& body)
{
    // An out-of-order record is reported but still checked and counted as far as its length
    // allows.
    const QSet<int> allowed = successors().value(m_previous);
    if (!allowed.contains(type))
        fault(m_previous == 0
                  ? QStringLiteral("the file starts with record type %1, not a file header").arg(type)
                  : QStringLiteral("record type %1 cannot follow record type %2").arg(type).arg(m_previous));
    // Any record but an addendum ends the open item, so its addendum count is settled before this
    // record is handled.
    if (!kAddenda.contains(type) && m_addendaExpected >= 0)
        closeItem();
    m_layout = iclLayout(type);
    // A type without a layout is held to 80 bytes and, once its length passes, read no further.
    const int fixed = m_layout != nullptr ? m_layout->length() : 80;
    // The image data record alone has a variable length: its fixed part is a minimum, and the rest
    // is checked below.
    if (type != 52 && body.size() != fixed) {
        fault(QStringLiteral("record type %1 is %2 bytes long, not %3").arg(type).arg(body.size()).arg(fixed));
        m_previous = type;
        return;
    }
    if (type == 52 && body.size() < fixed) {
        fault(QStringLiteral("the image view data record is %1 bytes long, shorter than its fixed part")
                  .arg(body.size()));
        m_previous = type;
        return;
    }
    // Set even on faults, so the order is checked on from this record.
    m_previous = type;
    if (m_layout == nullptr)
        return;
    // The fixed part is text; an image's bytes are not.
    try {
        // Only the fixed part is converted; an image data record's bytes after it stay raw in
        // body.
        m_text = fromIclText(body.left(fixed), m_summary.encoding);
    } catch (const IclError& e) {
        fault(QString::fromStdString(e.what()));
        return;
    }
    switch (type) {
    case 10:
        ++m_summary.cashLetters;
        // A new cash letter starts its totals afresh; the file's totals are never reset.
        m_cashLetter = {};
        break;
    case 20:
        ++m_summary.bundles;
        ++m_cashLetter.bundles;
        m_bundle = {};
        // Kept so that each image of the bundle can be compared with them.
        m_bundleDate = field("BundleBusinessDate");
        m_eceRouting = field("EceInstitutionRoutingNumber");
        break;
    case 25: {
        bool ok = false;
        // A non-numeric amount is reported and counted as 0, so the totals go on.
        const qint64 cents = number("ItemAmount", &ok);
        if (!ok)
            fault(QStringLiteral("the item amount is not a number: \"%1\"").arg(field("ItemAmount")));
        for (Counts* c : {&m_bundle, &m_cashLetter, &m_file}) {
            ++c->items;
            c->cents += cents;
        }
        ++m_summary.items;
        m_summary.cents += cents;
        m_itemRecord = m_number;
        // A non-numeric count reads as 0, so any addendum after it draws the count fault.
        m_addendaExpected = static_cast<int>(number("CheckDetailRecordAddendumCount"));
        m_addendaSeen = 0;
        ++m_item;
        m_sequence = field("EceInstitutionItemSequenceNumber");
        // The eight-digit routing field and its separate check digit are joined into the nine
        // digits the check takes.
        if (const QString routing = field("PayorBankRoutingNumber") + field("PayorBankRoutingNumberCheckDigit");
            !routingCheckDigitHolds(routing))
            itemFault(QStringLiteral("the payor bank's routing number \"%1\" fails its check digit").arg(routing));
        break;
    }
    case 26:
    case 27:
    case 28:
        ++m_addendaSeen;
        break;
    case 50: {
        bool ok = false;
        const qint64 size = number("ImageViewDataSize", &ok);
        // -1 when the size is unreadable, which turns off the size comparison at the data record.
        m_viewSize = ok ? size : -1;
        break;
    }
    case 52: {
        // The variable fields: the image reference key, the digital signature, the image data, each after
        // its length.
        const int keyAt = m_layout->offsetOf("LengthOfImageReferenceKey");
        qsizetype at = keyAt;
        // Reads a length of `width` characters at `at` and moves `at` past it; an unreadable or
        // negative length is -1, after which the later lengths are not read.
        const auto lengthAt = [&](int width) -> qint64 {
            bool ok = false;
            const QByteArray text = fromIclText(body.mid(at, width), m_summary.encoding);
            const qint64 n = text.trimmed().toLongLong(&ok);
            at += width;
            return ok && n >= 0 ? n : -1;
        };
        qint64 image = -1;
        // fromIclText throws for bytes the code page lacks; the catch leaves image at -1, which
        // the sum check below reports.
        try {
            const qint64 key = lengthAt(4);
            at += std::max<qint64>(key, 0);
            const qint64 signature = key < 0 ? -1 : lengthAt(5);
            at += std::max<qint64>(signature, 0);
            image = signature < 0 ? -1 : lengthAt(7);
        } catch (const IclError&) {
        }
        // The three lengths must account for every byte, so a record with extra or missing data is
        // neither compared nor decoded.
        if (image < 0 || at + image != body.size()) {
            fault(
                QStringLiteral("the image view data record's lengths do not add up to its %1 bytes").arg(body.size()));
            break;
        }
        if (m_viewSize >= 0 && m_viewSize != image)
            fault(QStringLiteral("the image view detail announces %1 bytes of image, the record holds %2")
                      .arg(m_viewSize)
                      .arg(image));
        for (Counts* c : {&m_bundle, &m_cashLetter, &m_file})
            ++c->images;
        ++m_summary.images;
        // An image belongs to the check detail before it: a record out of its place puts it under another
        // item.
        if (m_item > 0) {
            if (const QString sequence = field("EceInstitutionItemSequenceNumber"); sequence != m_sequence)
                itemFault(QStringLiteral("the image names the item sequence %1, so it is under the wrong item")
                              .arg(sequence));
            if (const QString routing = field("EceInstitutionRoutingNumber"); routing != m_eceRouting)
                itemFault(
                    QStringLiteral("the image names the ECE institution %1, its bundle %2").arg(routing, m_eceRouting));
            if (const QString date = field("BundleBusinessDate"); date != m_bundleDate)
                itemFault(
                    QStringLiteral("the image names the business date %1, its bundle %2").arg(date, m_bundleDate));
        }
        // An image of zero length counts as an image but is not decoded.
        if (image > 0) {
            // Decoded to its last line: a damaged strip shows only on the way.
            const DecodedTiff decoded = decodeTiff(body.mid(at, image));
            if (!decoded.ok())
                itemFault(QStringLiteral("the image does not decode: ") + decoded.error);
        }
        break;
    }
    case 70:
        // Each bundle control is held to the items, cents and images counted since its bundle
        // header.
        checkCount("ItemsWithinBundleCount", m_bundle.items, QStringLiteral("the bundle's item count"));
        checkCount("BundleTotalAmount", m_bundle.cents, QStringLiteral("the bundle's total amount"));
        checkCount("ImagesWithinBundleCount", m_bundle.images, QStringLiteral("the bundle's image count"));
        break;
    case 90:
        checkCount("BundleCount", m_cashLetter.bundles, QStringLiteral("the cash letter's bundle count"));
        checkCount("ItemsWithinCashLetterCount", m_cashLetter.items, QStringLiteral("the cash letter's item count"));
        checkCount("CashLetterTotalAmount", m_cashLetter.cents, QStringLiteral("the cash letter's total amount"));
        checkCount("ImagesWithinCashLetterCount", m_cashLetter.images, QStringLiteral("the cash letter's image count"));
        break;
    case 99:
        checkCount("CashLetterCount", m_summary.cashLetters, QStringLiteral("the file's cash letter count"));
        // m_number counts every record up to and including this control: a file header, cash
        // letter header, bundle header, one check detail, bundle control, cash letter control and
        // file control make 7.
        checkCount("TotalRecordCount", m_number, QStringLiteral("the file's record count"));
        checkCount("TotalItemCount", m_file.items, QStringLiteral("the file's item count"));
        checkCount("FileTotalAmount", m_file.cents, QStringLiteral("the file's total amount"));
        break;
    default:
        break;
    }
}

IclSummary Reader::run()
{
    // The fifth byte is the first after the length prefix, the first digit of the file header's
    // type 01, whose byte tells the code page.
    QByteArray first = m_in.peek(5);
    if (first.size() < 5) {
        m_summary.faults.append({0, QStringLiteral("the file is empty or too short to hold a record")});
        return m_summary;
    }
    const auto lead = static_cast<unsigned char>(first.at(4));
    if (lead == 0xF0)
        m_summary.encoding = IclEncoding::Ebcdic;
    else if (lead == '0')
        m_summary.encoding = IclEncoding::Ascii;
    else {
        m_summary.faults.append({1, QStringLiteral("the first record is neither EBCDIC nor ASCII text")});
        return m_summary;
    }
    // Records are read one at a time, so a file of any size is checked in little memory.
    while (!m_in.atEnd()) {
        ++m_number;
        const QByteArray prefix = m_in.read(4);
        // A framing fault ends the reading, since the next record's start can no longer be found.
        if (prefix.size() < 4) {
            fault(QStringLiteral("the file ends inside a record's length"));
            break;
        }
        const auto* p = reinterpret_cast<const unsigned char*>(prefix.constData());
        // The prefix is a big-endian count of the bytes that follow it: 00 00 00 50 announces an
        // 80-byte record.
        const qint64 length = (qint64(p[0]) << 24) | (qint64(p[1]) << 16) | (qint64(p[2]) << 8) | p[3];
        // Two bytes are the least that holds a record type.
        if (length < 2) {
            fault(QStringLiteral("a record of %1 bytes").arg(length));
            break;
        }
        if (m_in.size() - m_in.pos() < length) {
            fault(QStringLiteral("the record's length, %1 bytes, runs past the end of the file").arg(length));
            break;
        }
        const QByteArray body = m_in.read(length);
        int type = -1;
        try {
            bool ok = false;
            type = fromIclText(body.left(2), m_summary.encoding).toInt(&ok);
            if (!ok)
                type = -1;
        } catch (const IclError&) {
        }
        if (type != 52 && type != 68 && !kFixedTypes.contains(type)) {
            fault(QStringLiteral("an unknown record type"));
            // The record is skipped, and -1 makes the next record be reported as unable to follow
            // it.
            m_previous = -1;
            continue;
        }
        record(type, body);
    }
    // A reading that stopped early also draws this fault, at the last record reached.
    if (m_previous != 99 && m_number > 0)
        m_summary.faults.append({m_number, QStringLiteral("the file does not end with a file control")});
    m_summary.records = m_number;
    return m_summary;
}

} // namespace

IclSummary readIcl(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // A QBuffer lets bytes held in memory take the same streaming path as a file.
    return Reader(buffer).run();
}

IclSummary readIclFile(const QString& path)
{
    QFile file(path);
    // A file that will not open is a single fault of record 0 with the system's reason, every
    // count left at 0.
    if (!file.open(QIODevice::ReadOnly)) {
        IclSummary summary;
        summary.faults.append({0, QStringLiteral("cannot read %1: %2").arg(path, file.errorString())});
        return summary;
    }
    return Reader(file).run();
}

QString iclSummaryText(const IclSummary& s)
{
    // Money counts ten-thousandths, so cents are scaled by 100: 12345 cents, 123.45 dollars,
    // become 1234500.
    QString text = QStringLiteral("%1, total %2, in %3 (%4 images, %5 records, %6)\n")
                       .arg(us::counted(s.items, "item", "items"))
                       .arg(Money::fromTenThousandths(s.cents * 100).currency())
                       .arg(us::counted(s.bundles, "bundle", "bundles"))
                       .arg(s.images)
                       .arg(s.records)
                       .arg(s.encoding == IclEncoding::Ebcdic ? QStringLiteral("EBCDIC") : QStringLiteral("ASCII"));
    for (const IclFault& f : s.faults)
        // A fault may quote the file's own bytes: shown, never acted on by the terminal.
        text += f.record == 0 ? QStringLiteral("fault: %1\n").arg(visibleControls(f.text))
                              : QStringLiteral("fault at record %1: %2\n").arg(f.record).arg(visibleControls(f.text));
    // The last line says whether any fault was found and, if so, how many.
    text += s.ok() ? QStringLiteral("no faults\n") : us::counted(s.faults.size(), "fault", "faults") + u'\n';
    return text;
}

} // namespace vellora
