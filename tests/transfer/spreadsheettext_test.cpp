#include "data/transaction.h"
#include "delimitedreader.h"
#include "importfixture.h"
#include "transfer/exporter.h"
#include "transfer/importer.h"

#include <QFile>

using namespace vellora;

namespace {

// Payees a spreadsheet would run as formulas, beside ones it would not, with what a spreadsheet-safe
// export writes for each.
const struct {
    const char* payee;
    const char* written;
} kPayees[] = {
    {"=HYPERLINK(\"http://x\",\"pay\")", "'=HYPERLINK(\"http://x\",\"pay\")"},
    {"+cmd|' /C calc'!A0", "'+cmd|' /C calc'!A0"},
    {"@SUM(A1)", "'@SUM(A1)"},
    {"-2+3", "'-2+3"},
    {"\tTabbed Co", "'\tTabbed Co"},
    {"\rReturned Co", "'\rReturned Co"},
    // An apostrophe of its own before a formula's lead: one more, so that reading back takes exactly one.
    {"'=kept", "''=kept"},
    {"'Quoted Co", "'Quoted Co"},
    {"Plain = Co", "Plain = Co"},
};

class SpreadsheetTextTest : public test::ImportTest {
protected:
    void SetUp() override
    {
        ImportTest::SetUp();
        Transaction drafts(m_db);
        qint64 id = 1;
        for (const auto& p : kPayees)
            test::insertDraft(m_db, id++, {},
                              {{QStringLiteral("Payee"), QString::fromUtf8(p.payee)}, {QStringLiteral("Amount"), 2.5}});
        drafts.commit();
    }
    QList<QStringList> exportTo(const QString& name, bool raw)
    {
        const QString path = m_env.file(name);
        Exporter(m_env.contextOn(m_db)).write({{QStringLiteral("Payee"), QStringLiteral("Amount")}, {}, path, raw});
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return test::readDelimited(f.readAll(), Exporter::delimiterFor(name).front());
    }
};

TEST_F(SpreadsheetTextTest, FormulaLikeTextIsWrittenAsTextAndImportedBackAsItWas)
{
    constexpr qsizetype kCount = std::size(kPayees);
    for (const char* name : {"safe.csv", "safe.txt"}) {
        SCOPED_TRACE(name);
        const QList<QStringList> lines = exportTo(QString::fromLatin1(name), false);
        ASSERT_EQ(lines.size(), kCount + 1);
        for (qsizetype i = 0; i < kCount; ++i) {
            // Amounts are the program's own: a negative one stays a number.
            EXPECT_EQ(lines[i + 1], (QStringList{QString::fromUtf8(kPayees[i].written), QStringLiteral("2.5")}));
        }

        ImportRequest request;
        request.path = m_env.file(QString::fromLatin1(name));
        request.delimiter = Exporter::delimiterFor(request.path).front();
        request.skipHeader = true;
        request.targets = {QStringLiteral("Payee"), QStringLiteral("Amount")};
        request.userId = QStringLiteral("1");
        const ImportResult result = Importer(m_env.contextOn(m_db), m_question).run(request);
        ASSERT_TRUE(result.isWhole()) << result.message().toStdString();
        ASSERT_EQ(result.imported, kCount);
        for (qsizetype i = 0; i < kCount; ++i) {
            const qint64 id = result.firstId + 1 + i;
            EXPECT_EQ(value(id, QStringLiteral("Payee")).toString(), QString::fromUtf8(kPayees[i].payee)) << i;
            EXPECT_DOUBLE_EQ(value(id, QStringLiteral("Amount")).toDouble(), 2.5);
        }
        m_db.execute(QStringLiteral("delete from Checks where CheckID > ?"), {static_cast<qint64>(kCount)});
    }
}

TEST_F(SpreadsheetTextTest, ARawExportWritesEveryTextAsItStands)
{
    const QList<QStringList> lines = exportTo(QStringLiteral("raw.csv"), true);
    ASSERT_EQ(lines.size(), std::size(kPayees) + 1);
    for (size_t i = 0; i < std::size(kPayees); ++i)
        EXPECT_EQ(lines[static_cast<qsizetype>(i) + 1].first(), QString::fromUtf8(kPayees[i].payee));
}

// A spreadsheet that guesses the code page reads "Café" right only when the file says it is UTF-8; the
// import reads such a file back with its first column's name whole.
TEST_F(SpreadsheetTextTest, AByteOrderMarkOnlyWhenAskedAndTheImportReadsPastIt)
{
    m_db.execute(QStringLiteral("update Checks set Payee = ? where CheckID = 1"), {QStringLiteral("Café")});
    for (const bool bom : {false, true}) {
        const QString path = m_env.file(bom ? QStringLiteral("marked.csv") : QStringLiteral("plain.csv"));
        ExportRequest request{{QStringLiteral("Payee")}, QStringLiteral("CheckID = 1"), path};
        request.bom = bom;
        Exporter(m_env.contextOn(m_db)).write(request);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        EXPECT_EQ(bytes, (bom ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + "\"Payee\"\r\n\"Caf\xC3\xA9\"\r\n");
    }
    ImportRequest request;
    request.path = m_env.file(QStringLiteral("marked.csv"));
    request.delimiter = u',';
    request.targets = {QStringLiteral("Payee")};
    request.userId = QStringLiteral("1");
    const ImportResult result = Importer(m_env.contextOn(m_db), m_question).run(request);
    ASSERT_EQ(result.imported, 2); // the header too, as no header was to be skipped
    EXPECT_EQ(value(result.firstId + 1, QStringLiteral("Payee")).toString(), QStringLiteral("Payee"));
    EXPECT_EQ(value(result.firstId + 2, QStringLiteral("Payee")).toString(), QStringLiteral("Café"));
}

} // namespace
