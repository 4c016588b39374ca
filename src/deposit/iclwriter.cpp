/*
 * Writes one image cash letter file. micrFieldsOf splits a printed MICR line into Check Detail
 * fields by the renderer's character positions. The constructor writes the file header (01) and
 * cash letter header (10). Each add() writes records 25 and 26, then a 50 and 52 pair for each
 * image side, opening and closing bundles (20/70) as bundleSize fills. finish() closes the last
 * bundle, writes the 90 and 99 controls, and flushes, syncs and commits. Every record goes through
 * write(), which frames it, counts it in m_file.records and reports failures through fail(); calls
 * must run construction, any number of add(), then finish().
 */
#include "deposit/iclwriter.h"

#include "printing/micrline.h"
#include "printing/reportrenderer.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <QFileDevice>
#include <QSaveFile>
#include <stdexcept>
#include <unistd.h>

namespace vellora {

namespace {

// Position numbers grow to the left: anything above kEpcPosition is auxiliary on-us, and
// kFirstOnUsPosition down to kLastOnUsPosition is on-us; positions in between (the transit field)
// and below are skipped.
constexpr int kEpcPosition = 44;
constexpr int kFirstOnUsPosition = 31;
constexpr int kLastOnUsPosition = 14;

// Eight digits, year then month then day, with no separators.
QString date8(const QDate& d)
{
    return d.toString(QStringLiteral("yyyyMMdd"));
}

// A MICR character as a file writes it; nothing for one it cannot carry.
std::optional<QChar> fileCharacter(QChar c)
{
    // Digits and blanks pass through unchanged; the on-us symbol (letter C or U+2448) becomes "/"
    // and the dash (letter D or U+2449) becomes "-".
    if ((c >= u'0' && c <= u'9') || c == u' ')
        return c;
    if (c == u'C' || c == QChar(0x2448))
        return QChar(u'/');
    if (c == u'D' || c == QChar(0x2449))
        return QChar(u'-');
    return std::nullopt;
}

} // namespace

MicrFields micrFieldsOf(const QString& micrLine)
{
    const QString line = normalizedMicrLine(micrLine);
    const QString routing = micrRoutingNumber(line);
    // Exactly nine digits are required, so an empty or short transit field fails here.
    bool digits = routing.size() == 9;
    for (const QChar c : routing)
        digits = digits && c.isDigit();
    if (!digits)
        throw IclError(QStringLiteral("The MICR line \"%1\" has no transit field of nine digits.").arg(micrLine));
    MicrFields f;
    // The nine digits split eight and one, e.g. "123456780" gives routing "12345678" and check
    // digit "0".
    f.routing = routing.left(8);
    f.checkDigit = routing.right(1);
    // positions.at(i) is read for every character of line, so the list must be at least as long as
    // the line.
    const QList<int> positions = ReportRenderer::micrPositions(line);
    QString aux, onUs;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const int position = positions.at(i);
        const QChar c = line.at(i);
        // A blank here leaves the External Processing Code empty; any other character is taken as
        // it is, without going through fileCharacter.
        if (position == kEpcPosition) {
            if (!c.isSpace())
                f.externalProcessingCode = c;
            continue;
        }
        const bool inAux = position > kEpcPosition;
        const bool inOnUs = position <= kFirstOnUsPosition && position >= kLastOnUsPosition;
        if (!inAux && !inOnUs)
            continue;
        const std::optional<QChar> written = fileCharacter(c);
        if (!written)
            throw IclError(QStringLiteral("The MICR line \"%1\" holds \"%2\" where a file cannot carry it.")
                               .arg(micrLine, QString(c)));
        if (inAux)
            aux += *written;
        else
            onUs += *written;
    }
    // The auxiliary on-us field is written without the symbols that frame it on the line.
    aux.remove(u'/');
    // trimmed() drops only the outer blanks; blanks inside either field stay.
    f.auxiliaryOnUs = aux.trimmed();
    f.onUs = onUs.trimmed();
    return f;
}

// m_nextSequence is declared after m_settings, so it is initialised from the moved-in settings
// rather than the moved-from argument.
IclWriter::IclWriter(const QString& path, IclFileSettings settings)
    : m_out(std::make_unique<QSaveFile>(path)), m_path(path), m_settings(std::move(settings)),
      m_nextSequence(m_settings.firstItemSequence)
{
    // This is checked before the file is opened, so a bad size creates nothing on disk.
    if (m_settings.bundleSize < 1)
        throw IclError(QStringLiteral("A bundle holds at least one item."));
    // Account and routing numbers: for the owner's eyes only.
    if (!m_out->open(QIODevice::WriteOnly) || !m_out->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw std::runtime_error(("cannot write " + path + ": " + m_out->errorString()).toStdString());
    const IclFileSettings& s = m_settings;
    // The same fallback is repeated in the 99 record in finish().
    const QString contact = s.contactName.isEmpty() ? s.payeeName : s.contactName;
    // If a header value is too wide, IclRecord throws from the constructor; the uncommitted
    // QSaveFile is discarded with it.
    write(IclRecord(1)
              .set("StandardLevel", s.standardLevel)
              .set("TestFileIndicator", s.test ? QStringLiteral("T") : QStringLiteral("P"))
              .set("ImmediateDestinationRoutingNumber", s.destinationRouting)
              .set("ImmediateOriginRoutingNumber", s.originRouting)
              .set("FileCreationDate", date8(s.created.date()))
              .set("FileCreationTime", s.created.toString(QStringLiteral("HHmm")))
              .set("ResendIndicator", QStringLiteral("N"))
              .set("ImmediateDestinationName", s.destinationName)
              .set("ImmediateOriginName", s.originName)
              .set("FileIdModifier", QString(s.fileIdModifier))
              .set("CountryCode", QStringLiteral("US"))
              .set("CompanionDocumentIndicator", s.companionDocument)
              .text());
    write(IclRecord(10)
              .set("CollectionTypeIndicator", QStringLiteral("01"))
              .set("DestinationRoutingNumber", s.destinationRouting)
              .set("EceInstitutionRoutingNumber", s.eceRouting)
              .set("CashLetterBusinessDate", date8(s.businessDate))
              .set("CashLetterCreationDate", date8(s.created.date()))
              .set("CashLetterCreationTime", s.created.toString(QStringLiteral("HHmm")))
              .set("CashLetterRecordTypeIndicator", QStringLiteral("I"))
              .set("CashLetterDocumentationTypeIndicator", QStringLiteral("G"))
              .set("CashLetterId", s.cashLetterId)
              .set("OriginatorContactName", contact)
              .set("OriginatorContactPhoneNumber", s.contactPhone)
              .text());
}

IclWriter::~IclWriter() = default;

// errno is cleared first so that fail() sees only an error set by this write; the record counter
// moves only after a full write.
void IclWriter::write(const QByteArray& asciiText, const QByteArray& tail)
{
    const QByteArray record = framedRecord(asciiText, m_settings.encoding, tail);
    errno = 0;
    if (m_out->write(record) != record.size())
        fail(errno);
    ++m_file.records;
}

// The file device forgets why a write failed once it closes, and a short write leaves it no reason at
// all: the system's own, taken where the failure happened, names it (a full disk).
void IclWriter::fail(int error) const
{
    QString why = m_out->errorString();
    // The system's message replaces Qt's only when Qt gives none or a generic one, and only when
    // errno was actually set.
    if (error != 0 && (why.isEmpty() || why == QLatin1String("Unknown error")))
        why = QString::fromLocal8Bit(std::strerror(error));
    throw std::runtime_error(("cannot write " + m_path + ": " + why).toStdString());
}

QString IclWriter::bundleId(int n) const
{
    // Six characters of the cash letter ID, then n padded to four digits, e.g. "ABCDEFGH" and n 3
    // give "ABCDEF0003".
    return m_settings.cashLetterId.left(6) + QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'));
}

void IclWriter::openBundle()
{
    // The count is raised before the header is written, so bundles are numbered from 1; the
    // per-bundle totals start over.
    ++m_file.bundles;
    m_bundle = {};
    const IclFileSettings& s = m_settings;
    write(IclRecord(20)
              .set("CollectionTypeIndicator", QStringLiteral("01"))
              .set("DestinationRoutingNumber", s.destinationRouting)
              .set("EceInstitutionRoutingNumber", s.eceRouting)
              .set("BundleBusinessDate", date8(s.businessDate))
              .set("BundleCreationDate", date8(s.created.date()))
              .set("BundleId", bundleId(m_file.bundles))
              .set("BundleSequenceNumber", QStringLiteral("%1").arg(m_file.bundles, 4, 10, QLatin1Char('0')))
              .set("CycleNumber", QStringLiteral("01"))
              .text());
    m_bundleOpen = true;
}

void IclWriter::closeBundle()
{
    // The 70 record takes its counts and totals from m_bundle, which add() updates only after an
    // item's records are written.
    write(IclRecord(70)
              .set("ItemsWithinBundleCount", m_bundle.items)
              .set("BundleTotalAmount", m_bundle.cents)
              .set("MicrValidTotalAmount", m_bundle.cents)
              .set("ImagesWithinBundleCount", m_bundle.images)
              .set("CreditTotalIndicator", 0)
              .text());
    m_bundleOpen = false;
}

qint64 IclWriter::add(const IclItem& item)
{
    // Zero and negative amounts are refused before any record is built.
    if (item.cents <= 0)
        throw IclError(QStringLiteral("An item's amount must be more than zero."));
    const MicrFields micr = micrFieldsOf(item.micrLine);
    const IclFileSettings& s = m_settings;
    // The sequence is read here but advanced only once every record has been built, so a refused
    // item does not use up a number.
    const qint64 sequence = m_nextSequence;
    // Every record of the item is made before any is written: one it cannot carry leaves the file whole.
    QList<std::pair<QByteArray, const QByteArray*>> records;
    records.append({IclRecord(25)
                        .set("AuxiliaryOnUs", micr.auxiliaryOnUs)
                        .set("ExternalProcessingCode", micr.externalProcessingCode)
                        .set("PayorBankRoutingNumber", micr.routing)
                        .set("PayorBankRoutingNumberCheckDigit", micr.checkDigit)
                        .set("OnUs", micr.onUs)
                        .set("ItemAmount", item.cents)
                        .set("EceInstitutionItemSequenceNumber", sequence)
                        .set("DocumentationTypeIndicator", QStringLiteral("G"))
                        .set("MicrValidIndicator", 1)
                        .set("BofdIndicator", QStringLiteral("Y"))
                        .set("CheckDetailRecordAddendumCount", 1)
                        .set("CorrectionIndicator", 0)
                        .text(),
                    nullptr});
    records.append({IclRecord(26)
                        .set("AddendumARecordNumber", 1)
                        .set("BofdRoutingNumber", s.eceRouting)
                        .set("BofdBusinessDate", date8(s.businessDate))
                        .set("BofdItemSequenceNumber", sequence)
                        .set("DepositAccountNumberAtBofd", s.depositAccount)
                        .set("PayeeName", s.payeeName)
                        .set("TruncationIndicator", QStringLiteral("Y"))
                        .set("BofdConversionIndicator", QStringLiteral("2"))
                        .set("BofdCorrectionIndicator", 0)
                        .text(),
                    nullptr});
    // Side 0 is the front and side 1 the back. The stored pointers refer into item, which outlives
    // this call.
    const QByteArray* sides[] = {&item.front, &item.back};
    for (int side = 0; side < 2; ++side) {
        const QByteArray& image = *sides[side];
        records.append({IclRecord(50)
                            .set("ImageIndicator", 1)
                            .set("ImageCreatorRoutingNumber", s.eceRouting)
                            .set("ImageCreatorDate", date8(s.created.date()))
                            .set("ImageViewFormatIndicator", QStringLiteral("00"))
                            .set("ImageViewCompressionAlgorithmIdentifier", QStringLiteral("00"))
                            .set("ImageViewDataSize", image.size())
                            .set("ViewSideIndicator", side)
                            .set("ViewDescriptor", QStringLiteral("00"))
                            .set("DigitalSignatureIndicator", 0)
                            .set("ImageRecreateIndicator", 0)
                            .text(),
                        nullptr});
        records.append({IclRecord(52)
                            .set("EceInstitutionRoutingNumber", s.eceRouting)
                            .set("BundleBusinessDate", date8(s.businessDate))
                            .set("CycleNumber", QStringLiteral("01"))
                            .set("EceInstitutionItemSequenceNumber", sequence)
                            .set("ClippingOrigin", 0)
                            .set("LengthOfImageReferenceKey", 0)
                            .set("LengthOfDigitalSignature", 0)
                            .set("LengthOfImageData", image.size())
                            .text(),
                        &image});
    }
    // A full bundle is closed only when another item arrives, so no empty bundle is ever written.
    // With bundleSize 300, the 301st item closes bundle 1 and opens bundle 2.
    if (m_bundleOpen && m_bundle.items == m_settings.bundleSize)
        closeBundle();
    if (!m_bundleOpen)
        openBundle();
    // From here on only a write failure can stop the item, and it throws std::runtime_error.
    ++m_nextSequence;
    for (const auto& [text, image] : records)
        write(text, image != nullptr ? *image : QByteArray());
    // Each item counts two images, one for each side, in both the bundle and the file totals.
    ++m_bundle.items;
    m_bundle.cents += item.cents;
    m_bundle.images += 2;
    ++m_file.items;
    m_file.cents += item.cents;
    m_file.images += 2;
    return sequence;
}

void IclWriter::finish()
{
    // With no items added, no bundle is opened and the 90 record carries zero counts.
    if (m_bundleOpen)
        closeBundle();
    const IclFileSettings& s = m_settings;
    // The 90 record is written through write() and so is counted in m_file.records before the 99
    // record reads it.
    write(IclRecord(90)
              .set("BundleCount", m_file.bundles)
              .set("ItemsWithinCashLetterCount", m_file.items)
              .set("CashLetterTotalAmount", m_file.cents)
              .set("ImagesWithinCashLetterCount", m_file.images)
              .set("EceInstitutionName", s.eceName)
              .set("CreditTotalIndicator", 0)
              .text());
    // The file control counts every record, itself included.
    write(IclRecord(99)
              .set("CashLetterCount", 1)
              .set("TotalRecordCount", m_file.records + 1)
              .set("TotalItemCount", m_file.items)
              .set("FileTotalAmount", m_file.cents)
              .set("ImmediateOriginContactName",
                   m_settings.contactName.isEmpty() ? m_settings.payeeName : m_settings.contactName)
              .set("ImmediateOriginContactPhoneNumber", s.contactPhone)
              .set("CreditTotalIndicator", 0)
              .text());
    // The file's own buffer goes out, and the system's to the disk, before the commit, which would not tell
    // why either failed (a full disk).
    errno = 0;
    // Flushing moves the device's buffer to the system before fsync asks the system to write it to
    // disk.
    if (!m_out->flush())
        fail(errno);
    // A file system that cannot sync (EINVAL) has nothing held back to fail on.
    if (::fsync(m_out->handle()) != 0 && errno != EINVAL)
        fail(errno);
    // errno is cleared again because the fsync above may have left EINVAL in it.
    errno = 0;
    // Only a successful commit puts the file under its name at path; before that it exists only
    // under a temporary name.
    if (!m_out->commit())
        fail(errno);
}

} // namespace vellora
