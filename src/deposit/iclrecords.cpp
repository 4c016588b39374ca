/*
 * Describes the fixed-width record layouts of an image cash letter file and turns text to and from
 * the file's code page. Each layout is a list of named fields whose widths add up to the record's
 * fixed length; iclLayout finds a type's layout, and the offset and width lookups walk its fields
 * in order. IclRecord starts as blanks of a layout's length, and set writes each field by kind,
 * passing text through plainText so that only printable ASCII goes in. framedRecord converts a
 * record's text through iconv, appends any binary tail unconverted and prefixes the body's length,
 * the framing the reader splits records by.
 */
#include "deposit/iclrecords.h"

#include <cerrno>
#include <iconv.h>
#include <memory>

namespace vellora {

namespace {

using K = IclFieldKind;

// The layouts, field by field as the standard numbers them.
const IclLayout kLayouts[] = {
    {1,
     {{"RecordType", 2, K::Numeric},
      {"StandardLevel", 2, K::Numeric},
      {"TestFileIndicator", 1, K::Alpha},
      {"ImmediateDestinationRoutingNumber", 9, K::Numeric},
      {"ImmediateOriginRoutingNumber", 9, K::Numeric},
      {"FileCreationDate", 8, K::Numeric},
      {"FileCreationTime", 4, K::Numeric},
      {"ResendIndicator", 1, K::Alpha},
      {"ImmediateDestinationName", 18, K::Alpha},
      {"ImmediateOriginName", 18, K::Alpha},
      {"FileIdModifier", 1, K::Alpha},
      {"CountryCode", 2, K::Alpha},
      {"UserField", 4, K::Alpha},
      {"CompanionDocumentIndicator", 1, K::Alpha}}},
    {10,
     {{"RecordType", 2, K::Numeric},
      {"CollectionTypeIndicator", 2, K::Numeric},
      {"DestinationRoutingNumber", 9, K::Numeric},
      {"EceInstitutionRoutingNumber", 9, K::Numeric},
      {"CashLetterBusinessDate", 8, K::Numeric},
      {"CashLetterCreationDate", 8, K::Numeric},
      {"CashLetterCreationTime", 4, K::Numeric},
      {"CashLetterRecordTypeIndicator", 1, K::Alpha},
      {"CashLetterDocumentationTypeIndicator", 1, K::Alpha},
      {"CashLetterId", 8, K::Alpha},
      {"OriginatorContactName", 14, K::Alpha},
      {"OriginatorContactPhoneNumber", 10, K::Alpha},
      {"FedWorkType", 1, K::Alpha},
      {"ReturnsIndicator", 1, K::Alpha},
      {"UserField", 1, K::Alpha},
      {"Reserved", 1, K::Alpha}}},
    {20,
     {{"RecordType", 2, K::Numeric},
      {"CollectionTypeIndicator", 2, K::Numeric},
      {"DestinationRoutingNumber", 9, K::Numeric},
      {"EceInstitutionRoutingNumber", 9, K::Numeric},
      {"BundleBusinessDate", 8, K::Numeric},
      {"BundleCreationDate", 8, K::Numeric},
      {"BundleId", 10, K::Alpha},
      {"BundleSequenceNumber", 4, K::Alpha},
      {"CycleNumber", 2, K::Alpha},
      {"Reserved1", 9, K::Alpha},
      {"UserField", 5, K::Alpha},
      {"Reserved2", 12, K::Alpha}}},
    {25,
     {{"RecordType", 2, K::Numeric},
      {"AuxiliaryOnUs", 15, K::MicrRight},
      {"ExternalProcessingCode", 1, K::Alpha},
      {"PayorBankRoutingNumber", 8, K::Numeric},
      {"PayorBankRoutingNumberCheckDigit", 1, K::Numeric},
      {"OnUs", 20, K::MicrRight},
      {"ItemAmount", 10, K::Numeric},
      {"EceInstitutionItemSequenceNumber", 15, K::Numeric},
      {"DocumentationTypeIndicator", 1, K::Alpha},
      {"ReturnAcceptanceIndicator", 1, K::Alpha},
      {"MicrValidIndicator", 1, K::Numeric},
      {"BofdIndicator", 1, K::Alpha},
      {"CheckDetailRecordAddendumCount", 2, K::Numeric},
      {"CorrectionIndicator", 1, K::Numeric},
      {"ArchiveTypeIndicator", 1, K::Alpha}}},
    {26,
     {{"RecordType", 2, K::Numeric},
      {"AddendumARecordNumber", 1, K::Numeric},
      {"BofdRoutingNumber", 9, K::Numeric},
      {"BofdBusinessDate", 8, K::Numeric},
      {"BofdItemSequenceNumber", 15, K::Numeric},
      {"DepositAccountNumberAtBofd", 18, K::Alpha},
      {"BofdDepositBranch", 5, K::Alpha},
      {"PayeeName", 15, K::Alpha},
      {"TruncationIndicator", 1, K::Alpha},
      {"BofdConversionIndicator", 1, K::Alpha},
      {"BofdCorrectionIndicator", 1, K::Numeric},
      {"UserField", 1, K::Alpha},
      {"Reserved", 3, K::Alpha}}},
    {50,
     {{"RecordType", 2, K::Numeric},
      {"ImageIndicator", 1, K::Numeric},
      {"ImageCreatorRoutingNumber", 9, K::Numeric},
      {"ImageCreatorDate", 8, K::Numeric},
      {"ImageViewFormatIndicator", 2, K::Numeric},
      {"ImageViewCompressionAlgorithmIdentifier", 2, K::Numeric},
      {"ImageViewDataSize", 7, K::Numeric},
      {"ViewSideIndicator", 1, K::Numeric},
      {"ViewDescriptor", 2, K::Numeric},
      {"DigitalSignatureIndicator", 1, K::Numeric},
      {"DigitalSignatureMethod", 2, K::Alpha},
      {"SecurityKeySize", 5, K::Alpha},
      {"StartOfProtectedData", 7, K::Alpha},
      {"LengthOfProtectedData", 7, K::Alpha},
      {"ImageRecreateIndicator", 1, K::Numeric},
      {"UserField", 8, K::Alpha},
      {"Reserved1", 1, K::Alpha},
      {"OverrideIndicator", 1, K::Alpha},
      {"Reserved2", 13, K::Alpha}}},
    // The fixed part; the image reference key and the digital signature follow their lengths (both
    // written as none), and the image data follows its length.
    {52,
     {{"RecordType", 2, K::Numeric},
      {"EceInstitutionRoutingNumber", 9, K::Numeric},
      {"BundleBusinessDate", 8, K::Numeric},
      {"CycleNumber", 2, K::Alpha},
      {"EceInstitutionItemSequenceNumber", 15, K::Numeric},
      {"SecurityOriginatorName", 16, K::Alpha},
      {"SecurityAuthenticatorName", 16, K::Alpha},
      {"SecurityKeyName", 16, K::Alpha},
      {"ClippingOrigin", 1, K::Numeric},
      {"ClippingCoordinateH1", 4, K::Alpha},
      {"ClippingCoordinateH2", 4, K::Alpha},
      {"ClippingCoordinateV1", 4, K::Alpha},
      {"ClippingCoordinateV2", 4, K::Alpha},
      {"LengthOfImageReferenceKey", 4, K::Numeric},
      {"LengthOfDigitalSignature", 5, K::Numeric},
      {"LengthOfImageData", 7, K::Numeric}}},
    {70,
     {{"RecordType", 2, K::Numeric},
      {"ItemsWithinBundleCount", 4, K::Numeric},
      {"BundleTotalAmount", 12, K::Numeric},
      {"MicrValidTotalAmount", 12, K::Numeric},
      {"ImagesWithinBundleCount", 5, K::Numeric},
      {"UserField", 20, K::Alpha},
      {"CreditTotalIndicator", 1, K::Numeric},
      {"Reserved", 24, K::Alpha}}},
    {90,
     {{"RecordType", 2, K::Numeric},
      {"BundleCount", 6, K::Numeric},
      {"ItemsWithinCashLetterCount", 8, K::Numeric},
      {"CashLetterTotalAmount", 14, K::Numeric},
      {"ImagesWithinCashLetterCount", 9, K::Numeric},
      {"EceInstitutionName", 18, K::Alpha},
      {"SettlementDate", 8, K::Alpha},
      {"CreditTotalIndicator", 1, K::Numeric},
      {"Reserved", 14, K::Alpha}}},
    {99,
     {{"RecordType", 2, K::Numeric},
      {"CashLetterCount", 6, K::Numeric},
      {"TotalRecordCount", 8, K::Numeric},
      {"TotalItemCount", 8, K::Numeric},
      {"FileTotalAmount", 16, K::Numeric},
      {"ImmediateOriginContactName", 14, K::Alpha},
      {"ImmediateOriginContactPhoneNumber", 10, K::Alpha},
      {"CreditTotalIndicator", 1, K::Numeric},
      {"Reserved", 15, K::Alpha}}},
};

// Lets unique_ptr close the iconv descriptor on every way out of convert, thrown errors included.
struct IconvCloser {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};

QByteArray convert(const QByteArray& in, const char* to, const char* from)
{
    // Empty input returns at once, without opening a converter.
    if (in.isEmpty())
        return {};
    const iconv_t opened = iconv_open(to, from);
    // iconv_open reports failure as (iconv_t)-1, not as a null pointer.
    if (opened == reinterpret_cast<iconv_t>(-1))
        throw IclError(
            QStringLiteral("The system cannot convert between %1 and %2.").arg(QLatin1String(from), QLatin1String(to)));
    const std::unique_ptr<void, IconvCloser> cd(opened);
    // Both code pages take one byte per character.
    QByteArray out(in.size(), '\0');
    // iconv takes a non-const input pointer but only advances it over the bytes.
    char* src = const_cast<char*>(in.constData());
    size_t srcLeft = static_cast<size_t>(in.size());
    char* dst = out.data();
    size_t dstLeft = static_cast<size_t>(out.size());
    // On failure src has stopped at the first byte not converted, so its distance from the start
    // locates it, reported from 1.
    if (iconv(static_cast<iconv_t>(cd.get()), &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1)) {
        const auto at = static_cast<qsizetype>(src - in.constData());
        throw IclError(QStringLiteral("The byte %1 at %2 has no counterpart in %3.")
                           .arg(static_cast<unsigned char>(in.at(at)), 2, 16, QLatin1Char('0'))
                           .arg(at + 1)
                           .arg(QLatin1String(to)));
    }
    // Drops any room iconv left unfilled.
    out.truncate(out.size() - static_cast<qsizetype>(dstLeft));
    return out;
}

// Letters that no decomposition takes apart, and the punctuation keyboards put in names.
const QHash<char16_t, const char*>& spelledOut()
{
    static const QHash<char16_t, const char*> table{
        {u'ß', "ss"}, {u'ẞ', "SS"}, {u'Æ', "AE"}, {u'æ', "ae"},  {u'Œ', "OE"}, {u'œ', "oe"}, {u'Ø', "O"},  {u'ø', "o"},
        {u'Ł', "L"},  {u'ł', "l"},  {u'Đ', "D"},  {u'đ', "d"},   {u'Ð', "D"},  {u'ð', "d"},  {u'Þ', "TH"}, {u'þ', "th"},
        {u'Ħ', "H"},  {u'ħ', "h"},  {u'ı', "i"},  {u'Ŋ', "N"},   {u'ŋ', "n"},  {u'ĸ', "k"},  {u'Ŧ', "T"},  {u'ŧ', "t"},
        {u'‐', "-"},  {u'‑', "-"},  {u'‒', "-"},  {u'–', "-"},   {u'—', "-"},  {u'‘', "'"},  {u'’', "'"},  {u'‚', "'"},
        {u'“', "\""}, {u'”', "\""}, {u'„', "\""}, {u'…', "..."}, {u'×', "x"},
    };
    return table;
}

const char* const kEbcdic = "IBM037";
// The Ascii encoding still goes through iconv, so a byte that code page lacks fails the same way.
const char* const kAscii = "ASCII";

} // namespace

QString plainText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    // Only the 95 characters from blank to tilde pass through unchanged.
    const auto printable = [](char16_t c) { return c >= 0x20 && c < 0x7F; };
    for (const QChar c : text) {
        if (printable(c.unicode())) {
            out += c;
            continue;
        }
        // A character beyond the first plane (an emoji) is one blank, not one per half.
        if (c.isLowSurrogate())
            continue;
        if (const auto it = spelledOut().constFind(c.unicode()); it != spelledOut().constEnd()) {
            out += QLatin1String(it.value());
            continue;
        }
        // The letter and its marks apart; the marks go. A character of several letters (the ligature
        // fi) keeps them all; one with nothing printable left becomes a blank.
        QString kept;
        bool whole = true;
        // Compatibility decomposition splits é into e and a combining accent, and the ligature ﬁ
        // into f and i; a control character or a lone surrogate half stays itself and, not being
        // printable, turns the result into a blank.
        for (const QChar part : QString(c).normalized(QString::NormalizationForm_KD)) {
            const QChar::Category category = part.category();
            if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
                category == QChar::Mark_Enclosing)
                continue;
            if (printable(part.unicode()))
                kept += part;
            else if (const auto spelled = spelledOut().constFind(part.unicode()); spelled != spelledOut().constEnd())
                kept += QLatin1String(spelled.value());
            else
                whole = false;
        }
        // One part that is neither printable nor spelled out voids the whole character, so a
        // half-kept letter never appears.
        out += whole && !kept.isEmpty() ? kept : QStringLiteral(" ");
    }
    return out;
}

int IclLayout::length() const
{
    // The fixed length is the sum of the widths: 80 for most types, 117 for 52.
    int n = 0;
    for (const IclField& f : fields)
        n += f.width;
    return n;
}

int IclLayout::offsetOf(const char* name) const
{
    // Offsets count from 0 at the record type; an unknown name gives -1 here, while widthOf gives
    // 0 for it.
    int offset = 0;
    for (const IclField& f : fields) {
        if (qstrcmp(f.name, name) == 0)
            return offset;
        offset += f.width;
    }
    return -1;
}

int IclLayout::widthOf(const char* name) const
{
    for (const IclField& f : fields) {
        if (qstrcmp(f.name, name) == 0)
            return f.width;
    }
    return 0;
}

// Returns a pointer into the static table, good for the program's life; null for a type with no
// layout, such as 27 or 61.
const IclLayout* iclLayout(int type)
{
    for (const IclLayout& layout : kLayouts) {
        if (layout.type == type)
            return &layout;
    }
    return nullptr;
}

QByteArray toIclText(const QByteArray& ascii, IclEncoding encoding)
{
    // The program's side is always ASCII; this and fromIclText change it to or from the file's
    // code page, throwing IclError for a byte the other side lacks.
    return encoding == IclEncoding::Ascii ? convert(ascii, kAscii, kAscii) : convert(ascii, kEbcdic, kAscii);
}

QByteArray fromIclText(const QByteArray& bytes, IclEncoding encoding)
{
    return encoding == IclEncoding::Ascii ? convert(bytes, kAscii, kAscii) : convert(bytes, kAscii, kEbcdic);
}

// Throws for a type with no layout, so no record exists without one.
IclRecord::IclRecord(int type) : m_layout(iclLayout(type))
{
    if (m_layout == nullptr)
        throw IclError(QStringLiteral("There is no record type %1.").arg(type));
    // Every field starts blank; a numeric field left unset stays blank, not zeros.
    m_text = QByteArray(m_layout->length(), ' ');
    set("RecordType", type);
}

IclRecord& IclRecord::set(const char* name, const QString& value)
{
    const int offset = m_layout->offsetOf(name);
    if (offset < 0)
        throw IclError(QStringLiteral("Record type %1 has no field %2.").arg(m_layout->type).arg(QLatin1String(name)));
    const int width = m_layout->widthOf(name);
    // The offset check above has proved the field exists, so the Alpha default is always replaced.
    IclFieldKind kind = IclFieldKind::Alpha;
    for (const IclField& f : m_layout->fields)
        if (qstrcmp(f.name, name) == 0)
            kind = f.kind;
    // Only printable ASCII goes into a field: a text's letters lose their accents; a number or a MICR
    // field is the program's own digits, where anything else shows as '?'.
    QByteArray text;
    if (kind == IclFieldKind::Alpha)
        text = plainText(value).toLatin1();
    else
        for (const QChar c : value)
            text += (c.unicode() >= 0x20 && c.unicode() < 0x7F) ? static_cast<char>(c.unicode()) : '?';
    if (kind == IclFieldKind::Alpha) {
        // Text is cut after plainText, which may lengthen it (ß becomes ss), and padded with
        // blanks on the right: a payee Café Ünlü & Söhne Ltd in 15 places becomes Cafe Unlu & Soh.
        text = text.left(width);
        text += QByteArray(width - text.size(), ' ');
    } else {
        // A number or MICR value is never cut, since that would change it; it throws instead.
        if (text.size() > width)
            throw IclError(QStringLiteral("\"%1\" is wider than the %2 places of %3 in record type %4.")
                               .arg(value)
                               .arg(width)
                               .arg(QLatin1String(name))
                               .arg(m_layout->type));
        // Numbers are right-aligned with leading zeros, 12345 in the 10 places of ItemAmount
        // becoming 0000012345; MICR fields are right-aligned with blanks.
        text = QByteArray(width - text.size(), kind == IclFieldKind::Numeric ? '0' : ' ') + text;
    }
    m_text.replace(offset, width, text);
    return *this;
}

IclRecord& IclRecord::set(const char* name, qint64 number)
{
    // Fields hold no sign, so a negative is refused rather than written with a minus.
    if (number < 0)
        throw IclError(QStringLiteral("%1 cannot be negative.").arg(QLatin1String(name)));
    return set(name, QString::number(number));
}

QByteArray IclRecord::text() const
{
    return m_text;
}

QByteArray framedRecord(const QByteArray& asciiText, IclEncoding encoding, const QByteArray& binaryTail)
{
    // Only the text is converted; the tail, such as an image's bytes, goes in unchanged.
    const QByteArray body = toIclText(asciiText, encoding) + binaryTail;
    const auto n = static_cast<quint32>(body.size());
    QByteArray out;
    out.reserve(body.size() + 4);
    // The length is the body's, not counting the four prefix bytes, most significant byte first:
    // an 80-byte record is 00 00 00 50 followed by its 80 bytes.
    out += static_cast<char>((n >> 24) & 0xFF);
    out += static_cast<char>((n >> 16) & 0xFF);
    out += static_cast<char>((n >> 8) & 0xFF);
    out += static_cast<char>(n & 0xFF);
    out += body;
    return out;
}

} // namespace vellora
