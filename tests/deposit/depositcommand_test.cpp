#include "app/commandline.h"
#include "commandrun.h"
#include "commandtest.h"
#include "deposit/depositprofile.h"
#include "deposit/iclreader.h"
#include "deposit/tiffimage.h"
#include "iclparse.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <QFile>
#include <QProcess>

using namespace vellora;

namespace {

class DepositProfileCommandTest : public test::CommandTest {
protected:
    int run(QStringList args, QString* output = nullptr)
    {
        args.prepend(QStringLiteral("deposit"));
        args << QStringLiteral("--db") << m_path << QStringLiteral("--user") << QStringLiteral("admin");
        return test::runCommand(addDepositCommands, args, output);
    }
    QStringList addArgs(const QString& name, const QString& destination = QStringLiteral("091000019"))
    {
        return {QStringLiteral("profile"),
                QStringLiteral("add"),
                name,
                QStringLiteral("--destination"),
                destination,
                QStringLiteral("--origin"),
                QStringLiteral("267084131"),
                QStringLiteral("--ece"),
                QStringLiteral("011000015"),
                QStringLiteral("--account"),
                QStringLiteral("55500123"),
                QStringLiteral("--business"),
                QStringLiteral("Hartwell Supply")};
    }
};

TEST_F(DepositProfileCommandTest, AddsListsReplacesAndRemovesProfiles)
{
    QString out;
    QStringList args = addArgs(QStringLiteral("First Test"));
    args << QStringLiteral("--bundle-size") << QStringLiteral("2") << QStringLiteral("--ascii")
         << QStringLiteral("--test");
    ASSERT_EQ(run(args, &out), 0);
    EXPECT_EQ(out, QStringLiteral("deposit profile First Test added\n"));
    std::optional<DepositProfile> p = depositprofiles::find(m_db, QStringLiteral("first test"));
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->destinationRouting, QStringLiteral("091000019"));
    EXPECT_EQ(p->originRouting, QStringLiteral("267084131"));
    EXPECT_EQ(p->eceRouting, QStringLiteral("011000015"));
    EXPECT_EQ(p->account, QStringLiteral("55500123"));
    EXPECT_EQ(p->businessName, QStringLiteral("Hartwell Supply"));
    EXPECT_EQ(p->originName, QStringLiteral("Hartwell Supply"));
    EXPECT_EQ(p->bundleSize, 2);
    EXPECT_EQ(p->encoding, IclEncoding::Ascii);
    EXPECT_TRUE(p->test);

    ASSERT_EQ(run(addArgs(QStringLiteral("First Test")), &out), 0);
    EXPECT_EQ(out, QStringLiteral("deposit profile First Test replaced\n"));
    p = depositprofiles::find(m_db, QStringLiteral("First Test"));
    EXPECT_EQ(p->bundleSize, 300);
    EXPECT_EQ(p->encoding, IclEncoding::Ebcdic);
    EXPECT_FALSE(p->test);

    ASSERT_EQ(run({QStringLiteral("profile"), QStringLiteral("list")}, &out), 0);
    EXPECT_TRUE(out.startsWith(QStringLiteral("First Test: destination 091000019 First Test, origin 267084131")))
        << out.toStdString();
    ASSERT_EQ(run({QStringLiteral("profile"), QStringLiteral("remove"), QStringLiteral("First Test")}, &out), 0);
    EXPECT_EQ(run({QStringLiteral("profile"), QStringLiteral("remove"), QStringLiteral("First Test")}), 1);
    EXPECT_TRUE(depositprofiles::list(m_db).isEmpty());
}

TEST_F(DepositProfileCommandTest, RefusesBadRoutingNumbersAndValuesAndAnAccountWithoutTheRight)
{
    struct Case {
        const char* option;
        const char* value;
    };
    const Case cases[] = {
        {"--destination", "091000018"}, // the check digit fails
        {"--origin", "26708413"},       // eight digits
        {"--ece", "01100001X"},         {"--account", "55500123ABC"},
        {"--bundle-size", "0"},         {"--destination-name", "A Name Longer Than Eighteen"},
    };
    for (const Case& c : cases) {
        QStringList args = addArgs(QStringLiteral("Bad"));
        const qsizetype at = args.indexOf(QLatin1String(c.option));
        if (at >= 0)
            args[at + 1] = QLatin1String(c.value);
        else
            args << QLatin1String(c.option) << QLatin1String(c.value);
        EXPECT_EQ(run(args), 1) << c.option;
    }
    EXPECT_TRUE(depositprofiles::list(m_db).isEmpty());

    m_db.execute(QStringLiteral("UPDATE Users SET FileOptions = 0"));
    EXPECT_EQ(run(addArgs(QStringLiteral("Good"))), 1);
    EXPECT_TRUE(depositprofiles::list(m_db).isEmpty());
}

TEST_F(DepositProfileCommandTest, NamesWithAControlCharacterAreRefusedByField)
{
    DepositProfile good;
    good.name = QStringLiteral("Good");
    good.destinationRouting = QStringLiteral("091000019");
    good.destinationName = QStringLiteral("Destination");
    good.originRouting = QStringLiteral("267084131");
    good.originName = QStringLiteral("Origin");
    good.eceRouting = QStringLiteral("011000015");
    good.account = QStringLiteral("55500123");
    good.businessName = QStringLiteral("Hartwell Supply");
    ASSERT_EQ(depositProfileFault(good), QString());
    const struct {
        const char* option; // nullptr: the profile's name
        QString DepositProfile::*field;
        const char* fieldName;
        QString value;
    } cases[] = {
        {nullptr, &DepositProfile::name, "profile name", QStringLiteral("Clear\x1b[2J")},
        {"--destination-name", &DepositProfile::destinationName, "destination name", QStringLiteral("Bank\rX")},
        {"--origin-name", &DepositProfile::originName, "origin name", QStringLiteral("Tab\tOrigin")},
        {"--business", &DepositProfile::businessName, "business name", QStringLiteral("Del\x7f Co")},
        {"--business", &DepositProfile::businessName, "business name", QStringLiteral("Next\u0085Line")},
        {"--business", &DepositProfile::businessName, "business name", QStringLiteral("Nul\u0000Co")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fieldName);
        DepositProfile bad = good;
        bad.*c.field = c.value;
        EXPECT_EQ(depositProfileFault(bad),
                  QStringLiteral("The %1 may not hold a control character, such as a tab, a line break or an escape.")
                      .arg(QLatin1String(c.fieldName)));
        QStringList args = addArgs(c.option == nullptr ? c.value : QStringLiteral("Bad"));
        if (c.option != nullptr)
            args << QLatin1String(c.option) << c.value;
        EXPECT_EQ(run(args), 1);
    }
    EXPECT_TRUE(depositprofiles::list(m_db).isEmpty());
    // Printable names beyond ASCII are names like any other.
    QStringList args = addArgs(QStringLiteral("Crédit Agricole"));
    args << QStringLiteral("--business") << QStringLiteral("Müller & Söhne — Ünïcödé");
    EXPECT_EQ(run(args), 0);
}

TEST_F(DepositProfileCommandTest, AStoredNameWithAControlCharacterIsListedVisiblyNotSentToTheTerminal)
{
    ASSERT_EQ(run(addArgs(QStringLiteral("Old"))), 0);
    // As a file written before names were checked may hold it.
    m_db.execute(QStringLiteral("UPDATE DepositProfiles SET ProfileName = ?, DestinationName = ?"),
                 {QStringLiteral("Old\x1b[2J"), QStringLiteral("Bank\rNext\u009b")});
    QString out;
    ASSERT_EQ(run({QStringLiteral("profile"), QStringLiteral("list")}, &out), 0);
    EXPECT_TRUE(out.startsWith(QStringLiteral("Old\\x1B[2J: destination 091000019 Bank\\x0DNext\\u009B, origin")))
        << out.toStdString();
    EXPECT_FALSE(std::any_of(out.cbegin(), out.cend() - 1, [](QChar c) { return c.unicode() < 0x20; }));
}

} // namespace

namespace {

class DepositCommandTest : public DepositProfileCommandTest {
protected:
    void SetUp() override
    {
        DepositProfileCommandTest::SetUp();
        m_db.execute(
            QStringLiteral("UPDATE System SET SingleCheckFile = ?, BatchCheckFile = ?, "
                           "ReportFontName = 'DejaVu Sans', SigFontName = 'DejaVu Serif', SigFontSize = 18"),
            {QStringLiteral(VELLORA_TEMPLATES "/check50.rpt"), QStringLiteral(VELLORA_TEMPLATES "/register.rpt")});
        m_db.execute(QStringLiteral(
            "INSERT INTO Checks (CheckID, CompanyName, PrintOnCheck, Format, RoutingNumber, AccountNumber, Amount, "
            "CheckNumber, SigReq, Printed, Date, CustomRouting) VALUES "
            "(1, 'Hartwell Supply Co', 'Company', 0, '091000019', '1234567', 250.75, 1001, 'Not Required', 0, "
            "'2026-12-01', NULL), "
            "(2, 'Ostrander Farms', 'Company', 0, '267084131', '7654321', 99, 1002, 'Not Required', 0, '2026-12-10', "
            "NULL), "
            "(3, 'Pell Hardware', 'Company', 1, '', '', 0.01, 1003, 'Not Required', 0, '2026-12-11', "
            "'C001003C A011000015A 55-1234C'), "
            "(4, 'Card Holder', 'Company', 2, '', '', 10, 1004, 'Not Required', 0, '2026-12-12', NULL), "
            "(5, 'Quill Stationers', 'Company', 1, '', '', 20, 1005, 'Not Required', 0, '2026-11-01', "
            "'A011000015A 12A34C')"));
        QStringList args = addArgs(QStringLiteral("First Test"));
        args << QStringLiteral("--bundle-size") << QStringLiteral("2");
        ASSERT_EQ(run(args), 0);
    }
    int deposit(QStringList args, const QString& file, QString* output = nullptr)
    {
        args << QStringLiteral("--icl") << m_env.file(file) << QStringLiteral("--profile")
             << QStringLiteral("First Test");
        return run(args, output);
    }
    int marks() { return m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM DepositedDrafts")).toInt(); }
};

TEST_F(DepositCommandTest, WritesTheDraftsAsAFileBothReadersAgreeOnAndRecordsEachDeposit)
{
    QString out;
    ASSERT_EQ(deposit({QStringLiteral("--ids"), QStringLiteral("3,1,2"), QStringLiteral("--list"),
                       m_env.file(QStringLiteral("list.pdf"))},
                      QStringLiteral("a.icl"), &out),
              0);
    EXPECT_TRUE(out.startsWith(QStringLiteral("3 deposited to ") + m_env.file(QStringLiteral("a.icl")) +
                               QStringLiteral(" (cash letter 26013101, ")))
        << out.toStdString();
    EXPECT_TRUE(out.endsWith(QStringLiteral("2 bundles, total $349.76)\ndeposit list printed to ") +
                             m_env.file(QStringLiteral("list.pdf")) + u'\n'))
        << out.toStdString();
    // The deposit list: the file, each item, each bundle's total and the cash letter's.
    QProcess pdf;
    pdf.start(QStringLiteral("pdftotext"),
              {QStringLiteral("-layout"), m_env.file(QStringLiteral("list.pdf")), QStringLiteral("-")});
    pdf.waitForFinished();
    const QString text = QString::fromUtf8(pdf.readAllStandardOutput()).simplified();
    for (const QString& expected :
         {QStringLiteral("File ") + m_env.file(QStringLiteral("a.icl")), QStringLiteral("1 3 1003 Pell Hardware $0.01"),
          QStringLiteral("2 1 1001 Hartwell Supply Co $250.75"), QStringLiteral("Bundle 1: 2 items $250.76"),
          QStringLiteral("3 2 1002 Ostrander Farms $99.00"), QStringLiteral("Bundle 2: 1 item $99.00"),
          QStringLiteral("Cash letter total: 3 items in 2 bundles $349.76")})
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << " missing in\n" << text.toStdString();

    const IclSummary summary = readIclFile(m_env.file(QStringLiteral("a.icl")));
    EXPECT_TRUE(summary.ok()) << iclSummaryText(summary).toStdString();
    EXPECT_EQ(summary.items, 3);
    EXPECT_EQ(summary.cents, 34976);
    EXPECT_EQ(summary.bundles, 2);
    EXPECT_EQ(summary.encoding, IclEncoding::Ebcdic);

    QFile file(m_env.file(QStringLiteral("a.icl")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList details;
    int images = 0;
    for (const auto& r : test::parseIcl(file.readAll())) {
        if (r.type == 25)
            details << r.field(3, 15).trimmed() + u'|' + r.field(19, 9) + u'|' + r.field(28, 20).trimmed() + u'|' +
                           r.field(48, 10) + u'|' + r.field(58, 15);
        if (r.type == 26) {
            EXPECT_EQ(r.field(36, 18).trimmed(), QStringLiteral("55500123"));
        }
        if (r.type == 52) {
            const DecodedTiff image = decodeTiff(r.image);
            EXPECT_TRUE(image.ok() && image.width == 1700 && image.height == 700 && image.compression == 4);
            ++images;
        }
    }
    EXPECT_EQ(images, 6);
    EXPECT_EQ(details, (QStringList{QStringLiteral("001003|011000015|55-1234/|0000000001|000000000000001"),
                                    QStringLiteral("|091000019|1234567/|0000025075|000000000000002"),
                                    QStringLiteral("|267084131|7654321/|0000009900|000000000000003")}));

    EXPECT_EQ(m_db.scalar(QStringLiteral("SELECT group_concat(CheckID || ':' || ItemSequence) FROM (SELECT * FROM "
                                         "DepositedDrafts ORDER BY ItemSequence)"))
                  .toString(),
              QStringLiteral("3:1,1:2,2:3"));
    EXPECT_EQ(m_db.scalar(QStringLiteral("SELECT FileName FROM DepositedDrafts LIMIT 1")).toString(),
              m_env.file(QStringLiteral("a.icl")));
    EXPECT_EQ(m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM UserLogs WHERE LogAction = 'DEPOSIT'")).toInt(), 3)
        << "one entry per deposited draft";
    EXPECT_EQ(m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM TChecks")).toInt(), 0);

    // The same drafts again are refused, with nothing written, unless re-presented on purpose; item
    // numbers run on.
    EXPECT_EQ(deposit({QStringLiteral("--ids"), QStringLiteral("2")}, QStringLiteral("b.icl")), 1);
    EXPECT_FALSE(QFile::exists(m_env.file(QStringLiteral("b.icl"))));
    EXPECT_EQ(marks(), 3);
    ASSERT_EQ(
        deposit({QStringLiteral("--ids"), QStringLiteral("2"), QStringLiteral("--again")}, QStringLiteral("b.icl")), 0);
    EXPECT_EQ(m_db.scalar(QStringLiteral("SELECT MAX(ItemSequence) FROM DepositedDrafts WHERE CheckID = 2")).toInt(),
              4);
    EXPECT_EQ(readIclFile(m_env.file(QStringLiteral("b.icl"))).items, 1);
    // The day's second file: its own cash letter ID and file ID modifier.
    QFile second(m_env.file(QStringLiteral("b.icl")));
    ASSERT_TRUE(second.open(QIODevice::ReadOnly));
    const QList<test::ParsedIclRecord> records = test::parseIcl(second.readAll());
    ASSERT_GE(records.size(), 2);
    EXPECT_EQ(records.at(0).field(73, 1), QStringLiteral("B"));
    EXPECT_EQ(records.at(1).field(45, 8), QStringLiteral("26013102"));
}

TEST_F(DepositCommandTest, ACheckNumberAnotherDraftOfTheAccountHasGoesOnlyWhenAllowed)
{
    m_db.execute(QStringLiteral("UPDATE Checks SET RoutingNumber = '091000019', AccountNumber = '1234567', "
                                "CheckNumber = 1001 WHERE CheckID = 2"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(deposit({QStringLiteral("--ids"), QStringLiteral("2")}, QStringLiteral("d.icl")), 1);
    const QString said = QString::fromStdString(testing::internal::GetCapturedStderr());
    EXPECT_TRUE(said.contains(QStringLiteral("Draft 1001, Ostrander Farms, $99.00 (record 2) has the check number of "
                                             "Draft 1001, Hartwell Supply Co, $250.75 (record 1)")))
        << said.toStdString();
    EXPECT_TRUE(
        said.contains(QStringLiteral("Nothing was deposited: give --allow-duplicate-number to deposit anyway.")));
    EXPECT_FALSE(QFile::exists(m_env.file(QStringLiteral("d.icl"))));
    EXPECT_EQ(marks(), 0);
    ASSERT_EQ(deposit({QStringLiteral("--ids"), QStringLiteral("2"), QStringLiteral("--allow-duplicate-number")},
                      QStringLiteral("d.icl")),
              0);
    EXPECT_EQ(marks(), 1);
}

TEST_F(DepositCommandTest, ChoosesByConditionOrDateAndLeavesNoFileAndNoMarksWhenItFails)
{
    // Only a credit-card record: nothing to deposit, nothing written.
    EXPECT_EQ(deposit({QStringLiteral("--where"), QStringLiteral("CheckNumber = 1004")}, QStringLiteral("c.icl")), 1);
    EXPECT_FALSE(QFile::exists(m_env.file(QStringLiteral("c.icl"))));
    // A file that cannot be written: no marks, the profile's counters as they were. (A deposit that got as
    // far as numbering its file keeps its numbers taken: a gap, never a number given twice.)
    const int files = m_db.scalar(QStringLiteral("SELECT LastFileNumber FROM DepositProfiles")).toInt();
    EXPECT_NE(deposit({QStringLiteral("--ids"), QStringLiteral("1")}, QStringLiteral("missing/d.icl")), 0);
    EXPECT_EQ(marks(), 0);
    EXPECT_EQ(m_db.scalar(QStringLiteral("SELECT LastFileNumber FROM DepositProfiles")).toInt(), files);
    // Without the right to print drafts, nothing happens.
    m_db.execute(QStringLiteral("UPDATE Users SET PrintCheck = 0"));
    EXPECT_EQ(deposit({QStringLiteral("--ids"), QStringLiteral("1")}, QStringLiteral("e.icl")), 1);
    EXPECT_FALSE(QFile::exists(m_env.file(QStringLiteral("e.icl"))));
    m_db.execute(QStringLiteral("UPDATE Users SET PrintCheck = -1"));

    QString out;
    ASSERT_EQ(deposit({QStringLiteral("--where"), QStringLiteral("Amount > 50")}, QStringLiteral("f.icl"), &out), 0);
    EXPECT_TRUE(out.startsWith(QStringLiteral("2 deposited"))) << out.toStdString();
    // Since the 10th: drafts 2 and 3, of which 2 is deposited already and left out; 4 is a card record.
    ASSERT_EQ(
        deposit({QStringLiteral("--unprinted-since"), QStringLiteral("12/10/2026")}, QStringLiteral("g.icl"), &out), 1);
    EXPECT_TRUE(out.startsWith(QStringLiteral("1 deposited"))) << out.toStdString();
    EXPECT_EQ(m_db.scalar(QStringLiteral("SELECT group_concat(CheckID) FROM (SELECT CheckID FROM DepositedDrafts "
                                         "ORDER BY CheckID)"))
                  .toString(),
              QStringLiteral("1,2,3"));

    // A custom line with a transit symbol in its on-us field prints, but no file field carries it: that
    // draft stays out, the others go.
    ASSERT_EQ(deposit({QStringLiteral("--ids"), QStringLiteral("5,1"), QStringLiteral("--again")},
                      QStringLiteral("h.icl"), &out),
              1);
    EXPECT_TRUE(out.startsWith(QStringLiteral("1 deposited"))) << out.toStdString();
    EXPECT_EQ(readIclFile(m_env.file(QStringLiteral("h.icl"))).items, 1);
    EXPECT_EQ(m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM DepositedDrafts WHERE CheckID = 5")).toInt(), 0);
}

} // namespace

namespace {

TEST_F(DepositCommandTest, AProfileStoredWithAControlCharacterWritesNoFile)
{
    m_db.execute(QStringLiteral("UPDATE DepositProfiles SET BusinessName = ?"), {QStringLiteral("Hartwell\x1b[2J")});
    EXPECT_EQ(deposit({QStringLiteral("--ids"), QStringLiteral("1,2")}, QStringLiteral("bad.icl")), 1);
    EXPECT_FALSE(QFile::exists(m_env.file(QStringLiteral("bad.icl"))));
    EXPECT_EQ(marks(), 0);
}

} // namespace
