#include "deposit/iclwriter.h"
#include "iclparse.h"
#include "printing/processingcode.h"
#include "smalldisk.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace vellora;

namespace {

IclFileSettings settingsFor(IclEncoding encoding, int bundleSize)
{
    IclFileSettings s;
    s.destinationRouting = QStringLiteral("091000019");
    s.destinationName = QStringLiteral("First Test Bank");
    s.originRouting = QStringLiteral("091000019");
    s.originName = QStringLiteral("Hartwell Supply");
    s.eceRouting = QStringLiteral("091000019");
    s.eceName = QStringLiteral("First Test Bank");
    s.depositAccount = QStringLiteral("55500123");
    s.payeeName = QStringLiteral("Hartwell Supply Co");
    s.encoding = encoding;
    s.bundleSize = bundleSize;
    s.cashLetterId = QStringLiteral("26121301");
    s.created = QDateTime(QDate(2026, 12, 13), QTime(14, 5));
    s.businessDate = QDate(2026, 12, 14);
    s.firstItemSequence = 700;
    s.fileIdModifier = u'C';
    s.contactName = QStringLiteral("Dana Ohlsson");
    s.contactPhone = QStringLiteral("9375550142");
    s.companionDocument = QStringLiteral("1");
    return s;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(MicrFields, CheckDetailFieldsComeFromTheLineAsPrinted)
{
    struct Case {
        QString line;
        const char* aux;
        const char* epc;
        const char* routing;
        const char* digit;
        const char* onUs;
    };
    const Case cases[] = {
        {QStringLiteral("A091000019A 1234567C"), "", "", "09100001", "9", "1234567/"},
        {withExternalProcessingCode(QStringLiteral("A091000019A 1234567C")), "", "6", "09100001", "9", "1234567/"},
        // A custom line: the serial number in the auxiliary on-us field, a dash in the account number.
        {QStringLiteral("C001234C A267084131A 12-345 6C"), "001234", "", "26708413", "1", "12-345 6/"},
        {QStringLiteral("C0042C6A267084131A 987654321C0042"), "0042", "6", "26708413", "1", "987654321/0042"},
    };
    for (const Case& c : cases) {
        const MicrFields f = micrFieldsOf(c.line);
        EXPECT_EQ(f.auxiliaryOnUs, QLatin1String(c.aux)) << c.line.toStdString();
        EXPECT_EQ(f.externalProcessingCode, QLatin1String(c.epc)) << c.line.toStdString();
        EXPECT_EQ(f.routing, QLatin1String(c.routing)) << c.line.toStdString();
        EXPECT_EQ(f.checkDigit, QLatin1String(c.digit)) << c.line.toStdString();
        EXPECT_EQ(f.onUs, QLatin1String(c.onUs)) << c.line.toStdString();
    }
    EXPECT_THROW(micrFieldsOf(QStringLiteral("A0910A 1234567C")), IclError);
}

TEST(IclWriter, WritesRecordsInOrderWithCountsAndTotalsThatAddUpInEitherCodePage)
{
    for (const IclEncoding encoding : {IclEncoding::Ebcdic, IclEncoding::Ascii}) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.icl"));
        IclWriter writer(path, settingsFor(encoding, 2));
        const qint64 amounts[] = {25075, 9900, 1};
        for (const qint64 cents : amounts)
            writer.add({withExternalProcessingCode(QStringLiteral("A091000019A 1234567C")), cents,
                        QByteArray("front-image-bytes\0\xFF", 19), QByteArray("back")});
        EXPECT_FALSE(QFile::exists(path)) << "the file appears only when complete";
        writer.finish();

        const QByteArray bytes = readAll(path);
        ASSERT_EQ(static_cast<unsigned char>(bytes.at(4)), encoding == IclEncoding::Ebcdic ? 0xF0 : '0');
        const QList<test::ParsedIclRecord> records = test::parseIcl(bytes);
        QList<int> types;
        for (const auto& r : records)
            types << r.type;
        const QList<int> item = {25, 26, 50, 52, 50, 52};
        QList<int> expected = {1, 10, 20};
        expected << item << item << QList<int>{70, 20} << item << QList<int>{70, 90, 99};
        ASSERT_EQ(types, expected);

        const auto& header = records.at(0);
        EXPECT_EQ(header.field(3, 2), QStringLiteral("03"));
        EXPECT_EQ(header.field(80, 1), QStringLiteral("1")) << "the companion document indicator";
        EXPECT_EQ(header.field(5, 1), QStringLiteral("P"));
        EXPECT_EQ(header.field(6, 9), QStringLiteral("091000019"));
        EXPECT_EQ(header.field(24, 12), QStringLiteral("202612131405"));
        EXPECT_EQ(header.field(37, 18), QStringLiteral("First Test Bank   "));
        EXPECT_EQ(header.field(73, 3), QStringLiteral("CUS"));
        EXPECT_EQ(records.at(1).field(23, 8), QStringLiteral("20261214"));
        EXPECT_EQ(records.at(1).field(45, 8), QStringLiteral("26121301"));
        EXPECT_EQ(records.at(1).field(53, 24), QStringLiteral("Dana Ohlsson  9375550142"));
        EXPECT_EQ(records.at(2).field(39, 14), QStringLiteral("2612130001") + QStringLiteral("0001"));
        EXPECT_EQ(records.at(16).field(49, 4), QStringLiteral("0002"));

        const auto& detail = records.at(3);
        EXPECT_EQ(detail.field(3, 15), QString(15, u' '));
        EXPECT_EQ(detail.field(18, 1), QStringLiteral("6"));
        EXPECT_EQ(detail.field(19, 9), QStringLiteral("091000019"));
        EXPECT_EQ(detail.field(28, 20), QStringLiteral("            1234567/"));
        EXPECT_EQ(detail.field(48, 10), QStringLiteral("0000025075"));
        EXPECT_EQ(detail.field(58, 15), QStringLiteral("000000000000700"));
        EXPECT_EQ(detail.field(73, 1), QStringLiteral("G"));
        EXPECT_EQ(detail.number(77, 2), 1);
        const auto& addendum = records.at(4);
        EXPECT_EQ(addendum.field(4, 9), QStringLiteral("091000019"));
        EXPECT_EQ(addendum.field(36, 18).trimmed(), QStringLiteral("55500123"));
        EXPECT_EQ(addendum.number(21, 15), 700);
        EXPECT_EQ(records.at(6).image, QByteArray("front-image-bytes\0\xFF", 19));
        EXPECT_EQ(records.at(5).number(25, 7), 19);
        EXPECT_EQ(records.at(7).field(32, 1), QStringLiteral("1"));
        EXPECT_EQ(records.at(8).image, QByteArray("back"));
        EXPECT_EQ(records.at(17).number(58, 15), 702) << "sequence numbers run on across bundles";

        const auto& firstBundle = records.at(15);
        EXPECT_EQ(firstBundle.number(3, 4), 2);
        EXPECT_EQ(firstBundle.number(7, 12), 25075 + 9900);
        EXPECT_EQ(firstBundle.number(31, 5), 4);
        EXPECT_EQ(records.at(23).number(7, 12), 1);
        const auto& cashLetter = records.at(24);
        EXPECT_EQ(cashLetter.number(3, 6), 2);
        EXPECT_EQ(cashLetter.number(9, 8), 3);
        EXPECT_EQ(cashLetter.number(17, 14), 34976);
        EXPECT_EQ(cashLetter.number(31, 9), 6);
        EXPECT_EQ(cashLetter.field(40, 18), QStringLiteral("First Test Bank   ")) << "the ECE institution's name";
        const auto& control = records.at(25);
        EXPECT_EQ(control.number(3, 6), 1);
        EXPECT_EQ(control.number(9, 8), records.size());
        EXPECT_EQ(control.number(17, 8), 3);
        EXPECT_EQ(control.number(25, 16), 34976);
        EXPECT_EQ(control.field(41, 24), QStringLiteral("Dana Ohlsson  9375550142"));
        for (const auto& r : records)
            EXPECT_EQ(r.text.size(), r.type == 52 ? 117 : 80) << r.type;
    }
}

TEST(IclWriter, NamesAreWrittenInPlainLettersAndAnItemTooLargeLeavesTheFileWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.icl"));
    IclFileSettings s = settingsFor(IclEncoding::Ebcdic, 300);
    s.standardLevel = QStringLiteral("30");
    s.originName = QStringLiteral("Café Résumé Trading");
    s.payeeName = QStringLiteral("Straße Œuvre Łódź");
    s.eceName = QStringLiteral("Ørsted — Bank ™");
    s.contactName.clear();
    IclWriter writer(path, s);
    writer.add({QStringLiteral("A091000019A 1C"), 100, QByteArray("f"), QByteArray("b")});
    // A hundred million dollars is one place too many for the amount: nothing of the item is written.
    try {
        writer.add({QStringLiteral("A091000019A 2C"), 10'000'000'000, QByteArray("f"), QByteArray("b")});
        FAIL() << "an amount wider than its field was written";
    } catch (const IclError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("ItemAmount"))) << e.what();
    }
    EXPECT_EQ(writer.add({QStringLiteral("A091000019A 3C"), 9'999'999'999, QByteArray("f"), QByteArray("b")}), 701);
    writer.finish();

    const QList<test::ParsedIclRecord> records = test::parseIcl(readAll(path));
    QList<int> types;
    for (const auto& r : records)
        types << r.type;
    const QList<int> item = {25, 26, 50, 52, 50, 52};
    EXPECT_EQ(types, (QList<int>{1, 10, 20} + item + item + QList<int>{70, 90, 99}));
    EXPECT_EQ(records.at(0).field(3, 2), QStringLiteral("30"));
    EXPECT_EQ(records.at(0).field(55, 18), QStringLiteral("Cafe Resume Tradin"));
    EXPECT_EQ(records.at(1).field(53, 14), QStringLiteral("Strasse OEuvre")) << "the business stands for a contact";
    EXPECT_EQ(records.at(4).field(59, 15), QStringLiteral("Strasse OEuvre "));
    EXPECT_EQ(records.at(16).field(40, 18), QStringLiteral("Orsted - Bank TM  "));
    EXPECT_EQ(records.at(16).number(17, 14), 9'999'999'999 + 100);
    EXPECT_EQ(records.at(17).number(9, 8), records.size());

    EXPECT_EQ(plainText(QStringLiteral("Ünïcödé Æsir ﬁne")), QStringLiteral("Unicode AEsir fine"));
    EXPECT_EQ(plainText(QStringLiteral("Tea 茶 ☕ house")), QStringLiteral("Tea     house"))
        << "what has no plain letters becomes a blank";
}

TEST(IclWriter, LeavesNoFileWhenItFailsOrIsNotFinished)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.icl"));
    {
        IclWriter writer(path, settingsFor(IclEncoding::Ebcdic, 300));
        writer.add({QStringLiteral("A091000019A 1C"), 100, QByteArray("f"), QByteArray("b")});
        EXPECT_THROW(writer.add({QStringLiteral("A0910A 1C"), 100, {}, {}}), IclError);
        EXPECT_THROW(writer.add({QStringLiteral("A091000019A 1C"), 0, {}, {}}), IclError);
    }
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 0);
}

TEST(IclWriter, AFullDiskIsNamedAndLeavesNoFile)
{
    // A disk full from the start, and one with room for part of the file, where a write goes short.
    for (const qint64 room : {qint64(0), qint64(12 * 1024)}) {
        SCOPED_TRACE(room);
        QTemporaryDir dir;
        const test::SmallDisk disk(dir.filePath(QStringLiteral("disk")), 64 * 1024);
        if (!disk.ok())
            GTEST_SKIP() << "no small file system to fill: " << disk.why().toStdString();
        {
            // Whatever the disk still takes goes to another file first, less the room left.
            QFile filler(disk.path() + QStringLiteral("/filler"));
            ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
            while (filler.write(QByteArray(1024, 'x')) == 1024 && filler.flush()) {
            }
            filler.close();
            ASSERT_TRUE(filler.resize(std::max<qint64>(0, filler.size() - room)));
        }
        const QString path = disk.path() + QStringLiteral("/out.icl");
        try {
            IclWriter writer(path, settingsFor(IclEncoding::Ebcdic, 300));
            writer.add({QStringLiteral("A091000019A 1C"), 100, QByteArray(48 * 1024, 'f'), QByteArray("b")});
            writer.finish();
            FAIL() << "a file was written onto a full disk";
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(QString::fromLocal8Bit(e.what()).contains(QStringLiteral("No space left on device")))
                << e.what();
        }
        EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("filler")});
    }
}

} // namespace
