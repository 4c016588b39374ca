/*
 * Tests the `deposit` command line end to end: adding, listing, replacing and removing deposit
 * profiles, refusing bad values, upgrading an older profiles table, and writing drafts to an image
 * cash letter file while recording each deposit. Every command goes through
 * `DepositProfileCommandTest::run`, which prefixes `deposit` and appends the test file and the
 * admin user before handing the list to `test::runCommand`. `DepositCommandTest` builds on that:
 * it sets the check templates and fonts, inserts five drafts and a bundle-size-2 profile, and its
 * `deposit` helper adds the output file and profile. Results are read back through
 * `depositprofiles`, `readIclFile`, the parsed records' fixed-position fields, decoded images and
 * the `DepositedDrafts` and `UserLogs` tables.
 */
#include "app/commandline.h"
#include "commandrun.h"
#include "commandtest.h"
#include "data/schema.h"
#include "deposit/depositprofile.h"
#include "deposit/iclreader.h"
#include "deposit/tiffimage.h"
#include "iclparse.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <QFile>
#include <QProcess>
#include <QTemporaryFile>
#include <QTimeZone>
#include <unistd.h>

using namespace vellora;

namespace {

// What the program wrote to standard error (a command's prompter says why a draft stayed out there)
// while `run` ran.
QString standardErrorOf(const std::function<void()>& run)
{
    // If the temporary file cannot be opened, `run` is never called and the caller gets an empty
    // string, so any `contains` check on the result fails rather than passing by accident.
    QTemporaryFile capture;
    if (!capture.open())
        return {};
    // Flushes first so text already buffered for the real standard error is not written into the
    // capture file after the redirect.
    std::fflush(stderr);
    // Keeps a duplicate of the original descriptor 2 so it can be put back once `run` returns; the
    // duplicate is closed after restoring.
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(capture.handle(), STDERR_FILENO);
    // While `run` executes, descriptor 2 points at the temporary file, so both C stdio and
    // anything else writing to standard error land there.
    run();
    // A second flush pushes out whatever the command left in the stdio buffer before descriptor 2
    // is switched back, or that text would reach the terminal instead.
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    // The command's writes went through the duplicated descriptor and moved the shared file
    // offset, so the file is rewound before reading it back.
    capture.seek(0);
    return QString::fromLocal8Bit(capture.readAll());
}

// Drives the `deposit` command group against the fixture's database file; `m_db`, `m_path` and
// `m_env` come from `test::CommandTest`.
class DepositProfileCommandTest : public test::CommandTest {
protected:
    // Takes `args` by value so the prefix and suffix added here never change the caller's list;
    // returns the command's exit code and, when `output` is given, fills it with standard output.
    int run(QStringList args, QString* output = nullptr)
    {
        args.prepend(QStringLiteral("deposit"));
        // Every call runs as the `admin` user against the same file that `m_db` has open, so the
        // tests can check the command's effects directly through `m_db`.
        args << QStringLiteral("--db") << m_path << QStringLiteral("--user") << QStringLiteral("admin");
        return test::runCommand(addDepositCommands, args, output);
    }
    // Builds a complete, valid `profile add` command; all three routing numbers pass their check
    // digit (changing the last digit of `091000019` to 8 is refused below), and the destination
    // can be swapped per test.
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

// One profile name goes through add, replace, list and remove; the second add with the same name
// must fully overwrite the first rather than merge with it.
TEST_F(DepositProfileCommandTest, AddsListsReplacesAndRemovesProfiles)
{
    QString out;
    QStringList args = addArgs(QStringLiteral("First Test"));
    // Non-default bundle size, ASCII encoding and the test flag are given here so that the replace
    // step below can show each one reverting to its default.
    args << QStringLiteral("--bundle-size") << QStringLiteral("2") << QStringLiteral("--ascii")
         << QStringLiteral("--test");
    ASSERT_EQ(run(args, &out), 0);
    EXPECT_EQ(out, QStringLiteral("deposit profile First Test added\n"));
    // Looked up in lower case although added as `First Test`: finding it shows that profile names
    // match regardless of case.
    std::optional<DepositProfile> p = depositprofiles::find(m_db, QStringLiteral("first test"));
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->destinationRouting, QStringLiteral("091000019"));
    EXPECT_EQ(p->originRouting, QStringLiteral("267084131"));
    EXPECT_EQ(p->eceRouting, QStringLiteral("011000015"));
    EXPECT_EQ(p->account, QStringLiteral("55500123"));
    EXPECT_EQ(p->businessName, QStringLiteral("Hartwell Supply"));
    // No `--origin-name` was given, so the origin name is expected to come from the business name.
    EXPECT_EQ(p->originName, QStringLiteral("Hartwell Supply"));
    EXPECT_EQ(p->bundleSize, 2);
    EXPECT_EQ(p->encoding, IclEncoding::Ascii);
    EXPECT_TRUE(p->test);

    // Omitted options are not carried over from the old profile: bundle size goes back to 300,
    // encoding to EBCDIC and the test flag to off.
    ASSERT_EQ(run(addArgs(QStringLiteral("First Test")), &out), 0);
    EXPECT_EQ(out, QStringLiteral("deposit profile First Test replaced\n"));
    p = depositprofiles::find(m_db, QStringLiteral("First Test"));
    EXPECT_EQ(p->bundleSize, 300);
    EXPECT_EQ(p->encoding, IclEncoding::Ebcdic);
    EXPECT_FALSE(p->test);

    ASSERT_EQ(run({QStringLiteral("profile"), QStringLiteral("list")}, &out), 0);
    // Without `--destination-name` the listing shows the profile's own name after the destination
    // routing number.
    EXPECT_TRUE(out.startsWith(QStringLiteral("First Test: destination 091000019 First Test, origin 267084131")))
        << out.toStdString();
    ASSERT_EQ(run({QStringLiteral("profile"), QStringLiteral("remove"), QStringLiteral("First Test")}, &out), 0);
    // Removing a name that no longer exists exits with 1 rather than succeeding silently.
    EXPECT_EQ(run({QStringLiteral("profile"), QStringLiteral("remove"), QStringLiteral("First Test")}), 1);
    EXPECT_TRUE(depositprofiles::list(m_db).isEmpty());
}

TEST_F(DepositProfileCommandTest, KeepsTheReceiversRulesAndRefusesWhatAFileCannotCarry)
{
    QStringList args = addArgs(QStringLiteral("Rules"));
    // The phone is given with punctuation; the listing below expects only its ten digits,
    // `9375550142`.
    args << QStringLiteral("--standard-level") << QStringLiteral("35") << QStringLiteral("--ece-name")
         << QStringLiteral("First Test Bank") << QStringLiteral("--contact-name") << QStringLiteral("Dana Ohlsson")
         << QStringLiteral("--contact-phone") << QStringLiteral("(937) 555-0142")
         << QStringLiteral("--companion-document") << QStringLiteral("1") << QStringLiteral("--cutoff")
         << QStringLiteral("15:30") << QStringLiteral("--time-zone") << QStringLiteral("America/Chicago");
    ASSERT_EQ(run(args), 0);
    QString out;
    ASSERT_EQ(run({QStringLiteral("profile"), QStringLiteral("list")}, &out), 0);
    EXPECT_TRUE(out.endsWith(QStringLiteral(
        "cash letter IDs by date, standard level 35, cut-off 15:30 America/Chicago, ECE name First Test Bank, "
        "contact Dana Ohlsson 9375550142, companion document 1\n")))
        << out.toStdString();
    // Left out, each takes its default.
    QStringList early = addArgs(QStringLiteral("Early"));
    // A cut-off with a leading zero in the hour must still parse, giving 09:05.
    early << QStringLiteral("--cutoff") << QStringLiteral("09:05");
    ASSERT_EQ(run(early), 0);
    EXPECT_EQ(depositprofiles::find(m_db, QStringLiteral("Early"))->cutoff, QTime(9, 5));
    ASSERT_EQ(run(addArgs(QStringLiteral("Plain"))), 0);
    const std::optional<DepositProfile> plain = depositprofiles::find(m_db, QStringLiteral("Plain"));
    ASSERT_TRUE(plain.has_value());
    // Defaults for a profile that sets none of the receiver's rules: standard level "03", cut-off
    // 17:00, New York time and no ECE institution name.
    EXPECT_EQ(plain->standardLevel, QStringLiteral("03"));
    EXPECT_EQ(plain->cutoff, QTime(17, 0));
    EXPECT_EQ(plain->timeZone, QStringLiteral("America/New_York"));
    EXPECT_EQ(plain->eceName, QString());

    // Each row breaks a rule the command enforces on one option (level, phone, name lengths,
    // companion document, clock time, time zone); any nonzero exit counts as refusal, and no `Bad`
    // profile may remain.
    const struct {
        const char* option;
        const char* value;
    } bad[] = {
        {"--standard-level", "31"},
        {"--contact-phone", "555-0142"},
        {"--contact-name", "A Name Too Long"},
        {"--ece-name", "An ECE Name Too Long"},
        {"--companion-document", "12"},
        {"--cutoff", "25:00"},
        {"--time-zone", "Mars/Olympus"},
    };
    for (const auto& c : bad) {
        QStringList refused = addArgs(QStringLiteral("Bad"));
        refused << QLatin1String(c.option) << QLatin1String(c.value);
        EXPECT_NE(run(refused), 0) << c.option;
    }
    EXPECT_FALSE(depositprofiles::find(m_db, QStringLiteral("Bad")).has_value());
}

TEST_F(DepositProfileCommandTest, AProfileKeptBeforeTheReceiversRulesGainsThemWithTheirDefaults)
{
    ASSERT_EQ(run(addArgs(QStringLiteral("Old"))), 0);
    // The profiles table as it was before the rules, and the file's schema number with it.
    QStringList old;
    // Collects every column except those added for the receiver's rules; exactly 15 must remain,
    // so adding a column to the table without updating this filter fails the test here.
    for (const ColumnInfo& column : m_db.tableColumns(QStringLiteral("DepositProfiles")))
        if (!column.name.startsWith(QLatin1String("StandardLevel")) && column.name != QLatin1String("EceName") &&
            !column.name.startsWith(QLatin1String("Contact")) && column.name != QLatin1String("CompanionDocument") &&
            column.name != QLatin1String("CutoffTime") && column.name != QLatin1String("TimeZone"))
            old << column.name;
    ASSERT_EQ(old.size(), 15);
    // Recreates the older table layout: the index and both triggers are dropped first, the table
    // is rebuilt with only the old columns through `CREATE TABLE ... AS SELECT`, and the schema
    // number is set back to 10 so the next open sees an outdated file.
    m_db.executeScript(QStringLiteral("DROP INDEX DepositProfiles_Name;\n"
                                      "DROP TRIGGER DepositProfiles_normalize_insert;\n"
                                      "DROP TRIGGER DepositProfiles_normalize_update;\n"
                                      "ALTER TABLE DepositProfiles RENAME TO Profiles10;\n"
                                      "CREATE TABLE DepositProfiles AS SELECT %1 FROM Profiles10;\n"
                                      "DROP TABLE Profiles10;\n"
                                      "UPDATE DbInfo SET Value = '10' WHERE Name = 'SchemaVersion';")
                           .arg(old.join(QStringLiteral(", "))));
    // Closing matters: the upgrade is expected to happen when the file is opened again through a
    // fresh `Connection`.
    m_db.close();

    Connection c;
    c.openFile(m_path, test::TestEnv::password());
    // After reopening, the stored schema number equals the current one, so opening the file
    // upgraded it, and the old row gained the defaults checked below.
    EXPECT_EQ(Schema::storedVersion(c), Schema::kVersion);
    const std::optional<DepositProfile> p = depositprofiles::find(c, QStringLiteral("old"));
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->account, QStringLiteral("55500123"));
    EXPECT_EQ(p->businessName, QStringLiteral("Hartwell Supply"));
    EXPECT_EQ(p->standardLevel, QStringLiteral("03"));
    EXPECT_EQ(p->cutoff, QTime(17, 0));
    EXPECT_EQ(p->timeZone, QStringLiteral("America/New_York"));
    // The name is unique again, whatever its case.
    EXPECT_ANY_THROW(c.execute(QStringLiteral("INSERT INTO DepositProfiles (ProfileName) VALUES ('OLD')")));
}

// Each case makes one value invalid; an option already in `addArgs` has its value replaced in
// place, any other is appended, and every case must exit with 1.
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
        // `indexOf` finds the option's position; its value sits at the next index.
        const qsizetype at = args.indexOf(QLatin1String(c.option));
        if (at >= 0)
            args[at + 1] = QLatin1String(c.value);
        else
            args << QLatin1String(c.option) << QLatin1String(c.value);
        EXPECT_EQ(run(args), 1) << c.option;
    }
    EXPECT_TRUE(depositprofiles::list(m_db).isEmpty());

    // Taking away the user's file options right makes even a valid profile fail with 1, and
    // nothing is stored.
    m_db.execute(QStringLiteral("UPDATE Users SET FileOptions = 0"));
    EXPECT_EQ(run(addArgs(QStringLiteral("Good"))), 1);
    EXPECT_TRUE(depositprofiles::list(m_db).isEmpty());
}

// Checks the same rule two ways: `depositProfileFault` on the structure directly, and the command
// line, for each name field.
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
        // A pointer to member lets one loop set whichever field a row names, with `bad.*c.field`
        // below.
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
        // Each case starts from the valid profile and spoils one field, so the fault reported can
        // only come from that field.
        bad.*c.field = c.value;
        // The message names the field, such as "business name", so the user knows which value to
        // correct.
        EXPECT_EQ(depositProfileFault(bad),
                  QStringLiteral("The %1 may not hold a control character, such as a tab, a line break or an escape.")
                      .arg(QLatin1String(c.fieldName)));
        // With no option, the control character goes into the profile's name itself, the
        // positional argument to `profile add`.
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
    // `cend() - 1` skips the final newline, which is the only character below 0x20 the output may
    // contain.
    EXPECT_FALSE(std::any_of(out.cbegin(), out.cend() - 1, [](QChar c) { return c.unicode() < 0x20; }));
}

} // namespace

namespace {

// Adds drafts and a ready profile so that tests can run `deposit` straight away.
class DepositCommandTest : public DepositProfileCommandTest {
protected:
    void SetUp() override
    {
        DepositProfileCommandTest::SetUp();
        // Points the single-check and batch templates at the test templates and fixes the fonts,
        // so the check images and the deposit list are drawn the same way on every machine.
        m_db.execute(
            QStringLiteral("UPDATE System SET SingleCheckFile = ?, BatchCheckFile = ?, "
                           "ReportFontName = 'DejaVu Sans', SigFontName = 'DejaVu Serif', SigFontSize = 18"),
            {QStringLiteral(VELLORA_TEMPLATES "/check50.rpt"), QStringLiteral(VELLORA_TEMPLATES "/register.rpt")});
        // Five drafts: 1 and 2 are format 0 with routing and account columns; 3 and 5 are format
        // 1, carrying only a custom MICR line; 4 is format 2, which the tests treat as a card
        // record that cannot be deposited.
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
        // A bundle size of 2 means three drafts make two bundles, two items and then one.
        args << QStringLiteral("--bundle-size") << QStringLiteral("2");
        ASSERT_EQ(run(args), 0);
    }
    // Every deposit names its output file inside the test environment and uses the `First Test`
    // profile.
    int deposit(QStringList args, const QString& file, QString* output = nullptr)
    {
        args << QStringLiteral("--icl") << m_env.file(file) << QStringLiteral("--profile")
             << QStringLiteral("First Test");
        return run(args, output);
    }
    // The number of deposit records stored, used to show that a refused or failed deposit records
    // nothing.
    int marks() { return m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM DepositedDrafts")).toInt(); }
};

TEST_F(DepositCommandTest, WritesTheDraftsAsAFileBothReadersAgreeOnAndRecordsEachDeposit)
{
    QString out;
    // Ids are given out of order as 3,1,2; the file and the item sequence numbers follow that
    // order, not the ids' order.
    ASSERT_EQ(deposit({QStringLiteral("--ids"), QStringLiteral("3,1,2"), QStringLiteral("--list"),
                       m_env.file(QStringLiteral("list.pdf"))},
                      QStringLiteral("a.icl"), &out),
              0);
    EXPECT_TRUE(out.startsWith(QStringLiteral("3 deposited to ") + m_env.file(QStringLiteral("a.icl")) +
                               QStringLiteral(" (cash letter 26020201, ")))
        << out.toStdString();
    // Total 0.01 + 250.75 + 99.00 = $349.76; with a bundle size of 2 that is bundle 1 at $250.76
    // and bundle 2 at $99.00.
    EXPECT_TRUE(out.endsWith(QStringLiteral("2 bundles, total $349.76)\ndeposit list printed to ") +
                             m_env.file(QStringLiteral("list.pdf")) + u'\n'))
        << out.toStdString();
    // The deposit list: the file, each item, each bundle's total and the cash letter's.
    QProcess pdf;
    // `pdftotext -layout` writes the deposit list's text to standard output; `simplified()`
    // collapses runs of spaces so phrases match regardless of column widths.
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

    // The file's own reader must agree with the totals printed above: 3 items, 34976 cents, 2
    // bundles, in the default EBCDIC encoding.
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
    // The records are parsed a second, independent way; the X9.37 types used are 25 (check
    // detail), 26 (its addendum) and 52 (image view data), with fields taken by start position and
    // length.
    for (const auto& r : test::parseIcl(file.readAll())) {
        if (r.type == 25)
            details << r.field(3, 15).trimmed() + u'|' + r.field(19, 9) + u'|' + r.field(28, 20).trimmed() + u'|' +
                           r.field(48, 10) + u'|' + r.field(58, 15);
        if (r.type == 26) {
            // Each addendum carries the profile's account, not the draft's.
            EXPECT_EQ(r.field(36, 18).trimmed(), QStringLiteral("55500123"));
        }
        if (r.type == 52) {
            const DecodedTiff image = decodeTiff(r.image);
            // Each image must decode at 1700 x 700 with Group 4 compression (code 4).
            EXPECT_TRUE(image.ok() && image.width == 1700 && image.height == 700 && image.compression == 4);
            ++images;
        }
    }
    // Six images: a front and a back for each of the three drafts.
    EXPECT_EQ(images, 6);
    EXPECT_EQ(details, (QStringList{QStringLiteral("001003|011000015|55-1234/|0000000001|000000000000001"),
                                    QStringLiteral("|091000019|1234567/|0000025075|000000000000002"),
                                    QStringLiteral("|267084131|7654321/|0000009900|000000000000003")}));

    // The ids with their item sequences must be 3:1, 1:2, 2:3, matching the order the ids were
    // given.
    EXPECT_EQ(m_db.scalar(QStringLiteral("SELECT group_concat(CheckID || ':' || ItemSequence) FROM (SELECT * FROM "
                                         "DepositedDrafts ORDER BY ItemSequence)"))
                  .toString(),
              QStringLiteral("3:1,1:2,2:3"));
    EXPECT_EQ(m_db.scalar(QStringLiteral("SELECT FileName FROM DepositedDrafts LIMIT 1")).toString(),
              m_env.file(QStringLiteral("a.icl")));
    // The log is per draft, not per command: three drafts give three `DEPOSIT` entries.
    EXPECT_EQ(m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM UserLogs WHERE LogAction = 'DEPOSIT'")).toInt(), 3)
        << "one entry per deposited draft";
    EXPECT_EQ(m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM TChecks")).toInt(), 0);

    // The same drafts again are refused, with nothing written, unless re-presented on purpose; item
    // numbers run on.
    EXPECT_EQ(deposit({QStringLiteral("--ids"), QStringLiteral("2")}, QStringLiteral("b.icl")), 1);
    EXPECT_FALSE(QFile::exists(m_env.file(QStringLiteral("b.icl"))));
    EXPECT_EQ(marks(), 3);
    // With `--again` the draft goes out and its item sequence continues from 3 to 4 instead of
    // starting over.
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
    // The first record's modifier is `B`, and the second record's cash letter ID ends in 02,
    // because this is the day's second file.
    EXPECT_EQ(records.at(0).field(73, 1), QStringLiteral("B"));
    EXPECT_EQ(records.at(1).field(45, 8), QStringLiteral("26020202"));
}

TEST_F(DepositCommandTest, SundayDepositsToOneFileNameGoToTheNextBankingDayWithUniqueNumbersAndPlainNames)
{
    // Sunday 13 December 2026, 10:00 in New York: a new user's profile, names with accents, and a draft
    // one cent over what an item carries.
    m_env.clock().set(QDateTime(QDate(2026, 12, 13), QTime(15, 0), QTimeZone::utc()));
    QStringList args = addArgs(QStringLiteral("Crédit Rural"));
    args << QStringLiteral("--business") << QStringLiteral("Café Résumé Trading") << QStringLiteral("--ece-name")
         << QStringLiteral("Øresund Savings") << QStringLiteral("--contact-name") << QStringLiteral("Zoë Brontë")
         << QStringLiteral("--contact-phone") << QStringLiteral("937-555-0142");
    // The accented names given here must reach the file as plain ASCII, as the header checks below
    // show.
    ASSERT_EQ(run(args), 0);
    // A second profile of the same bank and ECE institution: numbers are the bank's and the institution's.
    ASSERT_EQ(run(addArgs(QStringLiteral("Branch"))), 0);
    // Draft 6's $100,000,000.00 is one cent more than the $99,999,999.99 an item can carry; draft
    // 7 has accented characters in its payee.
    m_db.execute(QStringLiteral(
        "INSERT INTO Checks (CheckID, CompanyName, PrintOnCheck, Format, RoutingNumber, AccountNumber, Amount, "
        "CheckNumber, SigReq, Printed, Date) VALUES "
        "(6, 'Société Générale', 'Company', 0, '091000019', '1234567', 100000000.00, 1006, 'Not Required', 0, "
        "'2026-12-12'), "
        "(7, 'Jürgen Weiß', 'Company', 0, '091000019', '1234567', 12.34, 1007, 'Not Required', 0, '2026-12-12')"));
    const QString file = m_env.file(QStringLiteral("same.icl"));
    // Every deposit writes to the same file name; `--yes` is passed with each one.
    const auto depositTo = [&](const QString& profile, const QString& ids) {
        return run({QStringLiteral("--ids"), ids, QStringLiteral("--icl"), file, QStringLiteral("--profile"), profile,
                    QStringLiteral("--yes")});
    };
    int code = 0;
    // Draft 6 is refused with a message on standard error while 7 and 1 are still deposited; the
    // exit code is 1 because a draft was left out.
    const QString said =
        standardErrorOf([&] { code = depositTo(QStringLiteral("Crédit Rural"), QStringLiteral("6,7,1")); });
    EXPECT_EQ(code, 1) << "a draft was left out";
    EXPECT_TRUE(said.contains(QStringLiteral("Record 1 (Société Générale): The amount $100,000,000.00 is more than the "
                                             "$99,999,999.99 an item of a file can carry.  Not deposited.")))
        << said.toStdString();
    EXPECT_EQ(m_db.scalar(QStringLiteral("SELECT group_concat(CheckID) FROM (SELECT CheckID FROM DepositedDrafts "
                                         "ORDER BY ItemSequence)"))
                  .toString(),
              QStringLiteral("7,1"));

    struct Header {
        QString level, created, business, id, modifier, originName, payee, contact, eceName;
        QStringList sequences;
    };
    // Reads the file back and picks out fields of the file header (type 1), cash letter header
    // (10), check details (25), addenda (26) and cash letter control (90).
    const auto headerOf = [&] {
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        const IclSummary summary = readIcl(bytes);
        EXPECT_TRUE(summary.ok()) << iclSummaryText(summary).toStdString();
        Header h;
        for (const auto& r : test::parseIcl(bytes)) {
            if (r.type == 1) {
                h.level = r.field(3, 2);
                h.created = r.field(24, 12);
                h.modifier = r.field(73, 1);
                h.originName = r.field(55, 18).trimmed();
            } else if (r.type == 10) {
                h.business = r.field(23, 8);
                h.id = r.field(45, 8);
                h.contact = r.field(53, 24);
            } else if (r.type == 25) {
                h.sequences << r.field(58, 15);
            } else if (r.type == 26) {
                h.payee = r.field(59, 15).trimmed();
            } else if (r.type == 90) {
                h.eceName = r.field(40, 18).trimmed();
            }
        }
        return h;
    };
    Header h = headerOf();
    EXPECT_EQ(h.level, QStringLiteral("03"));
    // The creation time is the receiver's local 10:00, not 15:00 UTC.
    EXPECT_EQ(h.created, QStringLiteral("202612131000")) << "the receiver's time, never ahead of it";
    EXPECT_EQ(h.business, QStringLiteral("20261214")) << "Monday, the next banking day";
    // The ID is the business date 261214 plus a two-digit count for that day, 01; the modifier
    // starts at `A`.
    EXPECT_EQ(h.id + h.modifier, QStringLiteral("26121401A"));
    // Transliterated and cut to the field widths: 18 characters for the origin name, 15 for the
    // payee.
    EXPECT_EQ(h.originName, QStringLiteral("Cafe Resume Tradin"));
    EXPECT_EQ(h.payee, QStringLiteral("Cafe Resume Tra"));
    // The contact name is padded to 14 characters and followed by the 10 digits of the phone.
    EXPECT_EQ(h.contact, QStringLiteral("Zoe Bronte    9375550142"));
    EXPECT_EQ(h.eceName, QStringLiteral("Oresund Savings"));
    // Three numbers were taken for three drafts; the one left out leaves a gap.
    EXPECT_EQ(h.sequences, (QStringList{QStringLiteral("000000000000001"), QStringLiteral("000000000000002")}));

    // The same file name twice more the same day, from either profile: each its own ID and modifier.
    ASSERT_EQ(depositTo(QStringLiteral("Crédit Rural"), QStringLiteral("2")), 0);
    h = headerOf();
    EXPECT_EQ(h.id + h.modifier, QStringLiteral("26121402B"));
    EXPECT_EQ(h.sequences, QStringList{QStringLiteral("000000000000004")});
    ASSERT_EQ(depositTo(QStringLiteral("Branch"), QStringLiteral("3")), 0);
    h = headerOf();
    EXPECT_EQ(h.id + h.modifier, QStringLiteral("26121403C"));
    EXPECT_EQ(h.business, QStringLiteral("20261214"));
    EXPECT_EQ(h.sequences, QStringList{QStringLiteral("000000000000005")});
    // `Branch` was added without `--ece-name`, so its control record holds no institution name.
    EXPECT_EQ(h.eceName, QString()) << "a profile without an ECE institution name writes none";
}

TEST_F(DepositCommandTest, ACheckNumberAnotherDraftOfTheAccountHasGoesOnlyWhenAllowed)
{
    // Gives draft 2 the same routing number, account and check number (1001) as draft 1, so
    // depositing it hits the duplicate-number check.
    m_db.execute(QStringLiteral("UPDATE Checks SET RoutingNumber = '091000019', AccountNumber = '1234567', "
                                "CheckNumber = 1001 WHERE CheckID = 2"));
    // Captured with gtest's own capture rather than `standardErrorOf`; both collect what the
    // command wrote to standard error.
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
    // The same draft goes out once `--allow-duplicate-number` is given, and exactly one deposit is
    // recorded.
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
    // The directory `missing` does not exist, so the file cannot be written.
    EXPECT_NE(deposit({QStringLiteral("--ids"), QStringLiteral("1")}, QStringLiteral("missing/d.icl")), 0);
    EXPECT_EQ(marks(), 0);
    EXPECT_EQ(m_db.scalar(QStringLiteral("SELECT LastFileNumber FROM DepositProfiles")).toInt(), files);
    // Without the right to print drafts, nothing happens.
    m_db.execute(QStringLiteral("UPDATE Users SET PrintCheck = 0"));
    EXPECT_EQ(deposit({QStringLiteral("--ids"), QStringLiteral("1")}, QStringLiteral("e.icl")), 1);
    EXPECT_FALSE(QFile::exists(m_env.file(QStringLiteral("e.icl"))));
    m_db.execute(QStringLiteral("UPDATE Users SET PrintCheck = -1"));

    QString out;
    // Amount > 50 selects drafts 1 ($250.75) and 2 ($99.00); 3, 4 and 5 are smaller.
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
    // A control character stored in the profile stops the whole deposit: no file is written and no
    // draft is marked.
    m_db.execute(QStringLiteral("UPDATE DepositProfiles SET BusinessName = ?"), {QStringLiteral("Hartwell\x1b[2J")});
    EXPECT_EQ(deposit({QStringLiteral("--ids"), QStringLiteral("1,2")}, QStringLiteral("bad.icl")), 1);
    EXPECT_FALSE(QFile::exists(m_env.file(QStringLiteral("bad.icl"))));
    EXPECT_EQ(marks(), 0);
}

} // namespace
