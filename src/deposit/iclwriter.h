#pragma once

#include "deposit/iclrecords.h"

#include <memory>
#include <QDate>
#include <QDateTime>
#include <QString>

class QSaveFile;

namespace vellora {

// The Check Detail fields a draft's MICR line gives, read by the line's character positions as the
// renderer places them (the first transit symbol at 43): the auxiliary on-us field left of position 44,
// the External Processing Code in 44, the routing number between the transit symbols, the on-us field
// from 31 to 14. On-us symbols are written "/", dashes "-".
struct MicrFields {
    QString auxiliaryOnUs;
    QString externalProcessingCode; // "" or one character
    QString routing;                // eight digits
    QString checkDigit;             // one digit
    QString onUs;
};
// Throws IclError when the line has no nine-digit transit field or a character a file cannot carry.
MicrFields micrFieldsOf(const QString& micrLine);

// What every record of one file says about where it goes and who sends it.
struct IclFileSettings {
    QString destinationRouting; // the bank that receives the file
    QString destinationName;
    QString originRouting; // who sends it
    QString originName;
    QString eceRouting; // the institution that made the items: the bank of first deposit
    QString eceName;
    QString depositAccount; // the business's account at that bank
    QString payeeName;      // the business
    QString contactName;    // who answers for the file; the business when none is named
    QString contactPhone;
    QString standardLevel = QStringLiteral("03");
    QString companionDocument; // one character, or blank
    IclEncoding encoding = IclEncoding::Ebcdic;
    bool test = false;
    int bundleSize = 300;
    QString cashLetterId;        // up to eight characters
    QChar fileIdModifier = u'A'; // tells apart the files of one day to the same bank
    QDateTime created;           // in the receiver's time zone
    QDate businessDate;
    qint64 firstItemSequence = 1;
};

// One draft: its MICR line as printed, its amount in cents and its two TIFF images.
struct IclItem {
    QString micrLine;
    qint64 cents = 0;
    QByteArray front;
    QByteArray back;
};

struct IclTotals {
    int items = 0;
    qint64 cents = 0;
    int bundles = 0;
    int images = 0;
    int records = 0;
};

// Writes one image cash letter: file header, one cash letter, bundles of at most bundleSize items, the
// controls with counts and totals of what was written. The file is written under a temporary name and
// appears only when finish() succeeds; a writer destroyed before that leaves nothing behind. Throws
// IclError for a value a record cannot carry and std::runtime_error when the file cannot be written.
class IclWriter {
public:
    IclWriter(const QString& path, IclFileSettings settings);
    ~IclWriter();
    IclWriter(const IclWriter&) = delete;
    IclWriter& operator=(const IclWriter&) = delete;

    // Returns the item's ECE institution item sequence number. An item a record cannot carry (an amount
    // wider than its field, a MICR line without a transit field) is refused with an IclError before any
    // of its records is written, and the file goes on without it.
    qint64 add(const IclItem& item);
    void finish();

    const IclTotals& totals() const { return m_file; }
    // The bundle ID of the n-th bundle (from 1).
    QString bundleId(int n) const;

private:
    void write(const QByteArray& asciiText, const QByteArray& tail = {});
    [[noreturn]] void fail(int error) const;
    void openBundle();
    void closeBundle();

    std::unique_ptr<QSaveFile> m_out;
    QString m_path;
    IclFileSettings m_settings;
    IclTotals m_file;
    IclTotals m_bundle;
    bool m_bundleOpen = false;
    qint64 m_nextSequence = 1;
};

} // namespace vellora
