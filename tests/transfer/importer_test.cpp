#include "common/displayformat.h"
#include "common/money.h"
#include "data/session.h"
#include "data/statement.h"
#include "importfixture.h"
#include "printing/amountwords.h"
#include "security/commandrights.h"
#include "smalldisk.h"
#include "transfer/exporter.h"
#include "transfer/importer.h"
#include "transfer/importsource.h"
#include "transfer/importundo.h"

#include <QDateTime>
#include <QFileInfo>

using namespace vellora;

namespace {

class ImporterTest : public test::ImportTest {
protected:
    // Writes the bytes to a fixture file and runs a fresh Importer on the fixture database, with
    // targets paired by position to the file's columns. The user ID "7" and the default payee are
    // what later assertions expect to find stamped into the records.
    ImportResult importText(const QByteArray& bytes, const QStringList& targets, bool skipHeader = false)
    {
        ImportRequest request;
        request.path = writeFile(bytes);
        request.targets = targets;
        request.skipHeader = skipHeader;
        request.userId = QStringLiteral("7");
        request.defaultPayee = QStringLiteral("Default Payee Co");
        Importer importer(m_env.contextOn(m_db), m_question);
        return importer.run(request);
    }
    // Splits a comma list into target names; for example "CompanyName,Payee" gives two entries.
    // Names are not trimmed, so the lists carry no spaces.
    static QStringList columns(const char* list) { return QString::fromLatin1(list).split(u','); }
};

TEST_F(ImporterTest, NumbersRecordsAfterTheLastAndCutsConvertsAndDefaultsByColumn)
{
    // A record already at 1041 makes the run number after it: the test expects firstId 1042 and
    // the records at 1043 and 1044, one per counted row.
    m_db.execute(QStringLiteral("insert into Checks (CheckID, CompanyName) values (1041, 'Earlier')"));
    // The header line is skipped and the blank line between the records is not counted, so
    // Ostrander Farms is row 2. Notes is mapped twice, and EnteredBy is mapped to a column holding
    // 99.
    const ImportResult result =
        importText("Company,State,Amount,Number,Note A,Note B,Card,Date,Entered By\r\n"
                   "\"Hartwell Supply, Inc\",txs,12.50,,first,second,,1/31/26,99\r\n"
                   "\r\n"
                   "Ostrander Farms,MN,lots,17,,only,4111111111111111,,99\r\n",
                   columns("CompanyName,State,Amount,CheckNumber,Notes,Notes,CreditCardNumber,Date,EnteredBy"), true);
    ASSERT_TRUE(result.isComplete()) << result.message().toStdString();
    EXPECT_EQ(result.firstId, 1042);
    EXPECT_EQ(result.imported, 2);
    // "lots" is no amount: named, not stored as 0 behind the operator's back.
    EXPECT_EQ(result.message(), QStringLiteral("Data imported successfully.\r\n2 records imported.\r\n"
                                               "1 value left out: row 2 Amount (not a number)."));
    // isWhole is false because of the lost Amount, while isComplete above still holds: the two
    // flags tell a finished run apart from one that kept every value.
    EXPECT_FALSE(result.isWhole());

    // The first imported record is firstId + 1.
    EXPECT_EQ(value(1043, QStringLiteral("CompanyName")).toString(), QStringLiteral("Hartwell Supply, Inc"));
    // The three-letter txs is cut to tx and kept in lower case; it is not refused or asked about,
    // unlike the too-long values of a later test.
    EXPECT_EQ(value(1043, QStringLiteral("State")).toString(), QStringLiteral("tx"));
    EXPECT_DOUBLE_EQ(value(1043, QStringLiteral("Amount")).toDouble(), 12.5);
    // An empty CheckNumber is stored as 0.
    EXPECT_EQ(value(1043, QStringLiteral("CheckNumber")).toLongLong(), 0);
    // The two columns mapped to Notes are joined with one space; in row 2 the empty first note
    // adds no leading space, which gives "only".
    EXPECT_EQ(value(1043, QStringLiteral("Notes")).toString(), QStringLiteral("first second"));
    EXPECT_EQ(value(1043, QStringLiteral("Date")).toDateTime(), QDateTime(QDate(2026, 1, 31), QTime(0, 0)));
    // Format, PrintOnCheck, SigReq, Payee and Printed are not mapped and take the run's defaults;
    // Payee comes from the request's defaultPayee.
    EXPECT_EQ(value(1043, QStringLiteral("Format")).toInt(), 0);
    EXPECT_EQ(value(1043, QStringLiteral("PrintOnCheck")).toString(), QStringLiteral("Company"));
    EXPECT_EQ(value(1043, QStringLiteral("SigReq")).toString(), QStringLiteral("Not Required"));
    EXPECT_EQ(value(1043, QStringLiteral("Payee")).toString(), QStringLiteral("Default Payee Co"));
    EXPECT_EQ(value(1043, QStringLiteral("Printed")).toInt(), 0);
    // A mapped EnteredBy is outside the import's columns: the signed-in user's ID is stamped.
    EXPECT_EQ(value(1043, QStringLiteral("EnteredBy")).toString(), QStringLiteral("7"));
    // DateEntered is the environment clock's fixed time; the empty Date of row 2 below falls back
    // to the same day at midnight.
    EXPECT_EQ(value(1043, QStringLiteral("DateEntered")).toDateTime(), QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53)));

    // The unreadable "lots" leaves Amount at 0, and the message above names it as left out.
    EXPECT_DOUBLE_EQ(value(1044, QStringLiteral("Amount")).toDouble(), 0);
    EXPECT_EQ(value(1044, QStringLiteral("CheckNumber")).toLongLong(), 17);
    EXPECT_EQ(value(1044, QStringLiteral("Notes")).toString(), QStringLiteral("only"));
    // Format is unmapped in both rows; the test expects 0 for the row without a card number and 2
    // for the row with one.
    EXPECT_EQ(value(1044, QStringLiteral("Format")).toInt(), 2);
    EXPECT_EQ(value(1044, QStringLiteral("Date")).toDateTime(), QDateTime(QDate(2026, 3, 14), QTime(0, 0)));
}

TEST_F(ImporterTest, EmptyTableStartsAt1001)
{
    // With no records in Checks, the first imported record gets 1001.
    ASSERT_TRUE(importText("a,b\n", columns("CompanyName,Payee")).isComplete());
    EXPECT_EQ(m_db.scalar(QStringLiteral("select min(CheckID) from Checks")).toLongLong(), 1001);
}

TEST_F(ImporterTest, AnAccountWithoutTheImportRightIsRefusedAndNothingIsStored)
{
    // While clerk is in scope, the signed-in account holds only FileExport, so the run throws
    // RightRefused and no row is stored.
    const test::SignedIn clerk(m_env.account(), QStringLiteral("2"), QStringLiteral("clerk"), {Permission::FileExport});
    EXPECT_THROW(importText("a,b\n", columns("CompanyName,Payee")), RightRefused);
    EXPECT_EQ(count(), 0);
}

TEST_F(ImporterTest, TooLongValuesAskAndFollowTheChoice)
{
    // 101 N's are too long for CompanyName. The file also holds an 11-digit PostalCode in row 2
    // and the long name again as a PostalCode in row 3.
    const QByteArray longName(101, 'N');
    const QByteArray file = "Header,Zip\n" + longName + ",1\n\nshort,12345678901\nkept," + longName + "\n";
    // Answers are taken in the order the questions are asked: row 1 skips the whole record and row
    // 2 skips the field. NoChoice for row 3 ends the same way as skipping the field: the value is
    // left null and listed.
    m_question.answers = {PromptResult::SkipRecord, PromptResult::SkipField, PromptResult::NoChoice};
    const ImportResult result = importText(file, columns("CompanyName,PostalCode"), true);
    ASSERT_TRUE(result.isComplete());
    // Empty lines and the skipped header do not count as rows.
    EXPECT_EQ(m_question.asked, QStringList({QStringLiteral("COMPANYNAME 1"), QStringLiteral("POSTALCODE 2"),
                                             QStringLiteral("POSTALCODE 3")}));
    EXPECT_EQ(result.imported, 2);
    // skippedRows names only row 1, the record left out by its answer; the two skipped fields are
    // not counted here.
    EXPECT_EQ(result.skippedRows, QList<qint64>{1});
    EXPECT_EQ(count(), 2);
    // short is row 2 and is stored at 1002, since IDs follow the counted rows; with only two
    // records present, nothing holds 1001.
    EXPECT_EQ(value(1002, QStringLiteral("CompanyName")).toString(), QStringLiteral("short"));
    EXPECT_TRUE(value(1002, QStringLiteral("PostalCode")).isNull());
    EXPECT_EQ(value(1003, QStringLiteral("CompanyName")).toString(), QStringLiteral("kept"));
    EXPECT_TRUE(value(1003, QStringLiteral("PostalCode")).isNull());
    EXPECT_EQ(result.message(),
              QStringLiteral("Data imported successfully.\r\n2 records imported.\r\n1 record skipped, in row 1.\r\n"
                             "2 values left out: row 2 PostalCode (too long), row 3 PostalCode (too long)."));
}

TEST_F(ImporterTest, AFullDiskIsToldAsSuchNotAsAFaultOfTheFile)
{
    // The fixture database is closed so that its file can be copied onto a file system only 256
    // KiB bigger than it.
    m_db.close();
    const test::SmallDisk disk(m_env.file(QStringLiteral("disk")), QFileInfo(m_path).size() + 256 * 1024);
    // Where no such small file system can be made, the test is skipped rather than failed.
    if (!disk.ok())
        GTEST_SKIP() << "no small file system to fill: " << disk.why().toStdString();
    const QString onDisk = disk.path() + QStringLiteral("/VL50.mdb");
    ASSERT_TRUE(QFile::copy(m_path, onDisk));
    // Reopened from the small disk, the connection is where the import writes.
    m_db.openFile(onDisk, test::TestEnv::password());
    QByteArray file;
    // 20000 rows of about 60 bytes each, over a megabyte of text, are far more than the 256 KiB
    // left free.
    for (int i = 0; i < 20000; ++i)
        file += "Company number " + QByteArray::number(i) + ",A note long enough to fill the disk soon\n";
    const ImportResult result = importText(file, columns("CompanyName,Notes"));
    EXPECT_FALSE(result.isComplete());
    // The system's own out-of-space text reaches the message, and the generic
    // problem-with-the-file line does not.
    EXPECT_TRUE(result.message().contains(QStringLiteral("No space left on device"))) << result.message().toStdString();
    EXPECT_FALSE(result.message().contains(Importer::problemMessage())) << result.message().toStdString();
    // Nothing stays stored; the rows written before the disk filled are not kept.
    EXPECT_EQ(count(), 0);
}

TEST_F(ImporterTest, CancelLeavesTheTableAsItWas)
{
    // A record at 1000 shows that a cancelled run leaves existing rows alone.
    m_db.execute(QStringLiteral("insert into Checks (CheckID, CompanyName) values (1000, 'Before')"));
    m_question.answers = {PromptResult::Cancel};
    // Row 4 holds 51 c's, too long for ContactName, so the one queued answer, Cancel, is given
    // there after three rows were read.
    const ImportResult result =
        importText("one\ntwo\nthree\n" + QByteArray(51, 'c') + "\nfive\n", columns("ContactName"));
    EXPECT_TRUE(result.cancelled);
    // The result keeps where the run stopped: the upper-cased column and the counted row.
    EXPECT_EQ(result.tooLongColumn, QStringLiteral("CONTACTNAME"));
    EXPECT_EQ(result.tooLongRow, 4);
    // Only the record at 1000 remains, so rows 1 to 3 were taken back.
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(result.message(), QStringLiteral("The import was cancelled. No records were imported."));
    // A transaction depth of 0 shows that the run left no transaction open after cancelling.
    EXPECT_EQ(m_db.session()->transactionDepth(), 0);
}

TEST_F(ImporterTest, CancelTokenEndsTheRunWithNothingStored)
{
    QByteArray file;
    // 2000 one-column rows, enough for several progress reports before the end.
    for (int i = 0; i < 2000; ++i)
        file += "Company " + QByteArray::number(i) + "\n";
    ImportRequest request;
    request.path = writeFile(file);
    request.targets = {QStringLiteral("CompanyName")};
    std::atomic<bool> cancel{false};
    qint64 lastSeen = 0;
    Importer importer(m_env.contextOn(m_db), m_question);
    importer.setCancelToken(&cancel);
    // Each progress report checks that the table's count equals the run's own record count; at 512
    // the callback sets the token.
    importer.setProgress([&](const ImportProgress& p) {
        lastSeen = p.records;
        EXPECT_EQ(count(), p.records); // the run's own rows are visible to it, inside its transaction
        if (p.records >= 512)
            cancel = true;
    });
    const ImportResult result = importer.run(request);
    EXPECT_TRUE(result.cancelled);
    // 512 is the last report seen, so once the token was set the run stopped before reporting
    // again.
    EXPECT_EQ(lastSeen, 512);
    // After the run, the 512 rows that were visible inside it are gone.
    EXPECT_EQ(count(), 0);
}

TEST_F(ImporterTest, RefusedRecordsAndUnconvertedFieldsAreCountedAndNamed)
{
    // The trigger aborts any insert whose CompanyName is REFUSE, so row 2 fails in the database
    // itself.
    m_db.executeScript(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON Checks WHEN NEW.CompanyName = "
                                      "'REFUSE' BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    const ImportResult result =
        importText("ok,1/2/26\nREFUSE,1/2/26\nbad date,31st of never\nok too,\n", columns("CompanyName,DeliveryDate"));
    ASSERT_TRUE(result.isComplete());
    // imported counts the three stored rows; the refused row 2 does not stop the rows after it.
    EXPECT_EQ(result.imported, 3);
    EXPECT_EQ(result.refusedRows, QList<qint64>{2});
    // Only row 3's date is listed as lost; the empty date in row 4 is not named.
    EXPECT_EQ(result.lostValues, (QList<LostValue>{{3, QStringLiteral("DeliveryDate"), QStringLiteral("not a date")}}));
    EXPECT_EQ(count(), 3);
    // Row 3 is still stored, at 1003, with its DeliveryDate left null.
    EXPECT_TRUE(value(1003, QStringLiteral("DeliveryDate")).isNull());
    EXPECT_EQ(result.message(), QStringLiteral("Data imported successfully.\r\n3 records imported.\r\n"
                                               "1 record refused by the database, in row 2.\r\n"
                                               "1 value left out: row 3 DeliveryDate (not a date)."));
}

TEST_F(ImporterTest, NumbersAndYesNoValuesAreReadOrNamedAsLost)
{
    // Each case gives the column a value is mapped to, the text as typed, and what the column
    // should hold.
    struct Case {
        const char* column;
        const char* text;
        QVariant stored; // invalid: lost, and the column keeps its default
    };
    // Printed reads True, Yes, On, -1 and 1 as -1, and their opposites and 0 as 0; anything else
    // is lost. Amount accepts $, thousands commas and 922337203685477, but no negative, suffix,
    // comma decimal or exponent. The whole-number columns lose the larger values and the negative
    // CheckNumber.
    const Case cases[] = {
        {"Printed", "True", -1},
        {"Printed", "false", 0},
        {"Printed", "Yes", -1},
        {"Printed", "NO", 0},
        {"Printed", "On", -1},
        {"Printed", "off", 0},
        {"Printed", "-1", -1},
        {"Printed", "1", -1},
        {"Printed", "0", 0},
        {"Printed", "maybe", {}},
        {"Printed", "2", {}},
        {"Amount", "12.50", 12.5},
        {"Amount", "$1,234.56", 1234.56},
        {"Amount", "922337203685477", 922337203685477.0},
        // A draft pays: a negative amount is left out and named, however it is written.
        {"Amount", "-12.50", {}},
        {"Amount", "(12.50)", {}},
        {"Amount", "$12.50-", {}},
        {"Amount", "12.50 USD", {}},
        {"Amount", "1.234,56", {}},
        {"Amount", "1e16", {}},
        {"CheckNumber", "99999999", 99999999},
        {"CheckNumber", "99999999999", {}},
        {"CheckNumber", "-5", {}},
        {"ReIssueDay", "31", 31},
        {"ReIssueDay", "1250", {}},
        {"ReIssue", "12", 12},
        {"ReIssue", "40000", {}},
        {"Format", "1", 1},
        {"Format", "1250", {}},
    };
    // One run per value, so each names its own row 1.
    ImportRequest request;
    // One importer and one request serve every case; only the path and the targets change between
    // runs.
    Importer importer(m_env.contextOn(m_db), m_question);
    for (qsizetype i = 0; i < qsizetype(std::size(cases)); ++i) {
        const Case& c = cases[i];
        // Each value is quoted in its own file, so the comma in $1,234.56 stays inside the field;
        // the first column, x, gets an empty target.
        request.path = writeFile("x,\"" + QByteArray(c.text) + "\"\n", QStringLiteral("one%1.csv").arg(i));
        request.targets = {QString(), QString::fromLatin1(c.column)};
        const ImportResult result = importer.run(request);
        ASSERT_TRUE(result.isComplete()) << c.column << " " << c.text;
        // The single record of each run is the one right after firstId.
        const qint64 id = result.firstId + 1;
        // A valid stored value means the text should be read, so the run must be whole and the
        // record must hold that number.
        if (c.stored.isValid()) {
            EXPECT_TRUE(result.isWhole()) << c.column << " " << c.text << ": " << result.message().toStdString();
            EXPECT_DOUBLE_EQ(value(id, QString::fromLatin1(c.column)).toDouble(), c.stored.toDouble())
                << c.column << " " << c.text;
        } else {
            EXPECT_EQ(result.lostValues.size(), 1) << c.column << " " << c.text;
            // The third CRLF-separated line of the message, up to its colon, must be the
            // single-loss line; for example, "1 value left out: row 1 Amount (not a number)" gives
            // "1 value left out".
            EXPECT_EQ(result.message().section(QStringLiteral("\r\n"), 2).section(u':', 0, 0),
                      QStringLiteral("1 value left out"))
                << c.column << " " << c.text;
            EXPECT_TRUE(result.message().contains(QStringLiteral("row 1 ") + QString::fromLatin1(c.column)))
                << result.message().toStdString();
            // A lost value leaves the column at its default, which reads as 0 here.
            EXPECT_EQ(value(id, QString::fromLatin1(c.column)).toDouble(), 0) << c.column << " " << c.text;
        }
    }
    // Every run stored its record, whether a value was lost or not, so the table holds one row per
    // case.
    EXPECT_EQ(count(), qint64(std::size(cases)));
}

TEST_F(ImporterTest, AmountsGoThroughImportStorageDisplayAndExportExactly)
{
    // Each case follows one typed amount: exact is the text it is stored and exported as, shown is
    // its money display, and words is its spelled-out form, empty where that is not checked.
    const struct {
        const char* typed;
        const char* exact; // as stored and exported
        const char* shown;
        const char* words;
    } cases[] = {
        // From a trillion on, the words leave the figures out; the cents stay.
        {"99999999999999.75", "99999999999999.75", "$99,999,999,999,999.75", "Dollars and 75 Cents"},
        {"0.00005", "0.0001", "$0.00", ""},
        {"0.00015", "0.0002", "$0.00", ""},
        {"$1,234.5678", "1234.5678", "$1,234.57", "One Thousand Two Hundred Thirty Four Dollars and 57 Cents"},
        {"12.345", "12.345", "$12.35", ""},
    };
    // Stored amounts keep four decimals and round halves upward: 0.00005 becomes 0.0001 and
    // 0.00015 becomes 0.0002, while 1234.5678 keeps all four. Quoting keeps the comma of
    // $1,234.5678 inside its field.
    QByteArray file;
    for (const auto& c : cases)
        file += "\"" + QByteArray(c.typed) + "\"\n";
    const ImportResult result = importText(file, columns("Amount"));
    ASSERT_TRUE(result.isWhole()) << result.message().toStdString();

    auto rows = m_db.prepare(QStringLiteral("select Amount from Checks order by CheckID"));
    for (const auto& c : cases) {
        // Rows come back in CheckID order, which is the order they were typed.
        ASSERT_TRUE(rows->step()) << c.typed;
        const QVariant stored = rows->value(0);
        // Money::fromVariant reads the stored value back, and its toString must give the exact
        // text.
        const std::optional<Money> amount = Money::fromVariant(stored);
        ASSERT_TRUE(amount) << c.typed;
        EXPECT_EQ(amount->toString(), QString::fromLatin1(c.exact)) << c.typed;
        // The money display rounds to cents: 1234.5678 shows as $1,234.57 and 12.345 as $12.35.
        EXPECT_EQ(displayText(stored, DisplayFormat::Money), QString::fromLatin1(c.shown)) << c.typed;
        // Only cases with words are checked in words, and the result is trimmed before comparing.
        if (*c.words != 0) {
            EXPECT_EQ(udf_strNum2Words(m_env.prompter(), *amount, QStringLiteral("Dollars "), QStringLiteral("Cents"))
                          .trimmed(),
                      QString::fromLatin1(c.words))
                << c.typed;
        }
    }

    const QString out = m_env.file(QStringLiteral("amounts.csv"));
    // Exporting just the Amount column writes a quoted header and then each value quoted in its
    // exact stored text, with CRLF line ends.
    Exporter(m_env.contextOn(m_db)).write({{QStringLiteral("Amount")}, {}, out});
    QFile exported(out);
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    QByteArray expected = "\"Amount\"\r\n";
    for (const auto& c : cases)
        expected += "\"" + QByteArray(c.exact) + "\"\r\n";
    EXPECT_EQ(exported.readAll(), expected);
}

TEST_F(ImporterTest, AnExportedFileImportsBackWithEveryValue)
{
    // Printed drafts and unprinted ones, quotes, line breaks, times, cents and empty values.
    m_db.execute(QStringLiteral(
        "insert into Checks (CheckID, CompanyName, ContactName, Address, City, State, PostalCode, Payee, Amount, "
        "CheckNumber, [Date], Memo, Notes, DeliveryStatus, DeliveryDate, PrintOnCheck, SigReq, Format, RoutingNumber, "
        "AccountNumber, CreditCardNumber, ExpirationDate, BankName, BankState, User1, ReIssue, ReIssueDay, Printed, "
        "DateModified) values (2001, 'Hartwell \"Supply\", Inc', 'Ann', '1 Main St', 'Duluth', 'MN', '55802', 'Bob', "
        "1234.5678, 10452, #1/31/26 4:15:07 PM#, 'rent', 'two' || char(13, 10) || 'lines', 'Sent', #2/1/26#, "
        "'Company', 'Not Required', 2, '021000021', '12345', '4111111111111111', '12/28', 'First Bank', 'MN', "
        "'North', 3, 15, TRUE, #2/2/26 8:00 AM#)"));
    // A second record with few values, an unprinted draft with a Payee print choice, so that the
    // export also carries empty fields.
    m_db.execute(QStringLiteral("insert into Checks (CheckID, CompanyName, Amount, Printed, Format, [Date], "
                                "PrintOnCheck, SigReq, ReIssueDay) values (2002, 'Ostrander', 0.01, FALSE, 0, "
                                "#3/1/26#, 'Payee', 'Required', 0)"));
    Exporter exporter(m_env.contextOn(m_db));
    // Every column the exporter offers is exported and then imported back, by position, into the
    // column of the same name.
    const QStringList all = exporter.availableColumns();
    const QString file = m_env.file(QStringLiteral("drafts.csv"));
    ASSERT_EQ(exporter.write({all, {}, file}).rows, 2);

    ImportRequest request;
    request.path = file;
    // The export wrote a header line, which the import must skip.
    request.skipHeader = true;
    request.targets = all;
    Importer importer(m_env.contextOn(m_db), m_question);
    const ImportResult result = importer.run(request);
    ASSERT_TRUE(result.isWhole()) << result.message().toStdString();
    // The import stamps its own record number, who entered the draft and when.
    const QStringList stamped{QStringLiteral("CheckID"), QStringLiteral("EnteredBy"), QStringLiteral("DateEntered"),
                              QStringLiteral("ModifiedBy")};
    for (qint64 original : {2001, 2002}) {
        // Copies follow the originals in order after firstId: 2001 maps to firstId + 1 and 2002 to
        // firstId + 2.
        const qint64 copy = result.firstId + 1 + (original - 2001);
        for (const QString& column : all) {
            if (stamped.contains(column))
                continue;
            // Each unstamped column must read back equal, including the quoted name, the CRLF in
            // Notes and the times.
            EXPECT_EQ(value(copy, column), value(original, column)) << original << " " << column.toStdString();
        }
    }
}

TEST_F(ImporterTest, ARunRemembersItsContentUntilItIsUndone)
{
    ImportRequest request;
    // Three rows under one name; the same bytes under another name, and a file with one row
    // changed, follow.
    request.path = writeFile("a\nb\nc\n", QStringLiteral("first.csv"));
    request.targets = columns("CompanyName");
    Importer importer(m_env.contextOn(m_db), m_question);
    const ImportResult result = importer.run(request);
    ASSERT_TRUE(result.isWhole()) << result.message().toStdString();

    const QString same = writeFile("a\nb\nc\n", QStringLiteral("again.csv"));
    const QString other = writeFile("a\nb\nd\n", QStringLiteral("other.csv"));
    // Different content and a missing file both find no earlier import.
    EXPECT_FALSE(earlierImportOf(m_db, contentChecksum(other)));
    EXPECT_FALSE(earlierImportOf(m_db, contentChecksum(m_env.file(QStringLiteral("missing.csv")))));
    // The same content under another name does match, since the check goes by content checksum.
    const std::optional<EarlierImport> earlier = earlierImportOf(m_db, contentChecksum(same));
    ASSERT_TRUE(earlier);
    const QString day = m_env.clock().now().toString(QStringLiteral("MM/dd/yyyy"));
    // For the file that was itself imported, the text names it once; for another name, it adds
    // that the content is the same. Both texts give the day, the run and the draft count.
    EXPECT_EQ(earlierImportText(request.path, *earlier),
              QStringLiteral("first.csv was imported on %1 as run %2 (3 drafts).").arg(day).arg(result.runId));
    EXPECT_EQ(earlierImportText(same, *earlier),
              QStringLiteral("again.csv, the same content as first.csv, was imported on %1 as run %2 (3 drafts).")
                  .arg(day)
                  .arg(result.runId));

    // An undone run's content may come again without a word.
    ASSERT_TRUE(ImportUndo(m_env.contextOn(m_db)).undo(result.runId).undone);
    // Once the run is undone, its checksum no longer matches.
    EXPECT_FALSE(earlierImportOf(m_db, contentChecksum(same)));
}

TEST_F(ImporterTest, UndoLastImportAsksThenTakesTheLastRunBackWhole)
{
    ScriptedPrompter& asker = m_env.prompter();
    // The undo works through the scripted prompter, whose last() shows the latest question or
    // notice.
    ImportUndo undo(WorkContext{m_db, m_env.account(), asker});
    // With no run yet, undoLast returns false and says so.
    EXPECT_FALSE(undo.undoLast());
    EXPECT_EQ(asker.last().text, QStringLiteral("There is no import to undo."));

    const ImportResult first = importText("a\nb\n", columns("CompanyName"));
    const ImportResult second = importText("c\nd\ne\n", columns("CompanyName"));
    // Run IDs count from 1 in the order the runs were made.
    ASSERT_EQ(first.runId, 1);
    ASSERT_EQ(second.runId, 2);
    EXPECT_EQ(undo.lastRun(), 2);

    asker.clear();
    // Answering No keeps both runs, and all 5 records stay.
    asker.answer(Answer::No);
    EXPECT_FALSE(undo.undoLast());
    EXPECT_EQ(asker.last().text, QStringLiteral("Remove the 3 drafts of import run 2?"));
    EXPECT_EQ(asker.last().title, QStringLiteral("Undo Last Import"));
    EXPECT_EQ(count(), 5);

    asker.answer(Answer::Yes);
    // Yes removes only run 2's three drafts and moves them to Checks_Deleted, and run 1 becomes
    // the last run.
    EXPECT_TRUE(undo.undoLast());
    EXPECT_EQ(asker.last().text, QStringLiteral("Import run 2 undone: 3 drafts removed."));
    EXPECT_EQ(m_db.scalar(QStringLiteral("select group_concat(CompanyName) from Checks")).toString(),
              QStringLiteral("a,b"));
    EXPECT_EQ(m_db.scalar(QStringLiteral("select count(*) from Checks_Deleted")).toInt(), 3);
    EXPECT_EQ(undo.lastRun(), 1);

    // The last run now is the first; a draft of it printed since holds it back.
    m_db.execute(QStringLiteral("update Checks set Printed = TRUE where CompanyName = 'b'"));
    asker.answer(Answer::Yes);
    EXPECT_FALSE(undo.undoLast());
    // The notice lists the printed draft's ID, and the count of 2 shows that nothing of run 1 was
    // removed.
    EXPECT_EQ(
        asker.last().text,
        QStringLiteral("Import run 1 was not undone: drafts printed since the import: %1.").arg(first.firstId + 2));
    EXPECT_EQ(count(), 2);
    // The refused undo leaves no transaction open.
    EXPECT_EQ(m_db.session()->transactionDepth(), 0);

    // A clerk holding only CheckDelete is refused the undo with RightRefused.
    const test::SignedIn clerk(m_env.account(), QStringLiteral("2"), QStringLiteral("clerk"),
                               {Permission::CheckDelete});
    EXPECT_THROW(undo.undoLast(), RightRefused);
}

TEST_F(ImporterTest, ViewsHearOfTheNewRowsOnlyAfterTheCommit)
{
    std::vector<qint64> heard;
    // Collects every inserted ID that the session reports for Checks.
    auto subscription = m_db.session()->subscribeChecks(
        [&](const RowChanges& c) { heard.insert(heard.end(), c.inserted.begin(), c.inserted.end()); });
    ASSERT_TRUE(importText("a\nb\n", columns("CompanyName")).isComplete());
    // Both new IDs are heard once each, in order, by the time the run returns.
    EXPECT_EQ(heard, (std::vector<qint64>{1001, 1002}));
}

TEST_F(ImporterTest, DatabaseFileImportsItsChecksTableByPosition)
{
    // A second database with the same schema, given one record and an older schema version.
    const QString source = m_env.createDatabase(QStringLiteral("other.mdb"));
    {
        Connection other;
        other.openFile(source, test::TestEnv::password());
        other.execute(QStringLiteral("insert into Checks (CheckID, CompanyName, ContactName, Amount, CreditCardNumber, "
                                     "Format, Date, Printed) values (5, 'Quoted \"Co\"', 'Ann', 99.95, '4111', 0, "
                                     "'2026-02-03 10:00:00', -1)"));
        // A file from an older version, which opening it for use would bring up to date.
        other.execute(QStringLiteral("update DbInfo set Value = '1' where Name = 'SchemaVersion'"));
        other.close();
    }
    // Reads the whole source file, or nothing if it cannot be opened, to show later that the
    // import did not change it.
    const auto bytes = [&source] {
        QFile f(source);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray before = bytes();
    ASSERT_FALSE(before.isEmpty());
    // The source's column list has one name per Checks column, so the targets can pair by
    // position.
    EXPECT_EQ(ImportSource::columns(source, u',', u'"').names.size(),
              m_db.tableColumns(QStringLiteral("Checks")).size());
    // Map every source column to the column of the same name.
    QStringList targets;
    for (const ColumnInfo& c : m_db.tableColumns(QStringLiteral("Checks")))
        targets.append(c.name);
    // With the first column unmapped, the record is checked at 1001 rather than under the source's
    // CheckID of 5.
    targets[0].clear();
    ImportRequest request;
    request.path = source;
    request.kind = ImportFileKind::Database;
    request.targets = targets;
    request.userId = QStringLiteral("3");
    Importer importer(m_env.contextOn(m_db), m_question);
    const ImportResult result = importer.run(request);
    ASSERT_TRUE(result.isComplete()) << result.message().toStdString();
    EXPECT_EQ(result.imported, 1);
    // The quoted name, the amount, the text date and the -1 for Printed come through as they were
    // stored.
    EXPECT_EQ(value(1001, QStringLiteral("CompanyName")).toString(), QStringLiteral("Quoted \"Co\""));
    EXPECT_DOUBLE_EQ(value(1001, QStringLiteral("Amount")).toDouble(), 99.95);
    EXPECT_EQ(value(1001, QStringLiteral("Date")).toDateTime(), QDateTime(QDate(2026, 2, 3), QTime(10, 0)));
    EXPECT_EQ(value(1001, QStringLiteral("Printed")).toInt(), -1);
    // A database import keeps the mapped format, and sets no PrintOnCheck.
    EXPECT_EQ(value(1001, QStringLiteral("Format")).toInt(), 0);
    EXPECT_TRUE(value(1001, QStringLiteral("PrintOnCheck")).isNull());
    EXPECT_EQ(value(1001, QStringLiteral("EnteredBy")).toString(), QStringLiteral("3"));
    // The source was only read.
    EXPECT_EQ(bytes(), before);

    // The same request pointed at the open database file itself is refused with an error, and no
    // record is added.
    request.path = m_path;
    const ImportResult self = importer.run(request);
    EXPECT_EQ(self.error, QStringLiteral("The import file is the database in use."));
    EXPECT_EQ(count(), 1);
}

TEST_F(ImporterTest, ADatabaseFileWhoseChecksIsAViewIsRefused)
{
    // A second database whose Checks is replaced by a view that counts up from 1 without end.
    const QString source = m_env.createDatabase(QStringLiteral("view.mdb"));
    {
        Connection other;
        other.openFile(source, test::TestEnv::password());
        // A view that never ends, where the drafts' table should be.
        other.execute(QStringLiteral("alter table Checks rename to Checks_Kept"));
        other.execute(QStringLiteral("create view Checks as with recursive n(CheckID) as (select 1 union all "
                                     "select CheckID + 1 from n) select CheckID from n"));
        other.close();
    }
    const QString refusal = QStringLiteral("its Checks is a view, not a table");
    // ImportSource::columns refuses it when listing columns, and run refuses it too; the run can
    // only return if it stops before reading the view's rows out.
    EXPECT_TRUE(ImportSource::columns(source, u',', u'"').message.contains(refusal))
        << ImportSource::columns(source, u',', u'"').message.toStdString();
    ImportRequest request;
    request.path = source;
    request.kind = ImportFileKind::Database;
    request.targets = QStringList{QString(), QStringLiteral("CompanyName")};
    request.userId = QStringLiteral("3");
    Importer importer(m_env.contextOn(m_db), m_question);
    const ImportResult result = importer.run(request);
    EXPECT_TRUE(result.error.contains(refusal)) << result.error.toStdString();
    EXPECT_EQ(count(), 0);
}

TEST_F(ImporterTest, ARecordTooLargeToReadIsRefusedByItsRowAndNothingIsImported)
{
    // 3 << 20 gives 3 MiB of x on one line, which the message calls longer than 1 MB.
    const QByteArray huge(3 << 20, 'x');
    const ImportResult result =
        importText("Company\nfirst\nsecond\n" + huge + "\nlast\n", columns("CompanyName"), true);
    EXPECT_FALSE(result.isComplete());
    EXPECT_EQ(result.message(), QStringLiteral("0 - Row 3 of the file is longer than 1 MB, far more than any column "
                                               "holds.\r\nThere was a problem with the import file."));
    // Even the rows read before it are not kept, and no transaction is left open.
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(m_db.session()->transactionDepth(), 0);
}

TEST_F(ImporterTest, AFileThatCannotBeReadIsAProblemNotASuccess)
{
    ImportRequest request;
    // A path in the environment's folder where no file was written.
    request.path = m_env.file(QStringLiteral("missing.csv"));
    request.targets = {QStringLiteral("CompanyName")};
    Importer importer(m_env.contextOn(m_db), m_question);
    const ImportResult result = importer.run(request);
    EXPECT_FALSE(result.isComplete());
    // The message starts with the path that could not be read and ends with the generic problem
    // line.
    EXPECT_TRUE(result.message().startsWith(QStringLiteral("Invalid file: ") + request.path));
    EXPECT_TRUE(result.message().endsWith(QStringLiteral("\r\nThere was a problem with the import file.")));
}

} // namespace

namespace {

// Enough records for the run to rebuild the search indexes at its end instead of row by row. Every
// third amount has more than four decimals and every fifth record is marked printed with a 1, which the
// drafts keep as 2.1235 and -1.
QByteArray manyDrafts(int rows, const QByteArray& lastCompany)
{
    // Builds rows - 1 generated rows: even i gives Acme and odd i gives Zenith, and the payee
    // cycles through Payee 0 to Payee 6. The last row holds lastCompany with amount 1 and Printed
    // 0.
    QByteArray bytes;
    for (int i = 0; i < rows - 1; ++i)
        bytes += (i % 2 == 0 ? "Acme " : "Zenith ") + QByteArray::number(i) + ",Payee " + QByteArray::number(i % 7) +
                 (i % 3 == 0 ? ",2.12346" : ",2.5") + (i % 5 == 0 ? ",1" : ",0") + "\r\n";
    return bytes + lastCompany + ",Payee 0,1,0\r\n";
}

class LargeImportTest : public ImporterTest {
protected:
    // Lists each index and trigger on Checks as its name and SQL, sorted by name, so equal lists
    // mean the same definitions came back.
    QStringList indexes()
    {
        QStringList out;
        auto st = m_db.prepare(QStringLiteral("select name || ': ' || sql from sqlite_master where type in ('index', "
                                              "'trigger') and tbl_name = 'Checks' order by name"));
        while (st->step())
            out.append(st->value(0).toString());
        return out;
    }
    QVariant pragma(const char* name)
    {
        Statement st(m_db.database(), QStringLiteral("PRAGMA ") + QLatin1String(name));
        return st.step() ? st.value(0) : QVariant();
    }
};

TEST_F(LargeImportTest, KeepsTheIndexesWholeAndTheEngineSettingsAsTheyWere)
{
    const QStringList before = indexes();
    // The schema must have at least three such entries, one of them Checks_normalize_insert, for
    // the comparison below to mean much.
    ASSERT_GE(before.size(), 3);
    ASSERT_EQ(before.filter(QStringLiteral("Checks_normalize_insert:")).size(), 1);
    // The cache and temp-store settings are read before the run so that the test can check they
    // are restored after it.
    const QVariant cacheSize = pragma("cache_size");
    const QVariant tempStore = pragma("temp_store");

    const ImportResult result = importText(manyDrafts(12000, "Acme last"), columns("CompanyName,Payee,Amount,Printed"));
    ASSERT_TRUE(result.isComplete()) << result.message().toStdString();
    EXPECT_EQ(result.imported, 12000);
    // Numbers are stored as the drafts keep them, before and after the run set its upkeep aside.
    EXPECT_EQ(m_db.scalar(QStringLiteral("select count(*) from Checks where Amount = 2.1235")).toInt(), 4000);
    EXPECT_EQ(m_db.scalar(QStringLiteral("select count(*) from Checks where Printed = -1")).toInt(), 2400);
    // No amount has more than four decimals, and no Printed value is anything but 0 or -1.
    EXPECT_EQ(m_db.scalar(QStringLiteral("select count(*) from Checks where Amount <> round(Amount, 4) or Printed "
                                         "not in (0, -1)"))
                  .toInt(),
              0);

    EXPECT_EQ(indexes(), before);
    // The database must still pass its integrity check after the rebuild.
    EXPECT_EQ(m_db.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    EXPECT_EQ(pragma("cache_size"), cacheSize);
    EXPECT_EQ(pragma("temp_store"), tempStore);
    // A prefix search reads the rebuilt index and finds what a full scan finds.
    EXPECT_EQ(m_db.scalar(QStringLiteral("select count(*) from Checks where CompanyName like 'acme%'")).toInt(), 6001);
    EXPECT_EQ(m_db.scalar(QStringLiteral("select count(*) from Checks where Payee like 'PAYEE 3%'")).toInt(), 1714);
}

TEST_F(LargeImportTest, CancelAfterTheIndexesWereSetAsideBringsThemBack)
{
    // A record at 1041 must survive the cancel.
    m_db.execute(QStringLiteral("insert into Checks (CheckID, CompanyName) values (1041, 'Earlier')"));
    const QStringList before = indexes();
    m_question.answers = {PromptResult::Cancel};
    // The last company is Acme followed by 101 x's, too long for CompanyName, so the one question
    // comes only at row 12000, after every other row was read.
    const ImportResult result =
        importText(manyDrafts(12000, "Acme " + QByteArray(101, 'x')), columns("CompanyName,Payee,Amount,Printed"));
    EXPECT_TRUE(result.cancelled);
    // Only that one question was asked.
    EXPECT_EQ(m_question.asked, QStringList{QStringLiteral("COMPANYNAME 12000")});
    EXPECT_EQ(count(), 1);
    // After the cancel, the indexes and triggers are as they were and the file passes its
    // integrity check, with only the earlier record left.
    EXPECT_EQ(indexes(), before);
    EXPECT_EQ(m_db.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
}

} // namespace
