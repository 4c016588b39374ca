/*
 * Drives the print command end to end against a seeded test database and checks its exit codes,
 * its messages, the PDF it writes (read back through pdftotext and pdfinfo) and the Printed marks
 * and PRINT log entries it leaves. PrintCommandTest points the System row at the shipped check and
 * register templates with fixed fonts and seeds three records. run() gives every call the same
 * database, user admin and output file. Each test runs the command first, then reads the result
 * back through printed(), pdfText() or direct queries.
 */
#include "app/commandline.h"
#include "commandrun.h"
#include "commandtest.h"
#include "common/startupvalues.h"
#include "data/connection.h"
#include "options/stocksettings.h"
#include "security/userlog.h"
#include "security/usersession.h"
#include "testenv.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

using namespace vellora;

namespace {

class PrintCommandTest : public test::CommandTest {
protected:
    void SetUp() override
    {
        // Base setup comes first: m_db, m_path and m_env are CommandTest's members, and the
        // statements below write through m_db.
        CommandTest::SetUp();
        // Points both template settings at the shipped templates and fixes the report and
        // signature fonts, so every test prints with the same files and fonts.
        m_db.execute(
            QStringLiteral("UPDATE System SET SingleCheckFile = ?, BatchCheckFile = ?, "
                           "ReportFontName = 'DejaVu Sans', SigFontName = 'DejaVu Serif', SigFontSize = 18"),
            {QStringLiteral(VELLORA_TEMPLATES "/check50.rpt"), QStringLiteral(VELLORA_TEMPLATES "/register.rpt")});
        // Two printable drafts and a credit-card record, which only an invoice prints.
        m_db.execute(QStringLiteral(
            "INSERT INTO Checks (CheckID, CompanyName, PrintOnCheck, Format, RoutingNumber, AccountNumber, Amount, "
            "CheckNumber, SigReq, Printed) VALUES "
            "(1, 'Hartwell Supply Co', 'Company', 0, '091000019', '1234567', 250.75, 1001, 'Not Required', 0), "
            "(2, 'Ostrander Farms', 'Company', 0, '091000019', '7654321', 99, 1002, 'Not Required', 0), "
            "(3, 'Card Holder', 'Company', 2, '', '', 10, 1003, 'Not Required', 0)"));
    }
    // Runs the print command; a PDF left by an earlier run is replaced unless `replace` is false.
    int run(QStringList args, QString* output = nullptr, bool replace = true)
    {
        // The subcommand goes first and the fixed options last, so a test's own options always sit
        // between "print" and --db.
        args.prepend(QStringLiteral("print"));
        args << QStringLiteral("--db") << m_path << QStringLiteral("--user") << QStringLiteral("admin")
             << QStringLiteral("--pdf") << m_env.file(QStringLiteral("out.pdf"));
        // Without --yes an existing out.pdf is kept and the run fails, as
        // APdfIsTheOwnersAloneAndReplacesAnotherOnlyWhenTold shows; most tests print several times
        // into the same file, so replacing is the default.
        if (replace)
            args << QStringLiteral("--yes");
        // Returns the command's exit code; the tests read 0 as success, 1 as a run that refused or
        // left records out, and 2 as rejected options.
        return test::runCommand(addPrintingCommands, args, output);
    }
    QString printed()
    {
        // Ids of records with a nonzero Printed flag, in id order and comma-joined, e.g. "1,2";
        // when none are marked group_concat yields NULL, whose toString() is the empty QString the
        // tests compare against for "nothing marked".
        return m_db
            .scalar(QStringLiteral("SELECT group_concat(CheckID) FROM (SELECT CheckID FROM Checks WHERE "
                                   "Printed <> 0 ORDER BY CheckID)"))
            .toString();
    }
    QString pdfText()
    {
        // -layout keeps each printed line's words together and in page order, which checks such as
        // "6A091000019A 1234567C" rely on; "-" sends the text to standard output, read after the
        // process ends.
        QProcess p;
        p.start(QStringLiteral("pdftotext"),
                {QStringLiteral("-layout"), m_env.file(QStringLiteral("out.pdf")), QStringLiteral("-")});
        p.waitForFinished();
        return QString::fromUtf8(p.readAllStandardOutput());
    }
};

TEST_F(PrintCommandTest, PrintsDraftsOfTheSelectionAndMarksWhatWentOut)
{
    QString out;
    // --unprinted picks records whose Printed is 0; record 3 is a credit-card record that a draft
    // run skips, so two of the three go out and both are marked.
    ASSERT_EQ(run({QStringLiteral("--kind"), QStringLiteral("draft"), QStringLiteral("--unprinted")}, &out), 0);
    EXPECT_EQ(out, QStringLiteral("2 printed to ") + m_env.file(QStringLiteral("out.pdf")) +
                       QStringLiteral(", 2 marked printed\n"));
    // The mark follows the drafts that went out, not the whole selection: record 3 stays unmarked.
    EXPECT_EQ(printed(), QStringLiteral("1,2"));
    const QString text = pdfText();
    for (const char* expected :
         {"Hartwell Supply Co", "Ostrander Farms", "Two Hundred Fifty", "1001", "1002", "A091000019A", "7654321C"})
        EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected << " missing in\n" << text.toStdString();
    // One entry per draft that went out.
    EXPECT_EQ(m_db.scalar(QStringLiteral("SELECT group_concat(CheckID) FROM (SELECT CheckID FROM UserLogs WHERE "
                                         "LogAction = 'PRINT' ORDER BY CheckID)"))
                  .toString(),
              QStringLiteral("1,2"));

    // Everything is printed now: the unprinted selection is empty.
    EXPECT_EQ(run({QStringLiteral("--kind"), QStringLiteral("draft"), QStringLiteral("--unprinted")}), 1);
}

TEST_F(PrintCommandTest, APrintedDraftOrARepeatedNumberPrintsOnlyWhenTheOptionSaysSo)
{
    const QStringList draft1{QStringLiteral("--kind"), QStringLiteral("draft"), QStringLiteral("--ids"),
                             QStringLiteral("1")};
    // The first run marks draft 1 and writes its one PRINT entry.
    ASSERT_EQ(run(draft1), 0);
    testing::internal::CaptureStderr();
    // Draft 1 is printed now, so the same run without --reprint exits 1 and prints nothing.
    EXPECT_EQ(run(draft1), 1);
    const QString refusal = QString::fromStdString(testing::internal::GetCapturedStderr());
    // The log's entry says when (the database's own clock) and who.
    EXPECT_TRUE(refusal.contains(QRegularExpression(
        QStringLiteral(R"(Draft 1001, Hartwell Supply Co, \$250\.75, was printed on \d\d/\d\d/\d{4} by admin\.)"))))
        << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(QStringLiteral("Nothing was printed: give --reprint to print again.")));
    // The refusal writes no log entry: the count is still the first run's one.
    EXPECT_EQ(m_db.scalar(QStringLiteral("SELECT count(*) FROM UserLogs WHERE LogAction = 'PRINT'")).toInt(), 1);
    // --reprint lets the printed draft go out again, and that run logs a second entry.
    ASSERT_EQ(run(draft1 + QStringList{QStringLiteral("--reprint")}), 0);
    EXPECT_EQ(m_db.scalar(QStringLiteral("SELECT count(*) FROM UserLogs WHERE LogAction = 'PRINT'")).toInt(), 2);

    // Draft 2 takes draft 1's number and account.
    m_db.execute(QStringLiteral("UPDATE Checks SET CheckNumber = 1001, AccountNumber = '1234567' WHERE CheckID = 2"));
    const QStringList draft2{QStringLiteral("--kind"), QStringLiteral("draft"), QStringLiteral("--ids"),
                             QStringLiteral("2")};
    testing::internal::CaptureStderr();
    // Draft 2 now shares draft 1's check number and account, so it is refused with exit 1 and the
    // message names the record it clashes with.
    EXPECT_EQ(run(draft2), 1);
    const QString repeat = QString::fromStdString(testing::internal::GetCapturedStderr());
    EXPECT_TRUE(repeat.contains(QStringLiteral("(record 2) has the check number of Draft 1001, Hartwell Supply Co, "
                                               "$250.75 (record 1)")))
        << repeat.toStdString();
    // The refused draft stays unmarked; only draft 1's mark from the earlier runs remains.
    EXPECT_EQ(printed(), QStringLiteral("1"));
    // --allow-duplicate-number lets the repeated number through, and draft 2 is marked.
    ASSERT_EQ(run(draft2 + QStringList{QStringLiteral("--allow-duplicate-number")}), 0);
    EXPECT_EQ(printed(), QStringLiteral("1,2"));
}

TEST_F(PrintCommandTest, RegisterListsWithoutMarkingAndIdsAndWhereChooseRecords)
{
    // No --ids, --unprinted or --where: the register takes every record, lists them and marks
    // none.
    ASSERT_EQ(run({QStringLiteral("--kind"), QStringLiteral("register")}), 0);
    EXPECT_TRUE(pdfText().contains(QLatin1String("Ostrander Farms")));
    EXPECT_EQ(printed(), QString());

    // Invoices for ids given as "3,2" mark both; printed() reports them in id order, not the order
    // given.
    ASSERT_EQ(
        run({QStringLiteral("--kind"), QStringLiteral("invoice"), QStringLiteral("--ids"), QStringLiteral("3,2")}), 0);
    EXPECT_EQ(printed(), QStringLiteral("2,3")) << "invoices for chosen records are marked";

    // --where chooses records by an SQL condition; only record 1 has check number 1001, and
    // --detail is accepted with it.
    ASSERT_EQ(run({QStringLiteral("--kind"), QStringLiteral("draft"), QStringLiteral("--detail"),
                   QStringLiteral("--where"), QStringLiteral("CheckNumber = 1001")}),
              0);
    // Record 1 is marked by the --where run; 2 and 3 keep their marks from the invoice run.
    EXPECT_EQ(printed(), QStringLiteral("1,2,3"));
    EXPECT_TRUE(pdfText().contains(QLatin1String("Hartwell Supply Co")));
}

TEST_F(PrintCommandTest, RefusesBadOptionsWritesAndAMissingRight)
{
    // Exit 2 for options the command rejects: an unknown kind, an id that is not a number, and
    // --ids together with --unprinted.
    EXPECT_EQ(run({QStringLiteral("--kind"), QStringLiteral("cheque")}), 2);
    EXPECT_EQ(run({QStringLiteral("--kind"), QStringLiteral("draft"), QStringLiteral("--ids"), QStringLiteral("1,x")}),
              2);
    EXPECT_EQ(run({QStringLiteral("--kind"), QStringLiteral("draft"), QStringLiteral("--ids"), QStringLiteral("1"),
                   QStringLiteral("--unprinted")}),
              2);
    // A --where carrying a second statement exits 1, and the count below shows the DELETE never
    // ran.
    EXPECT_EQ(run({QStringLiteral("--kind"), QStringLiteral("draft"), QStringLiteral("--where"),
                   QStringLiteral("1=1; DELETE FROM Checks")}),
              1);
    EXPECT_EQ(m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM Checks")).toInt(), 3);
    // With PrintRegister cleared for every user the register run fails, writes no PDF and marks
    // nothing.
    m_db.execute(QStringLiteral("UPDATE Users SET PrintRegister = 0"));
    EXPECT_NE(run({QStringLiteral("--kind"), QStringLiteral("register")}), 0);
    EXPECT_FALSE(QFile::exists(m_env.file(QStringLiteral("out.pdf"))));
    EXPECT_EQ(printed(), QString());
}

} // namespace

namespace {

// Reads the page count from pdfinfo's "Pages:" line.
int pdfPages(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {pdf});
    p.waitForFinished();
    const QString info = QString::fromUtf8(p.readAllStandardOutput());
    const qsizetype at = info.indexOf(QLatin1String("Pages:"));
    // The value is what follows the six-character label up to the line end, trimmed: "Pages:
    // 2" gives 2. A missing label gives -1, and a value that is not a number gives toInt's 0.
    return at < 0 ? -1 : info.mid(at + 6).section(u'\n', 0, 0).trimmed().toInt();
}

TEST_F(PrintCommandTest, RefusesATemplateThatPrintsInTheClearBandUnlessAllowed)
{
    // own is the check template this test uses instead of the shipped one; the ASSERT ends the
    // test when the helper returns no path.
    const QString own = test::templateWithClearBandItem(m_env, QStringLiteral(VELLORA_TEMPLATES "/check50.rpt"),
                                                        QStringLiteral("own/check50.rpt"));
    ASSERT_FALSE(own.isEmpty());
    m_db.execute(QStringLiteral("UPDATE System SET SingleCheckFile = ?"), {own});

    // Drafts with that template are refused before anything is written: no PDF, no marks and no
    // PRINT entries.
    EXPECT_EQ(run({QStringLiteral("--kind"), QStringLiteral("draft")}), 1);
    EXPECT_FALSE(QFile::exists(m_env.file(QStringLiteral("out.pdf"))));
    EXPECT_EQ(printed(), QString());
    EXPECT_EQ(m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM UserLogs WHERE LogAction = 'PRINT'")).toInt(), 0);

    // The register has no check: the draft template's band is not its business.
    EXPECT_EQ(run({QStringLiteral("--kind"), QStringLiteral("register")}), 0);

    // --allow-clear-band lets the same template print, and both drafts are marked.
    ASSERT_EQ(run({QStringLiteral("--kind"), QStringLiteral("draft"), QStringLiteral("--allow-clear-band")}), 0);
    EXPECT_EQ(printed(), QStringLiteral("1,2"));
}

TEST_F(PrintCommandTest, TheStockLayoutComesFromTheMachineOrTheCommand)
{
    // Saves the stock setting named "three"; the draft run below gives no --layout, so it takes
    // this saved choice and fits both drafts on one sheet.
    StockSettings{QStringLiteral("three"), true}.save();
    ASSERT_EQ(run({QStringLiteral("--kind"), QStringLiteral("draft")}), 0);
    EXPECT_EQ(pdfPages(m_env.file(QStringLiteral("out.pdf"))), 1) << "both drafts on one sheet";
    // With the stock setting saved, the MICR line in the text layer starts with a 6 before the
    // routing part.
    EXPECT_TRUE(pdfText().contains(QLatin1String("6A091000019A 1234567C"))) << pdfText().toStdString();

    // Clears the marks the draft run left before the blank run.
    m_db.execute(QStringLiteral("UPDATE Checks SET Printed = 0"));
    // --layout on the command overrides the saved "three": the two records now take two pages.
    ASSERT_EQ(
        run({QStringLiteral("--kind"), QStringLiteral("blank"), QStringLiteral("--layout"), QStringLiteral("bottom")}),
        0);
    EXPECT_EQ(pdfPages(m_env.file(QStringLiteral("out.pdf"))), 2);
    const QString text = pdfText();
    EXPECT_TRUE(text.contains(QLatin1String("6A091000019A"))) << text.toStdString();

    // An unknown layout name is an option error, exit 2.
    EXPECT_EQ(run({QStringLiteral("--kind"), QStringLiteral("draft"), QStringLiteral("--layout"),
                   QStringLiteral("sideways")}),
              2);
}

} // namespace

namespace {

// A PDF carries account and routing numbers: it is its owner's alone, and an existing one is replaced
// only with --yes, whole or not at all.
TEST_F(PrintCommandTest, APdfIsTheOwnersAloneAndReplacesAnotherOnlyWhenTold)
{
    // Writes a stand-alone file at the output path so the run below meets an existing PDF.
    const QString pdf = m_env.file(QStringLiteral("out.pdf"));
    {
        QFile old(pdf);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the old file");
    }
    // replace false leaves out --yes: the run exits 1, the old file keeps its bytes and nothing is
    // marked.
    EXPECT_EQ(run({QStringLiteral("--kind"), QStringLiteral("draft"), QStringLiteral("--ids"), QStringLiteral("1")},
                  nullptr, false),
              1);
    QFile kept(pdf);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("the old file"));
    kept.close();
    EXPECT_EQ(printed(), QString());

    // With --yes the old file is replaced by the drafts.
    ASSERT_EQ(run({QStringLiteral("--kind"), QStringLiteral("draft"), QStringLiteral("--ids"), QStringLiteral("1")}),
              0);
    EXPECT_TRUE(pdfText().contains(QLatin1String("Hartwell Supply Co")));
    // The new PDF carries no read or write permission for group or others.
    EXPECT_EQ(QFile::permissions(pdf) &
                  (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());
}

// Without anyone to ask, a draft the bank's machines would misread is left out and the run says it was
// not complete; a failing check digit goes out only when the operator allowed it beforehand.
TEST_F(PrintCommandTest, DraftsTheBankCouldNotReadAreLeftOutAndTheRunFails)
{
    // Record 1's routing number now fails its check digit, and record 2's account holds an x.
    m_db.execute(QStringLiteral("UPDATE Checks SET RoutingNumber = '091000018' WHERE CheckID = 1"));
    m_db.execute(QStringLiteral("UPDATE Checks SET AccountNumber = '76-543x21' WHERE CheckID = 2"));
    QString out;
    // Both drafts are left out, so nothing is marked and the run exits 1.
    EXPECT_EQ(
        run({QStringLiteral("--kind"), QStringLiteral("draft"), QStringLiteral("--ids"), QStringLiteral("1,2")}, &out),
        1);
    EXPECT_EQ(printed(), QString());

    m_db.execute(QStringLiteral("UPDATE Checks SET AccountNumber = '76-54321' WHERE CheckID = 2"));
    // With record 2's account put right it prints once though named twice; record 1 is still left
    // out, so the summary counts one and the run still exits 1.
    EXPECT_EQ(run({QStringLiteral("--kind"), QStringLiteral("draft"), QStringLiteral("--ids"), QStringLiteral("1,2,2")},
                  &out),
              1);
    EXPECT_EQ(printed(), QStringLiteral("2"));
    EXPECT_TRUE(out.startsWith(QStringLiteral("1 printed to "))) << out.toStdString();
    // The dash in record 2's account shows in the text layer as the D in "76D54321".
    EXPECT_TRUE(pdfText().contains(QLatin1String("A091000019A 76D54321C")));

    // --allow-bad-routing lets record 1 out despite its check digit, and this run exits 0.
    EXPECT_EQ(run({QStringLiteral("--kind"), QStringLiteral("draft"), QStringLiteral("--ids"), QStringLiteral("1"),
                   QStringLiteral("--allow-bad-routing")}),
              0);
    EXPECT_EQ(printed(), QStringLiteral("1,2"));
}

// A record number no draft has is left out (named once, not asked about) and the rest still print.
TEST_F(PrintCommandTest, ARecordNumberNoDraftHasIsLeftOutAndTheRunFails)
{
    QString out;
    // An id no record has: the run exits 1 and out stays empty.
    EXPECT_EQ(
        run({QStringLiteral("--kind"), QStringLiteral("draft"), QStringLiteral("--ids"), QStringLiteral("999")}, &out),
        1);
    EXPECT_EQ(out, QString());
    // Beside a real id, the real draft prints and is marked, yet the run still exits 1 for the
    // missing one.
    EXPECT_EQ(run({QStringLiteral("--kind"), QStringLiteral("draft"), QStringLiteral("--ids"), QStringLiteral("999,2")},
                  &out),
              1);
    EXPECT_TRUE(out.startsWith(QStringLiteral("1 printed to "))) << out.toStdString();
    EXPECT_EQ(printed(), QStringLiteral("2"));
}

} // namespace
