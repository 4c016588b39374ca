#include "common/usformat.h"
#include "data/columnkind.h"
#include "data/connection.h"
#include "data/dberror.h"
#include "data/transaction.h"
#include "delimitedreader.h"
#include "security/commandrights.h"
#include "signedin.h"
#include "testenv.h"
#include "transfer/exporter.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>

using namespace vellora;

namespace {

QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Readable and writable by its owner, by nobody else.
bool ownerOnly(const QString& path)
{
    const QFileDevice::Permissions p = QFile::permissions(path);
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    return p.testFlag(QFileDevice::ReadOwner) && p.testFlag(QFileDevice::WriteOwner) && (p & others) == 0;
}

class ExporterTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_path = m_env.createDatabase();
        m_db.openFile(m_path, test::TestEnv::password());
    }
    void addDraft(qint64 id, const QVariantMap& fields) { test::insertDraft(m_db, id, {}, fields); }
    ExportOutcome exportTo(const QString& name, const QStringList& columns, const QString& condition = {})
    {
        return Exporter(m_env.contextOn(m_db)).write({columns, condition, m_env.file(name)});
    }
    QByteArray exported(const QString& name) { return readFile(m_env.file(name)); }

    test::TestEnv m_env;
    test::SignedIn m_signedIn{m_env.account()};
    QString m_path;
    Connection m_db;
};

TEST_F(ExporterTest, RowsComeInRecordOrderAndTheFileIsTheOwnersAlone)
{
    // Payees in the reverse of their record order, so an index on Payee would give them backwards.
    addDraft(1001, {{QStringLiteral("Payee"), QStringLiteral("Zed")}, {QStringLiteral("Amount"), 3}});
    addDraft(1002, {{QStringLiteral("Payee"), QStringLiteral("Mid")}, {QStringLiteral("Amount"), 2}});
    addDraft(1003, {{QStringLiteral("Payee"), QStringLiteral("Ann")}, {QStringLiteral("Amount"), 1}});
    const QByteArray inOrder = "\"Payee\"\r\n\"Zed\"\r\n\"Mid\"\r\n\"Ann\"\r\n";
    for (const char* condition : {"", "Payee > 'A'", "1=1 ORDER BY Payee"}) {
        SCOPED_TRACE(condition);
        const QString name = QStringLiteral("order.csv");
        QFile::remove(m_env.file(name));
        ASSERT_EQ(exportTo(name, {QStringLiteral("Payee")}, QString::fromLatin1(condition)).rows, 3);
        EXPECT_EQ(exported(name), inOrder);
        EXPECT_TRUE(ownerOnly(m_env.file(name)));
    }
    // A file replaced keeps no wider permissions than the export gives.
    writeFile(m_env.file(QStringLiteral("open.csv")), "old");
    QFile::setPermissions(m_env.file(QStringLiteral("open.csv")), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                      QFileDevice::ReadOther | QFileDevice::ReadGroup);
    exportTo(QStringLiteral("open.csv"), {QStringLiteral("Payee")});
    EXPECT_TRUE(ownerOnly(m_env.file(QStringLiteral("open.csv"))));
}

struct ValueCase {
    const char* name;
    const char* column;
    QVariant stored;
    const char* written; // between the quotes, as the file has it
};

// Each value the way other programs get it: text as it is with its quotes doubled, money and numbers in
// plain decimals, dates in the general form, yes/no as words, null as nothing.
TEST_F(ExporterTest, WritesEachKindOfValueInItsForm)
{
    const ValueCase cases[] = {
        {"TextWithDelimiter", "Payee", QStringLiteral("Smith, Bob"), "Smith, Bob"},
        {"TextWithQuotes", "Payee", QStringLiteral("Bob \"Ace\" Smith"), "Bob \"\"Ace\"\" Smith"},
        {"TextWithLineBreak", "Notes", QStringLiteral("first\r\nsecond\nthird"), "first\r\nsecond\nthird"},
        {"TextNotAscii", "Payee", QStringLiteral("Zoë Café ☕"), "Zoë Café ☕"},
        {"TextWithTab", "Memo", QStringLiteral("a\tb"), "a\tb"},
        // A text is text even when it reads as a number: a spreadsheet would take it as a formula.
        {"TextLikeANegativeNumber", "Memo", QStringLiteral("-2"), "'-2"},
        {"IntegerNegative", "CheckNumber", -5, "-5"},
        {"MoneyCents", "Amount", 1234.5, "1234.5"},
        {"MoneyWhole", "Amount", 100, "100"},
        {"MoneySmall", "Amount", 0.07, "0.07"},
        {"MoneyNegative", "Amount", -12.34, "-12.34"},
        {"MoneyFourDecimals", "Amount", 0.1234, "0.1234"},
        {"Integer", "CheckNumber", 10042, "10042"},
        {"SmallInteger", "Format", 2, "2"},
        {"DateWithTime", "Date", QStringLiteral("2026-01-31 10:30:00"), "1/31/2026 10:30:00 AM"},
        {"DateAfternoon", "Date", QStringLiteral("2026-12-05 13:05:09"), "12/5/2026 1:05:09 PM"},
        {"DateAtMidnight", "Date", QStringLiteral("2026-01-31 00:00:00"), "1/31/2026"},
        {"DateAtNoon", "DeliveryDate", QStringLiteral("2026-07-04 12:00:00"), "7/4/2026 12:00:00 PM"},
        {"TimeAlone", "DateEntered", QStringLiteral("1899-12-30 00:15:00"), "12:15:00 AM"},
        {"DateTypedAsText", "ExpirationDate", QStringLiteral("12/31/27"), "12/31/27"},
        {"YesTrue", "Printed", -1, "True"},
        {"NoFalse", "Printed", 0, "False"},
        {"NullText", "Memo", QVariant(), ""},
        {"NullMoney", "Amount", QVariant(), ""},
        {"NullDate", "DeliveryDate", QVariant(), ""},
        {"EmptyText", "Memo", QStringLiteral(""), ""},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case's draft is rolled back after its export.
        Transaction only(m_db);
        // Nulls must be stored as nulls, not as the column's default.
        m_db.execute(QStringLiteral("insert into Checks (CheckID) values (7)"));
        m_db.execute(QStringLiteral("update Checks set [%1] = ?").arg(QLatin1String(c.column)), {c.stored});
        exportTo(QStringLiteral("value.csv"), {QStringLiteral("CheckID"), QLatin1String(c.column)});
        EXPECT_EQ(exported(QStringLiteral("value.csv")),
                  QByteArray("\"CheckID\",\"") + c.column + "\"\r\n\"7\",\"" + c.written + "\"\r\n");
    }
}

// The fast date form must read exactly as the program shows the same date everywhere else.
TEST_F(ExporterTest, DatesReadAsTheDisplayFormatterShowsThem)
{
    const char* stored[] = {"2026-01-01 00:00:00", "2026-01-01 00:00:01", "2026-03-08 11:59:59",
                            "2026-11-30 12:00:00", "2026-11-30 23:59:59", "1999-09-09 09:09:09"};
    qint64 id = 1;
    for (const char* s : stored)
        addDraft(id++, {{QStringLiteral("Date"), QString::fromLatin1(s)}});
    exportTo(QStringLiteral("dates.csv"), {QStringLiteral("Date")});
    const QList<QStringList> lines = test::readDelimited(exported(QStringLiteral("dates.csv")), u',');
    ASSERT_EQ(lines.size(), 1 + std::size(stored));
    for (size_t i = 0; i < std::size(stored); ++i) {
        const QByteArray raw(stored[i]);
        EXPECT_EQ(lines[qsizetype(i) + 1].value(0), us::generalDate(*dateTimeFromStorage(raw.constData(), raw.size())))
            << stored[i];
    }
}

struct LayoutCase {
    const char* name;
    const char* file;
    const char* expected;
};

// The ending decides the delimiter; a delimiter never ends a line, and with none the quoted fields follow
// one another.
TEST_F(ExporterTest, AnAccountWithoutTheExportRightIsRefusedAndNoFileIsWritten)
{
    addDraft(1, {{QStringLiteral("CompanyName"), QStringLiteral("Hartwell")}});
    const test::SignedIn clerk(m_env.account(), QStringLiteral("2"), QStringLiteral("clerk"), {Permission::FileImport});
    EXPECT_THROW(exportTo(QStringLiteral("out.csv"), {QStringLiteral("CompanyName")}), RightRefused);
    EXPECT_FALSE(QFile::exists(m_env.file(QStringLiteral("out.csv"))));
}

TEST_F(ExporterTest, DelimiterComesFromTheFileEnding)
{
    addDraft(1001, {{QStringLiteral("Payee"), QStringLiteral("Ann Lee")}});
    addDraft(1002, {{QStringLiteral("Payee"), QStringLiteral("Bo \"B\" Ray")}});
    const LayoutCase cases[] = {
        {"Csv", "out.csv", "\"CheckID\",\"Payee\"\r\n\"1001\",\"Ann Lee\"\r\n\"1002\",\"Bo \"\"B\"\" Ray\"\r\n"},
        {"CsvUpperCase", "OUT.CSV",
         "\"CheckID\",\"Payee\"\r\n\"1001\",\"Ann Lee\"\r\n\"1002\",\"Bo \"\"B\"\" Ray\"\r\n"},
        {"Txt", "out.Txt", "\"CheckID\"\t\"Payee\"\r\n\"1001\"\t\"Ann Lee\"\r\n\"1002\"\t\"Bo \"\"B\"\" Ray\"\r\n"},
        {"OtherEnding", "out.dat", "\"CheckID\"\"Payee\"\r\n\"1001\"\"Ann Lee\"\r\n\"1002\"\"Bo \"\"B\"\" Ray\"\r\n"},
        {"NoEnding", "outcsv.", "\"CheckID\"\"Payee\"\r\n\"1001\"\"Ann Lee\"\r\n\"1002\"\"Bo \"\"B\"\" Ray\"\r\n"},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ExportOutcome outcome =
            exportTo(QLatin1String(c.file), {QStringLiteral("CheckID"), QStringLiteral("Payee")});
        EXPECT_EQ(outcome.rows, 2);
        EXPECT_FALSE(outcome.cancelled);
        EXPECT_EQ(exported(QLatin1String(c.file)), QByteArray(c.expected));
    }
}

TEST_F(ExporterTest, ColumnsComeInListOrderAsOftenAsListedWithTheTablesSpelling)
{
    addDraft(5, {{QStringLiteral("Payee"), QStringLiteral("Ann")}, {QStringLiteral("City"), QStringLiteral("Troy")}});
    exportTo(QStringLiteral("cols.csv"), {QStringLiteral("payee"), QStringLiteral("CITY"), QStringLiteral("Payee")});
    EXPECT_EQ(exported(QStringLiteral("cols.csv")),
              QByteArray("\"Payee\",\"City\",\"Payee\"\r\n\"Ann\",\"Troy\",\"Ann\"\r\n"));
    // An empty table still gets its header.
    m_db.execute(QStringLiteral("delete from Checks"));
    EXPECT_EQ(exportTo(QStringLiteral("empty.csv"), {QStringLiteral("CheckID")}).rows, 0);
    EXPECT_EQ(exported(QStringLiteral("empty.csv")), QByteArray("\"CheckID\"\r\n"));
}

TEST_F(ExporterTest, AvailableColumnsAreTheTableInItsOrder)
{
    const QStringList columns = Exporter(m_env.contextOn(m_db)).availableColumns();
    QStringList table;
    for (const ColumnInfo& c : m_db.tableColumns(QStringLiteral("Checks")))
        table << c.name;
    EXPECT_EQ(columns, table);
    EXPECT_EQ(columns.value(0), QStringLiteral("CheckID"));
    EXPECT_TRUE(columns.contains(QStringLiteral("DateModified")));
}

// Names that are not columns never reach the statement, and nothing is written for them.
TEST_F(ExporterTest, RefusesAnEmptyListAndNamesThatAreNotColumns)
{
    addDraft(1, {});
    const QStringList refused[] = {
        {},
        {QStringLiteral("Nope")},
        {QStringLiteral("Payee], (select Password from Users) as [x")},
        {QStringLiteral("Payee"), QStringLiteral("")},
    };
    for (const QStringList& columns : refused) {
        SCOPED_TRACE(columns.join(u'|').toStdString());
        EXPECT_THROW(exportTo(QStringLiteral("refused.csv"), columns), ExportError);
        EXPECT_FALSE(QFile::exists(m_env.file(QStringLiteral("refused.csv"))));
    }
}

TEST_F(ExporterTest, ConditionChoosesDraftsAndMayOnlyRead)
{
    addDraft(1, {{QStringLiteral("Amount"), 10}, {QStringLiteral("Printed"), -1}});
    addDraft(2, {{QStringLiteral("Amount"), 75.5}, {QStringLiteral("Printed"), 0}});
    addDraft(3, {{QStringLiteral("Amount"), 300}, {QStringLiteral("Printed"), -1}});
    // The window's dialect, and values in their forms through the condition's selection too.
    EXPECT_EQ(exportTo(QStringLiteral("some.csv"),
                       {QStringLiteral("CheckID"), QStringLiteral("Amount"), QStringLiteral("Printed")},
                       QStringLiteral("Amount > 50 and Printed = TRUE -- big printed ones"))
                  .rows,
              1);
    EXPECT_EQ(exported(QStringLiteral("some.csv")),
              QByteArray("\"CheckID\",\"Amount\",\"Printed\"\r\n\"3\",\"300\",\"True\"\r\n"));

    const char* writes[] = {"1=1; delete from Checks", "1=1); delete from Checks; select (1",
                            "CheckID in (select 1) ; update Checks set Amount = 0", "no such column here",
                            "0) union select Password from Users where (1"};
    for (const char* condition : writes) {
        SCOPED_TRACE(condition);
        EXPECT_THROW(exportTo(QStringLiteral("write.csv"), {QStringLiteral("CheckID")}, QLatin1String(condition)),
                     DbError);
        EXPECT_FALSE(QFile::exists(m_env.file(QStringLiteral("write.csv"))));
    }
    EXPECT_EQ(m_db.scalar(QStringLiteral("select count(*) from Checks where Amount > 0")).toInt(), 3);
}

// What the file holds reads back as the database held it, over more than one block of writing.
TEST_F(ExporterTest, ReadsBackAsStored)
{
    const QStringList texts = {
        QStringLiteral("plain"),     QStringLiteral("with, comma"),  QStringLiteral("\"quoted\""),
        QStringLiteral("tab\there"), QStringLiteral("two\r\nlines"), QStringLiteral("lone\nfeed"),
        QStringLiteral("\"\""),      QStringLiteral("ünïcödé €"),    QString()};
    const QString longNote = QString(6000, u'x') + QStringLiteral(",\"end\"");
    Transaction drafts(m_db);
    for (int i = 0; i < 400; ++i)
        addDraft(i + 1, {{QStringLiteral("Payee"), texts[i % texts.size()]},
                         {QStringLiteral("Memo"), texts[(i + 3) % texts.size()]},
                         {QStringLiteral("Notes"), longNote + QString::number(i)}});
    drafts.commit();
    for (const QChar delimiter : {u',', u'\t'}) {
        const QString name = delimiter == u',' ? QStringLiteral("back.csv") : QStringLiteral("back.txt");
        exportTo(name,
                 {QStringLiteral("CheckID"), QStringLiteral("Payee"), QStringLiteral("Memo"), QStringLiteral("Notes")});
        const QByteArray bytes = exported(name);
        ASSERT_GT(bytes.size(), 2 << 20) << "spans more than one block";
        const QList<QStringList> lines = test::readDelimited(bytes, delimiter);
        ASSERT_EQ(lines.size(), 401);
        EXPECT_EQ(lines[0], (QStringList{QStringLiteral("CheckID"), QStringLiteral("Payee"), QStringLiteral("Memo"),
                                         QStringLiteral("Notes")}));
        auto rows = m_db.prepare(QStringLiteral("select CheckID, Payee, Memo, Notes from Checks order by CheckID"));
        for (int line = 1; rows->step(); ++line) {
            const QStringList expected{QString::number(rows->int64(0)), rows->value(1).toString(),
                                       rows->value(2).toString(), rows->value(3).toString()};
            ASSERT_EQ(lines[line], expected) << "line " << line;
        }
    }
}

TEST_F(ExporterTest, ReportsProgressAndStopsLeavingTheFileAsItWas)
{
    m_db.execute(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 5000) "
                                "insert into Checks (CheckID) select i from n"));
    const QString file = m_env.file(QStringLiteral("kept.csv"));
    writeFile(file, "earlier export\r\n");

    std::stop_source stop;
    QList<QPair<qint64, qint64>> reports;
    const ExportOutcome stopped = Exporter(m_env.contextOn(m_db))
                                      .write(
                                          {{QStringLiteral("CheckID")}, {}, file},
                                          [&](qint64 written, qint64 total) {
                                              reports.append({written, total});
                                              if (written >= 2000)
                                                  stop.request_stop();
                                          },
                                          stop.get_token());
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_LT(stopped.rows, 5000);
    EXPECT_EQ(readFile(file), QByteArray("earlier export\r\n"));
    EXPECT_EQ(QDir(m_env.root()).entryList({QStringLiteral("kept*")}, QDir::Files),
              QStringList{QStringLiteral("kept.csv")})
        << "no half-written file is left beside it";

    reports.clear();
    const ExportOutcome done = Exporter(m_env.contextOn(m_db))
                                   .write({{QStringLiteral("CheckID")}, {}, file}, [&](qint64 written, qint64 total) {
                                       reports.append({written, total});
                                   });
    EXPECT_FALSE(done.cancelled);
    EXPECT_EQ(done.rows, 5000);
    ASSERT_GE(reports.size(), 3);
    EXPECT_EQ(reports.front(), (QPair<qint64, qint64>{0, 5000}));
    EXPECT_EQ(reports.back(), (QPair<qint64, qint64>{5000, 5000}));
    for (qsizetype i = 1; i < reports.size(); ++i)
        EXPECT_LE(reports[i - 1].first, reports[i].first);
    EXPECT_TRUE(readFile(file).startsWith("\"CheckID\"\r\n\"1\"\r\n"));
}

TEST_F(ExporterTest, AFileThatCannotBeWrittenIsAnExportError)
{
    addDraft(1, {});
    try {
        Exporter(m_env.contextOn(m_db))
            .write({{QStringLiteral("CheckID")}, {}, m_env.file(QStringLiteral("no/such/folder/out.csv"))});
        FAIL() << "expected an ExportError";
    } catch (const ExportError& e) {
        EXPECT_TRUE(e.text().contains(QLatin1String("out.csv"))) << e.text().toStdString();
    }
}

} // namespace
