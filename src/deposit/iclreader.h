#pragma once

#include "deposit/iclrecords.h"

#include <QList>
#include <QString>

namespace vellora {

// One fault of a file: the record where it was found (from 1; 0 for the file as a whole) and what.
struct IclFault {
    int record = 0;
    QString text;
};

// What a reading of a whole file found.
struct IclSummary {
    IclEncoding encoding = IclEncoding::Ebcdic;
    int records = 0;
    int cashLetters = 0;
    int bundles = 0;
    int items = 0;
    qint64 cents = 0;
    int images = 0;
    QList<IclFault> faults;
    bool ok() const { return faults.isEmpty(); }
};

// Reads an image cash letter file of any origin and checks it: every record's length prefix and the
// length its type has, the order of the records (file header, cash letters of bundles of items, their
// controls, file control), the counts and totals of each control against what came before it, each
// image's record against its view detail, and that every image decodes to its last line as a bilevel
// TIFF. Each item's payor routing number must pass its check digit, and each image must name the item it
// follows (ECE institution item sequence number, ECE institution, bundle business date). A fault of an
// item names the item by its place in the file and its sequence number. A file that cannot be read at all
// is one fault of record 0.
IclSummary readIclFile(const QString& path);
IclSummary readIcl(const QByteArray& bytes);

// The summary in words: the items, the total, the bundles, then each fault with its record number.
QString iclSummaryText(const IclSummary& summary);

} // namespace vellora
