#include "app/commandline.h"
#include "commandrun.h"
#include "deposit/iclreader.h"
#include "deposit/iclwriter.h"
#include "deposit/tiffimage.h"
#include "iclparse.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QHash>
#include <QPainter>
#include <QTemporaryDir>

using namespace vellora;

namespace {

QImage sampleImage(int width, int height)
{
    QImage image(width, height, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    QPainter p(&image);
    p.fillRect(10, 10, 40, 20, Qt::black);
    p.drawLine(0, height - 1, width - 1, 0);
    return image;
}

// A file of `amounts.size()` items in bundles of two, with real Group 4 images.
QByteArray sampleFile(const QString& path, IclEncoding encoding, const QList<qint64>& amounts)
{
    IclFileSettings s;
    s.destinationRouting = s.originRouting = s.eceRouting = QStringLiteral("091000019");
    s.destinationName = s.eceName = QStringLiteral("First Test Bank");
    s.originName = s.payeeName = QStringLiteral("Hartwell Supply");
    s.depositAccount = QStringLiteral("55500123");
    s.encoding = encoding;
    s.bundleSize = 2;
    s.cashLetterId = QStringLiteral("00000001");
    s.created = QDateTime(QDate(2026, 12, 13), QTime(9, 0));
    s.businessDate = QDate(2026, 12, 14);
    const QByteArray front = encodeGroup4Tiff(sampleImage(1200, 560), 200);
    const QByteArray back = encodeGroup4Tiff(sampleImage(1200, 560).mirrored(true, false), 200);
    IclWriter writer(path, s);
    for (const qint64 cents : amounts)
        writer.add({QStringLiteral("A091000019A 1234567C"), cents, front, back});
    writer.finish();
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Where each record starts (its length prefix).
QList<qsizetype> recordStarts(const QByteArray& file)
{
    QList<qsizetype> starts;
    qsizetype at = 0;
    while (at + 4 <= file.size()) {
        starts << at;
        const auto* p = reinterpret_cast<const unsigned char*>(file.constData() + at);
        at += 4 + ((qsizetype(p[0]) << 24) | (qsizetype(p[1]) << 16) | (qsizetype(p[2]) << 8) | p[3]);
    }
    return starts;
}

// The tags of a little-endian TIFF's first directory, in the order they stand, each with its first value
// (a SHORT or LONG held in the entry; the offset for anything else).
QList<std::pair<int, quint32>> tiffTags(const QByteArray& tiff)
{
    const auto u16 = [&](qsizetype at) {
        return quint32(quint8(tiff.at(at))) | (quint32(quint8(tiff.at(at + 1))) << 8);
    };
    const auto u32 = [&](qsizetype at) { return u16(at) | (u16(at + 2) << 16); };
    QList<std::pair<int, quint32>> tags;
    if (tiff.left(4) != QByteArray("II*\0", 4))
        return tags;
    const qsizetype ifd = u32(4);
    const int count = static_cast<int>(u16(ifd));
    for (int i = 0; i < count; ++i) {
        const qsizetype entry = ifd + 2 + 12 * i;
        const quint32 type = u16(entry + 2);
        tags.append({static_cast<int>(u16(entry)), type == 3 ? u16(entry + 8) : u32(entry + 8)});
    }
    return tags;
}

TEST(GroupFourTiff, AnImageCarriesTheCashLetterTagSetInOrderAndNoOther)
{
    const QList<std::pair<int, quint32>> tags = tiffTags(encodeGroup4Tiff(sampleImage(1700, 700), 200));
    QList<int> numbers;
    for (const auto& [tag, value] : tags)
        numbers << tag;
    // NewSubfileType, ImageWidth, ImageLength, BitsPerSample, Compression, PhotometricInterpretation,
    // StripOffsets, SamplesPerPixel, RowsPerStrip, StripByteCounts, XResolution, YResolution, T6Options,
    // ResolutionUnit.
    EXPECT_EQ(numbers, (QList<int>{254, 256, 257, 258, 259, 262, 273, 277, 278, 279, 282, 283, 293, 296}));
    const QHash<int, quint32> expected{{254, 0}, {256, 1700}, {257, 700}, {258, 1}, {259, 4},
                                       {262, 0}, {277, 1},    {278, 700}, {293, 0}, {296, 2}};
    for (const auto& [tag, value] : tags) {
        if (expected.contains(tag)) {
            EXPECT_EQ(value, expected.value(tag)) << "tag " << tag;
        }
    }
}

TEST(GroupFourTiff, ImagesGoThroughTheCodecBitForBit)
{
    const QImage image = sampleImage(1700, 700);
    const QByteArray tiff = encodeGroup4Tiff(image, 200);
    ASSERT_EQ(tiff.left(4), QByteArray("II*\0", 4));
    const DecodedTiff decoded = decodeTiff(tiff);
    ASSERT_TRUE(decoded.ok()) << decoded.error.toStdString();
    EXPECT_EQ(decoded.width, 1700);
    EXPECT_EQ(decoded.height, 700);
    EXPECT_EQ(decoded.compression, 4);
    EXPECT_EQ(decoded.bitsPerSample, 1);
    EXPECT_DOUBLE_EQ(decoded.dpiX, 200);
    const QImage expected = image.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    for (const QPoint p : {QPoint(20, 20), QPoint(5, 5), QPoint(0, 699), QPoint(1000, 300), QPoint(60, 15)})
        EXPECT_EQ(qGray(decoded.image.pixel(p)) < 128, qGray(expected.pixel(p)) < 128) << p.x() << "," << p.y();
    EXPECT_FALSE(decodeTiff(tiff.left(tiff.size() / 3)).ok());
    EXPECT_FALSE(decodeTiff(QByteArray("not an image")).ok());
}

TEST(IclReader, ReadsWhatTheWriterWritesInBothCodePagesAsTheIndependentParserDoes)
{
    QTemporaryDir dir;
    for (const IclEncoding encoding : {IclEncoding::Ebcdic, IclEncoding::Ascii}) {
        const QString path = dir.filePath(QStringLiteral("ok.icl"));
        QFile::remove(path);
        const QByteArray bytes = sampleFile(path, encoding, {25075, 9900, 1});
        const IclSummary summary = readIclFile(path);
        EXPECT_TRUE(summary.ok()) << iclSummaryText(summary).toStdString();
        EXPECT_EQ(summary.encoding, encoding);
        EXPECT_EQ(summary.items, 3);
        EXPECT_EQ(summary.cents, 34976);
        EXPECT_EQ(summary.bundles, 2);
        EXPECT_EQ(summary.images, 6);
        EXPECT_EQ(summary.records, test::parseIcl(bytes).size());
        for (const auto& r : test::parseIcl(bytes)) {
            if (r.type == 52) {
                const DecodedTiff image = decodeTiff(r.image);
                EXPECT_TRUE(image.ok());
                EXPECT_EQ(image.width, 1200);
            }
        }
        EXPECT_TRUE(iclSummaryText(summary).startsWith(QStringLiteral("3 items, total $349.76, in 2 bundles")));
    }
}

TEST(IclReader, NamesEachFaultOfACorruptedFileWithItsRecord)
{
    QTemporaryDir dir;
    const QByteArray good = sampleFile(dir.filePath(QStringLiteral("ok.icl")), IclEncoding::Ascii, {25075, 9900, 1});
    const QList<qsizetype> at = recordStarts(good);
    // Records: 1 file header, 2 cash letter, 3 bundle, 4-9 first item (25 26 50 52 50 52), 10-15 second,
    // 16 bundle control, 17 bundle, 18-23 third item, 24 bundle control, 25 cash letter control, 26 file control.
    ASSERT_EQ(at.size(), 26);
    struct Case {
        const char* what;
        std::function<QByteArray(QByteArray)> corrupt;
        int record;
        const char* fault;
    };
    const Case cases[] = {
        {"an amount changed",
         [&](QByteArray b) {
             b[at[3] + 4 + 56] = '9';
             return b;
         },
         16, "the bundle's total amount says 34975"},
        {"a bundle control taken out", [&](QByteArray b) { return b.remove(at[15], at[16] - at[15]); }, 16,
         "record type 20 cannot follow record type 52"},
        {"an image damaged",
         [&](QByteArray b) {
             for (qsizetype i = at[6] + 4 + 117 + 8; i < at[7] - 4; ++i)
                 b[i] = char(0xFF);
             return b;
         },
         7, "item 1 (sequence 000000000000001): the image does not decode"},
        {"a Group 4 strip damaged midway",
         [&](QByteArray b) {
             for (qsizetype i = at[14] + 4 + 117 + 8 + 40; i < at[14] + 4 + 117 + 8 + 48; ++i)
                 b[i] = 0;
             return b;
         },
         15, "item 2 (sequence 000000000000002): the image does not decode"},
        {"two items' check details swapped",
         [&](QByteArray b) {
             const QByteArray first = b.mid(at[3], at[4] - at[3]);
             b.replace(at[3], first.size(), b.mid(at[9], at[10] - at[9]));
             b.replace(at[9], first.size(), first);
             return b;
         },
         7, "item 1 (sequence 000000000000002): the image names the item sequence 000000000000001"},
        {"an image of another business day",
         [&](QByteArray b) {
             b[at[6] + 4 + 18] = '5';
             return b;
         },
         7, "item 1 (sequence 000000000000001): the image names the business date 20261215, its bundle 20261214"},
        {"a routing number whose check digit fails",
         [&](QByteArray b) {
             b[at[9] + 4 + 26] = '0';
             return b;
         },
         10, "item 2 (sequence 000000000000002): the payor bank's routing number \"091000010\" fails its check digit"},
        {"the file cut short", [&](QByteArray b) { return b.left(at[25] + 40); }, 26, "runs past the end of the file"},
        {"a record's length wrong",
         [&](QByteArray b) {
             b[at[1] + 3] = char(81);
             return b;
         },
         2, "record type 10 is 81 bytes long"},
    };
    // Each damaged copy goes through the check command, which names the record and the item.
    const QString path = dir.filePath(QStringLiteral("damaged.icl"));
    for (const Case& c : cases) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.corrupt(good));
        f.close();
        QString out;
        EXPECT_EQ(
            test::runCommand(addDepositCommands, {QStringLiteral("deposit"), QStringLiteral("check"), path}, &out), 1)
            << c.what;
        const QStringList lines = out.split(u'\n');
        const QString lead = QStringLiteral("fault at record %1: ").arg(c.record);
        EXPECT_TRUE(std::any_of(
            lines.begin(), lines.end(),
            [&](const QString& line) { return line.startsWith(lead) && line.contains(QLatin1String(c.fault)); }))
            << c.what << ":\n"
            << out.toStdString();
    }
    EXPECT_FALSE(readIcl(QByteArray()).ok());
}

TEST(IclReader, TheCheckCommandPrintsTheSummaryAndFailsOnAFault)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ok.icl"));
    QByteArray bytes = sampleFile(path, IclEncoding::Ebcdic, {100, 200, 300});
    QString out;
    EXPECT_EQ(test::runCommand(addDepositCommands, {QStringLiteral("deposit"), QStringLiteral("check"), path}, &out),
              0);
    EXPECT_TRUE(out.startsWith(QStringLiteral("3 items, total $6.00, in 2 bundles"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("no faults")));

    const QString bad = dir.filePath(QStringLiteral("bad.icl"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes.left(bytes.size() - 84)); // without its file control
    f.close();
    EXPECT_EQ(test::runCommand(addDepositCommands, {QStringLiteral("deposit"), QStringLiteral("check"), bad}, &out), 1);
    EXPECT_TRUE(out.contains(QStringLiteral("fault at record 25: the file does not end with a file control")))
        << out.toStdString();
}

} // namespace
