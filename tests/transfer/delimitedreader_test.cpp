#include "testenv.h"
#include "transfer/delimitedreader.h"
#include "transfer/importsource.h"

#include <gtest/gtest.h>
#include <QFile>

using namespace vellora;

namespace {

struct ReadCase {
    const char* name;
    QByteArray bytes;
    QList<QStringList> records;
    char delimiter = ',';
};

QStringList L(std::initializer_list<const char*> fields)
{
    QStringList list;
    for (const char* f : fields)
        list.append(QString::fromUtf8(f));
    return list;
}

class DelimitedReaderTest : public testing::TestWithParam<ReadCase> {
protected:
    QString write(const QByteArray& bytes)
    {
        const QString path = m_env.file(QStringLiteral("in.csv"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    test::TestEnv m_env;
};

TEST_P(DelimitedReaderTest, ReadsRecords)
{
    const ReadCase& c = GetParam();
    const QString path = write(c.bytes);
    // Small chunks put every line end, quote pair and multi-byte character across a chunk boundary.
    for (const qsizetype chunk : {qsizetype(1), qsizetype(2), qsizetype(5), DelimitedReader::kChunkBytes}) {
        SCOPED_TRACE(chunk);
        DelimitedReader reader(path, QChar(c.delimiter), u'"', chunk);
        ASSERT_TRUE(reader.open());
        QList<QStringList> records;
        QStringList fields;
        while (reader.next(fields))
            records.append(fields);
        EXPECT_EQ(records, c.records);
        EXPECT_EQ(reader.bytesRead(), c.bytes.size());
        EXPECT_FALSE(reader.failed());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DelimitedReaderTest,
    testing::Values(ReadCase{"Plain", "a,b,c\r\n1,2,3\r\n", {L({"a", "b", "c"}), L({"1", "2", "3"})}},
                    ReadCase{"FullyQuoted", "\"a\",\"b\"\n\"1\",\"2\"", {L({"a", "b"}), L({"1", "2"})}},
                    ReadCase{"CommaInsideQuotes", "\"Smith, Bob\",12.50\n", {L({"Smith, Bob", "12.50"})}},
                    ReadCase{"DoubledQualifier", "\"Bob \"\"Ace\"\" Smith\",x\n", {L({"Bob \"Ace\" Smith", "x"})}},
                    ReadCase{"MixedQuotedAndUnquoted", "a,\"b,c\",d,\"\"\n", {L({"a", "b,c", "d", ""})}},
                    ReadCase{"LineBreakInsideQuotes",
                             "1,\"line one\r\nline two\",3\r\n4,5,6\r\n",
                             {L({"1", "line one\r\nline two", "3"}), L({"4", "5", "6"})}},
                    ReadCase{"QualifierInsideUnquotedFieldIsText", "5'11\",6\" tall\n", {L({"5'11\"", "6\" tall"})}},
                    ReadCase{"EmptyLinesAreNoRecords", "\n\na,b\r\n\r\n\nc,d", {L({"a", "b"}), L({"c", "d"})}},
                    ReadCase{"EmptyFieldsKept", ",,\n", {L({"", "", ""})}},
                    ReadCase{"ByteOrderMarkSkipped", "\xEF\xBB\xBF\"Name\",Amount\n", {L({"Name", "Amount"})}},
                    ReadCase{"Utf8",
                             "Caf\xC3\xA9,\xE2\x82\xAC"
                             "5\n",
                             {L({"Café", "€5"})}},
                    ReadCase{"Windows1252Bytes",
                             "Caf\xE9,\x80"
                             "5,\x93q\x94\n",
                             {L({"Café", "€5", "“q”"})}},
                    ReadCase{"UnclosedQualifierEndsAtEndOfFile", "a,\"open\nrest", {L({"a", "open\nrest"})}},
                    ReadCase{"TabDelimited", "a\t\"b\tc\"\n", {L({"a", "b\tc"})}, '\t'},
                    ReadCase{"CarriageReturnsAloneEndLines", "a,b\rc,d\r", {L({"a", "b"}), L({"c", "d"})}},
                    ReadCase{"MixedLineEnds",
                             "a\rb\r\n\r\r\nc\nd\r\"x\ry\",z\r",
                             {L({"a"}), L({"b"}), L({"c"}), L({"d"}), L({"x\ry", "z"})}}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST(DelimitedReaderLimit, ARecordLongerThanTheLimitStopsTheReader)
{
    test::TestEnv env;
    const QByteArray fits(DelimitedReader::kMaxRecordBytes - 2, 'f');
    const QByteArray huge(3 * DelimitedReader::kMaxRecordBytes, 'h');
    QByteArray quotedLines = "\"";
    while (quotedLines.size() <= DelimitedReader::kMaxRecordBytes)
        quotedLines += QByteArray(1000, 'q') + "\r\n";
    const struct {
        const char* name;
        QByteArray bytes;
        int recordsBefore;
    } cases[] = {
        {"one long line", "a,b\n" + fits + "\n" + huge + "\nlast,x\n", 2},
        {"long line at the end", "a,b\n" + huge, 1},
        {"quoted field over many lines", "a,b\n" + quotedLines + "\"\nlast,x\n", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = env.file(QStringLiteral("long.csv"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        f.close();
        DelimitedReader reader(path, u',', u'"');
        ASSERT_TRUE(reader.open());
        TextRecord record;
        int read = 0;
        while (reader.next(record))
            ++read;
        EXPECT_EQ(read, c.recordsBefore);
        EXPECT_TRUE(reader.tooLarge());
        EXPECT_TRUE(reader.failed());
        EXPECT_FALSE(reader.next(record)); // it stays stopped
    }
}

TEST(DelimitedReaderDecode, InvalidUtf8SequencesFallBackBytewise)
{
    // An overlong form and a lone continuation byte are no UTF-8; the valid sequence between them is.
    EXPECT_EQ(DelimitedReader::decode(QByteArray("\xC0\xAF|\xC3\xA9|\xA9")), QString::fromUtf8("À¯|é|©"));
}

TEST(ImportSourceTest, ColumnsOfTheFirstRecordAndTheDelimiterCheck)
{
    test::TestEnv env;
    const QString path = env.file(QStringLiteral("in.csv"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\"Company, Inc\",Amount\n1,2\n");
    f.close();
    auto columns = ImportSource::textColumns(path, u',', u'"');
    EXPECT_EQ(columns.names, L({"Company, Inc", "Amount"}));
    EXPECT_TRUE(columns.message.isEmpty());
    columns = ImportSource::textColumns(path, u'|', u'"');
    EXPECT_TRUE(columns.names.isEmpty());
    EXPECT_EQ(columns.message, QStringLiteral("Field Delimiter invalid, please select a valid one."));

    EXPECT_EQ(ImportSource::kindOf(QStringLiteral("x.CSV")), ImportFileKind::Text);
    EXPECT_EQ(ImportSource::kindOf(QStringLiteral("x.txt")), ImportFileKind::Text);
    EXPECT_EQ(ImportSource::kindOf(QStringLiteral("a.Mdb")), ImportFileKind::Database);
    EXPECT_EQ(ImportSource::kindOf(QStringLiteral("a.xls")), ImportFileKind::Unknown);
}

} // namespace
