/*
 * Tests DraftOperations' create, duplicate, save, remove and archive, and Reissue's day parsing
 * and renewal run, each against a freshly created database file. The operations work on a
 * RecordSet over Checks together with a context that names the acting user. The tests read the
 * results back with SQL from Checks, the Checks_Deleted archive and the UserLogs entries. The
 * signed-in account holds every right unless a test removes one, and then the operation must throw
 * RightRefused and change nothing. ReissueTest adds recurring drafts and checks which drafts a run
 * renews, that the choice happens inside the run's write transaction, and that a stop or a failure
 * leaves every draft as it was.
 */
#include "data/connection.h"
#include "data/connectionstring.h"
#include "data/recordset.h"
#include "data/session.h"
#include "register/draftoperations.h"
#include "register/reissue.h"
#include "security/commandrights.h"
#include "security/userlog.h"
#include "signedin.h"
#include "testenv.h"

#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <thread>

using namespace vellora;

namespace {

class DraftOperationsTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_path = m_env.createDatabase();
        m_db.openFile(m_path, test::TestEnv::password());
    }
    // extraColumns and extraValues are pasted into the statement unchanged, each starting with a
    // comma. Only the id and the company are bound.
    void addDraft(int id, const QString& company, const QString& extraColumns = {}, const QString& extraValues = {})
    {
        m_db.execute(QStringLiteral("insert into Checks (CheckID, CompanyName") + extraColumns +
                         QStringLiteral(") values (?, ?") + extraValues + QStringLiteral(")"),
                     {id, company});
    }
    QVariant scalar(const QString& sql) { return m_db.scalar(sql); }
    QString logEntries()
    {
        // Joins the entries as UserID:LogAction:CheckID in insertion order, for example
        // "7:NEW:1501,7:NEW:1502". An empty log gives an empty string.
        return scalar(QStringLiteral("select group_concat(UserID || ':' || LogAction || ':' || CheckID, ',') from "
                                     "(select * from UserLogs order by rowid)"))
            .toString();
    }
    // The test clock only moves on advance(), so the dates an operation writes compare equal to
    // now() afterwards.
    QDateTime now() { return m_env.clock().now(); }

    test::TestEnv m_env;
    test::SignedIn m_signedIn{m_env.account()}; // every right: the rights checks are tested on their own
    QString m_path;
    Connection m_db;
};

TEST_F(DraftOperationsTest, CreateFillsTheTypedFieldsAndTheDefaultsOnlyWhenAsked)
{
    struct Case {
        AccountDefaults defaults;
        const char* expected; // Payee|AccountNumber|RoutingNumber, null as "-"
    };
    // In the first case the defaults are switched off, so their payee, account and routing are not
    // written. In the second they are on, and the empty routing number stays empty.
    const Case cases[] = {
        {{false, QStringLiteral("ACME"), QStringLiteral("12345"), QStringLiteral("011000015")}, "-|-|-"},
        {{true, QStringLiteral("ACME"), QStringLiteral("12345"), QString()}, "ACME|12345|-"},
    };
    // Because 1500 already exists, the first new draft gets 1501 and the second 1502: a new id is
    // one above the highest.
    addDraft(1500, QStringLiteral("Old"));
    const NewCustomer customer{
        QStringLiteral("O'Brien Ltd"), QStringLiteral("Pat"), QStringLiteral("1 Main"), QString(),
        QStringLiteral("Austin"),      QStringLiteral("TX"),  QStringLiteral("78701"),  QStringLiteral("555"),
        QStringLiteral("p@x.com")};
    int expectedId = 1501;
    for (const Case& c : cases) {
        RecordSet drafts(m_db, QStringLiteral("SELECT * FROM checks;"));
        // The user "7" from contextAs becomes EnteredBy and the log entry's user.
        const int id =
            DraftOperations::create(drafts, m_env.contextAs(m_db, QStringLiteral("7")), customer, c.defaults, now());
        EXPECT_EQ(id, expectedId++);
        EXPECT_EQ(drafts.value(QStringLiteral("CheckID")).toInt(), id) << "the new draft is current";
        const QString where = QStringLiteral(" from Checks where CheckID = ") + QString::number(id);
        // nullif and ifnull show a null and an empty column the same way, as "-".
        EXPECT_EQ(
            scalar(QStringLiteral(
                       "select ifnull(nullif(Payee,''),'-') || '|' || ifnull(nullif(AccountNumber,''),'-') || '|' || "
                       "ifnull(nullif(RoutingNumber,''),'-')") +
                   where)
                .toString(),
            QLatin1String(c.expected));
        EXPECT_EQ(scalar(QStringLiteral("select CompanyName || '|' || City || State || PostalCode || '|' || "
                                        "PrintOnCheck || '|' || SigReq || '|' || Amount || '|' || CheckNumber || "
                                        "'|' || Printed || '|' || ReIssue || '|' || EnteredBy") +
                         where)
                      .toString(),
                  QStringLiteral("O'Brien Ltd|AustinTX78701|Company|Not Required|0|0|0|0|7"));
        EXPECT_EQ(scalar(QStringLiteral("select Date") + where).toDateTime(), now());
        EXPECT_EQ(scalar(QStringLiteral("select DateEntered") + where).toDateTime(), now());
        EXPECT_TRUE(scalar(QStringLiteral("select ModifiedBy") + where).isNull());
        // Format may be null, and ifnull counts a null as 0.
        EXPECT_EQ(scalar(QStringLiteral("select ifnull(Format, 0)") + where).toInt(), 0) << "a standard draft";
    }
    EXPECT_EQ(logEntries(), QStringLiteral("7:NEW:1501,7:NEW:1502"));
}

TEST_F(DraftOperationsTest, DuplicateWritesItsHistoryLineAndTheCheckNumberRule)
{
    struct Case {
        int format;
        qint64 expectedNumber;
        QString expectedNote;
    };
    // Format 0 gets the next check number and a "Ck#:" part in the history line. Format 2 keeps
    // 1041 and leaves the number out of the line.
    const Case cases[] = {
        {0, 1042,
         QStringLiteral("Dup 1/31/2026 10:30:00 AM: Prev 1/2/2026 9:15:00 AM Ck#:1041  $25 Rent\r\nfirst note")},
        {2, 1041, QStringLiteral("Dup 1/31/2026 10:30:00 AM: Prev 1/2/2026 9:15:00 AM  $25 Rent\r\nfirst note")},
    };
    for (const Case& c : cases) {
        m_db.execute(QStringLiteral("delete from Checks"));
        // The source draft is printed (-1), has 3 reissues left on day 15, and was entered and
        // modified by user 4.
        addDraft(2000, QStringLiteral("Acme"),
                 QStringLiteral(", Format, CheckNumber, Amount, Memo, Notes, Date, Printed, ReIssue, ReIssueDay, "
                                "ModifiedBy, EnteredBy"),
                 QStringLiteral(", 0, 1041, 25, 'Rent', 'first note', '2026-01-02 09:15:00', -1, 3, 15, '4', '4'"));
        m_db.execute(QStringLiteral("update Checks set Format = ?"), {c.format});
        // Because 2001 exists, the copy gets one above the highest id, 2002, not one above its
        // source.
        addDraft(2001, QStringLiteral("Other"));
        RecordSet drafts(m_db, QStringLiteral("SELECT * FROM checks;"));
        // duplicate copies the current row, which here is 2000.
        drafts.moveFirst();
        const int id = DraftOperations::duplicate(drafts, m_env.contextAs(m_db, QStringLiteral("9")), now());
        EXPECT_EQ(id, 2002);
        EXPECT_EQ(drafts.value(QStringLiteral("CheckID")).toInt(), id) << "the copy is current";
        EXPECT_EQ(drafts.recordCount(), 3);
        EXPECT_EQ(drafts.value(QStringLiteral("CheckNumber")).toLongLong(), c.expectedNumber) << c.format;
        EXPECT_EQ(drafts.value(QStringLiteral("Notes")).toString(), c.expectedNote);
        const QString where = QStringLiteral(" from Checks where CheckID = 2002");
        // The copy is unprinted, keeps the reissue fields, amount, memo and ModifiedBy, and takes
        // the acting user 9 as EnteredBy.
        EXPECT_EQ(scalar(QStringLiteral("select CompanyName || '|' || Printed || '|' || ReIssue || '|' || ReIssueDay "
                                        "|| '|' || EnteredBy || '|' || ModifiedBy || '|' || Amount || '|' || Memo") +
                         where)
                      .toString(),
                  QStringLiteral("Acme|0|3|15|9|4|25|Rent"));
        EXPECT_EQ(scalar(QStringLiteral("select Date") + where).toDateTime(), now());
        // The history line is written on the copy only, and the source's notes stay as they were.
        EXPECT_EQ(scalar(QStringLiteral("select Notes from Checks where CheckID = 2000")).toString(),
                  QStringLiteral("first note"));
    }
    EXPECT_EQ(logEntries(), QStringLiteral("9:DUPLICATE:2002"))
        << "the second copy repeats the entry within the same second";
}

TEST_F(DraftOperationsTest, SaveWritesLogsAndReturnsToTheDraftOrLeavesARefusedEditPending)
{
    for (int id = 3000; id < 3003; ++id)
        addDraft(id, QStringLiteral("C"));
    RecordSet drafts(m_db, QStringLiteral("select * from Checks order by CheckID"));
    // Positions are 1-based, so position 2 is draft 3001.
    drafts.setAbsolutePosition(2);
    drafts.setValue(QStringLiteral("Payee"), QStringLiteral("Ann"));
    DraftOperations::save(drafts, m_env.contextAs(m_db, QStringLiteral("5")), QStringLiteral("3001"));
    EXPECT_EQ(drafts.absolutePosition(), 2);
    EXPECT_EQ(scalar(QStringLiteral("select Payee from Checks where CheckID = 3001")).toString(),
              QStringLiteral("Ann"));
    EXPECT_EQ(logEntries(), QStringLiteral("5:MODIFY:3001"));
    // UserLogs_Query's Changes column names the column that the save changed.
    EXPECT_EQ(scalar(QStringLiteral("select Changes from UserLogs_Query where LogAction = 'MODIFY'")).toString(),
              QStringLiteral("Payee"))
        << "the entry names what the save changed";

    // Moving the clock five seconds ensures that a second MODIFY entry for 3001 would not fall in
    // the same second as the first.
    m_env.clock().advance(5);
    drafts.setValue(QStringLiteral("State"), QStringLiteral("TEXAS"));
    // The save throws on this edit, and the record set is left in Edit mode with the change still
    // pending.
    EXPECT_ANY_THROW(DraftOperations::save(drafts, m_env.contextAs(m_db, QStringLiteral("5")), QStringLiteral("3001")));
    EXPECT_EQ(drafts.editMode(), RecordSet::EditMode::Edit) << "the refused edit stays in the record set";
    EXPECT_EQ(logEntries(), QStringLiteral("5:MODIFY:3001")) << "nothing is logged for a failed save";
}

TEST_F(DraftOperationsTest, DeleteArchivesLogsAndLeavesTheNeighbourCurrent)
{
    struct Case {
        int drafts;
        int deletePosition;
        int shownPosition; // 0: nothing to show
        int shownId;
    };
    // Each case lists the draft count, the position deleted, the position shown after and the id
    // shown. Removing the first draft shows the next one at position 1. Removing the last or a
    // middle draft shows the one before it. Removing the only draft returns 0.
    const Case cases[] = {{3, 1, 1, 4001}, {3, 3, 2, 4001}, {3, 2, 1, 4000}, {1, 1, 0, 0}};
    for (const Case& c : cases) {
        m_db.execute(QStringLiteral("delete from Checks"));
        m_db.execute(QStringLiteral("delete from Checks_Deleted"));
        for (int i = 0; i < c.drafts; ++i)
            addDraft(4000 + i, QStringLiteral("C%1").arg(i));
        RecordSet drafts(m_db, QStringLiteral("select * from Checks order by CheckID"));
        drafts.setAbsolutePosition(c.deletePosition);
        const QString id = drafts.value(QStringLiteral("CheckID")).toString();
        // Each case moves the clock one second, so a DELETE of an id already seen in an earlier
        // case (4000 in the first and last cases) is logged again and does not fall in the same
        // second.
        m_env.clock().advance(1);
        const int shown = DraftOperations::remove(drafts, m_env.contextAs(m_db, QStringLiteral("3")), id);
        EXPECT_EQ(shown, c.shownPosition) << "deleting " << c.deletePosition << " of " << c.drafts;
        EXPECT_EQ(drafts.recordCount(), c.drafts - 1);
        if (shown > 0) {
            EXPECT_EQ(drafts.absolutePosition(), shown);
            EXPECT_EQ(drafts.value(QStringLiteral("CheckID")).toInt(), c.shownId);
        }
        // Checks_Deleted is emptied in each case, so it holds only the removed row, for example
        // "4000C0" when position 1 is removed.
        EXPECT_EQ(scalar(QStringLiteral("select group_concat(CheckID || CompanyName) from Checks_Deleted")).toString(),
                  id + QStringLiteral("C%1").arg(c.deletePosition - 1));
        EXPECT_TRUE(logEntries().endsWith(QStringLiteral("3:DELETE:") + id)) << logEntries().toStdString();
    }
}

TEST_F(DraftOperationsTest, ArchiveKeepsTheOlderCopyAndIgnoresNumbersThatAreNot)
{
    addDraft(5000, QStringLiteral("Old"));
    // archive returns true when it copies the row into Checks_Deleted.
    EXPECT_TRUE(DraftOperations::archive(m_env.db(), QStringLiteral("5000")));
    m_db.execute(QStringLiteral("update Checks set CompanyName = 'New'"));
    // A second archive of 5000 returns false and keeps the older "Old" copy instead of the renamed
    // row.
    EXPECT_FALSE(DraftOperations::archive(m_env.db(), QStringLiteral("5000")));
    EXPECT_FALSE(DraftOperations::archive(m_env.db(), QStringLiteral("abc")));
    EXPECT_FALSE(DraftOperations::archive(m_env.db(), QStringLiteral("0")));
    // Text that is not a positive whole number returns false and changes nothing: Checks still has
    // its row.
    EXPECT_FALSE(DraftOperations::archive(m_env.db(), QStringLiteral("5000; delete from Checks")));
    EXPECT_EQ(scalar(QStringLiteral("select group_concat(CompanyName) from Checks_Deleted")).toString(),
              QStringLiteral("Old"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from Checks")).toInt(), 1);
}

TEST(ReissueDays, DialogTextsGiveADayWithinTheMonthRoundedHalfToEvenAndADateIsNone)
{
    struct Case {
        const char* text;
        std::optional<int> day;
    };
    // Blanks around the text are trimmed, and 2.5 → 2 and 3.5 → 4 show rounding half to even. A
    // date, a range, trailing characters, empty text, 0, 32, 31.4 and 31.6 all give no day.
    const Case cases[] = {
        {"1", 1},           {"31", 31},   {"0", std::nullopt},    {"32", std::nullopt},        {"abc", std::nullopt},
        {"", std::nullopt}, {" 15 ", 15}, {" 15x", std::nullopt}, {"12/1/2026", std::nullopt}, {"1-15", std::nullopt},
        {"2.5", 2},         {"3.5", 4},   {"31.4", std::nullopt}, {"31.6", std::nullopt}};
    for (const Case& c : cases)
        EXPECT_EQ(Reissue::dayFromText(QString::fromLatin1(c.text)), c.day) << c.text;
    // Both bounds are inclusive, and only printed drafts with reissues left are selected.
    EXPECT_EQ(Reissue::query(1, 31), QStringLiteral("SELECT * FROM Checks WHERE ReIssue > 0 AND Printed = -1 and "
                                                    "ReIssueDay >= 1 AND ReIssueDay <= 31;"));
}

// Each operation needs its menu entry's right: without it nothing is written, logged or archived.
TEST_F(DraftOperationsTest, EachOperationRefusesAnAccountWithoutItsRight)
{
    addDraft(7000, QStringLiteral("Keep"));
    addDraft(7001, QStringLiteral("Keep too"));
    // The snapshot covers the drafts' ids, companies and payees, the archive count and the log
    // count, so any write, archive or log entry changes it.
    const auto snapshot = [this] {
        return scalar(QStringLiteral("select (select group_concat(CheckID || CompanyName || ifnull(Payee, ''), ',') "
                                     "from Checks) || '|' || (select count(*) from Checks_Deleted) || '|' || "
                                     "(select count(*) from UserLogs)"))
            .toString();
    };
    const QString before = snapshot();
    const struct {
        const char* name;
        Permission missing;
        std::function<void(RecordSet&)> run;
    } cases[] = {
        {"new", Permission::CheckNew,
         [this](RecordSet& d) {
             NewCustomer customer;
             customer.company = QStringLiteral("Sneaky");
             DraftOperations::create(d, m_env.contextAs(m_db, QStringLiteral("2")), customer, {}, now());
         }},
        {"duplicate", Permission::CheckDuplicate,
         [this](RecordSet& d) { DraftOperations::duplicate(d, m_env.contextAs(m_db, QStringLiteral("2")), now()); }},
        {"save", Permission::CheckSave,
         [this](RecordSet& d) {
             d.setValue(QStringLiteral("Payee"), QStringLiteral("Mallory"));
             DraftOperations::save(d, m_env.contextAs(m_db, QStringLiteral("2")), QStringLiteral("7000"));
         }},
        {"delete", Permission::CheckDelete,
         [this](RecordSet& d) {
             DraftOperations::remove(d, m_env.contextAs(m_db, QStringLiteral("2")), QStringLiteral("7000"));
         }},
    };
    for (const auto& c : cases) {
        UserSession::Rights rights;
        // Every right is set, then only the case's missing right is cleared by its index.
        rights.set();
        rights.reset(static_cast<size_t>(c.missing));
        // The account becomes user 2, "clerk", with these rights, and that name appears in the
        // refusal message.
        m_env.account().set(QStringLiteral("2"), QStringLiteral("clerk"), rights);
        RecordSet drafts(m_db, QStringLiteral("select * from Checks order by CheckID"));
        try {
            c.run(drafts);
            ADD_FAILURE() << c.name << " ran without its right";
        } catch (const RightRefused& e) {
            EXPECT_EQ(QString::fromLocal8Bit(e.what()),
                      QStringLiteral("Not allowed: the account \"clerk\" does not have the right ") +
                          permissionName(c.missing) + u'.');
        }
        // Drops the Payee edit that the save case leaves pending, so the snapshot reads only what
        // was written.
        drafts.cancelUpdate();
        EXPECT_EQ(snapshot(), before) << c.name;
    }
}

class ReissueTest : public DraftOperationsTest {
protected:
    // printed stores Printed as -1 and unprinted as 0. Every draft starts at check number 1041
    // with the same amount, memo, note and date.
    void addRecurring(int id, int reissue, int day, bool printed)
    {
        addDraft(id, QStringLiteral("R"),
                 QStringLiteral(", ReIssue, ReIssueDay, Printed, CheckNumber, Amount, Memo, Notes, Date"),
                 QStringLiteral(", %1, %2, %3, 1041, 25, 'Rent', 'old', '2026-01-02 00:00:00'")
                     .arg(reissue)
                     .arg(day)
                     .arg(printed ? -1 : 0));
    }
    void SetUp() override
    {
        DraftOperationsTest::SetUp();
        m_cs = ConnectionString::forPath(m_path);
    }
    QString m_cs;
};

TEST_F(ReissueTest, RenewsOnlyPrintedRecurringDraftsInTheRangeOnce)
{
    addRecurring(6000, 1, 5, true);   // last issue
    addRecurring(6001, 3, 20, true);  // in range
    addRecurring(6002, 3, 20, false); // not printed yet
    addRecurring(6003, 0, 20, true);  // no issues left
    addRecurring(6004, 3, 25, true);  // outside 1..20
    // A start of 15 after an end of 10 selects nothing.
    EXPECT_EQ(Reissue::run(m_env.context(), 15, 10, now()), 0) << "a start after the end selects nothing";
    // Only 6000 and 6001 are renewed: 6002 is unprinted, 6003 has no reissues left, and 6004's day
    // 25 is outside 1..20.
    EXPECT_EQ(Reissue::run(m_env.context(), 1, 20, now()), 2);
    // Renewal lowers ReIssue by one, clears Printed and adds one to CheckNumber, so 6000 drops to
    // 0 reissues left.
    EXPECT_EQ(scalar(QStringLiteral("select group_concat(CheckID || ':' || ReIssue || ':' || Printed || ':' || "
                                    "CheckNumber, ',') from Checks"))
                  .toString(),
              QStringLiteral("6000:0:0:1042,6001:2:0:1042,6002:3:0:1041,6003:0:-1:1041,6004:3:-1:1041"));
    // The reissue note gives the previous date without its time and puts the old notes after a
    // CRLF.
    EXPECT_EQ(scalar(QStringLiteral("select Notes from Checks where CheckID = 6001")).toString(),
              QStringLiteral("Reissued 1/31/2026 10:30:00 AM: Prev 1/2/2026 Ck#:1041  $25 Rent\r\nold"));
    EXPECT_EQ(scalar(QStringLiteral("select Date from Checks where CheckID = 6001")).toDateTime(), now());
    EXPECT_EQ(Reissue::run(m_env.context(), 1, 20, now()), 0) << "unprinted since the last reissue";
    m_db.execute(QStringLiteral("update Checks set Printed = -1"));
    EXPECT_EQ(Reissue::run(m_env.context(), 1, 31, now()), 3) << "6000 and 6003 have no issues left";
    EXPECT_EQ(scalar(QStringLiteral("select group_concat(CheckID) from (select CheckID from UserLogs where LogAction = "
                                    "'REISSUE' order by CheckID)"))
                  .toString(),
              QStringLiteral("6000,6001,6001,6002,6004"))
        << "one entry per renewed draft";
}

TEST_F(ReissueTest, ChoosesTheDraftsInsideItsWriteTransaction)
{
    addRecurring(6001, 3, 20, true);
    addRecurring(6002, 3, 20, true);
    // Another program's reissue holds the file while it renews the same drafts.
    const std::shared_ptr<Session> other = Session::openPrivate(m_path);
    other->executeScript(QStringLiteral("BEGIN IMMEDIATE"));
    std::future<int> run = std::async(std::launch::async, [&] { return Reissue::run(m_env.context(), 1, 31, now()); });
    // Half a second lets the run reach the lock and wait on it.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // The other session renews both drafts, clearing Printed, and its COMMIT releases the lock.
    other->executeScript(QStringLiteral("UPDATE Checks SET Printed = 0, ReIssue = ReIssue - 1, CheckNumber = "
                                        "CheckNumber + 1; COMMIT"));
    EXPECT_EQ(run.get(), 0) << "renewed meanwhile: nothing is left to renew";
    // Each draft is renewed only once. Had the run chosen its drafts before waiting for the lock,
    // it would renew them again and give 1:1043.
    EXPECT_EQ(scalar(QStringLiteral("select group_concat(ReIssue || ':' || CheckNumber, ',') from Checks")).toString(),
              QStringLiteral("2:1042,2:1042"));
}

TEST_F(ReissueTest, RefusesAnAccountWithoutTheReissueRight)
{
    addRecurring(6001, 3, 20, true);
    // For this scope, clerk holds only CheckNew.
    const test::SignedIn clerk(m_env.account(), QStringLiteral("2"), QStringLiteral("clerk"), {Permission::CheckNew});
    EXPECT_THROW(Reissue::run(m_env.context(), 1, 31, now()), RightRefused);
    EXPECT_EQ(scalar(QStringLiteral("select ReIssue || ':' || Printed || ':' || CheckNumber from Checks")).toString(),
              QStringLiteral("3:-1:1041"));
}

TEST_F(ReissueTest, AStopEndsTheRunWithEveryDraftAsItWas)
{
    addRecurring(7000, 2, 5, true);
    addRecurring(7001, 2, 5, true);
    // The stop is requested before the run starts.
    std::stop_source cancel;
    cancel.request_stop();
    EXPECT_THROW(Reissue::run(m_env.context(), 1, 31, now(), cancel.get_token()), ReissueCancelled);
    EXPECT_EQ(scalar(QStringLiteral("select group_concat(ReIssue || ':' || Printed, ',') from Checks")).toString(),
              QStringLiteral("2:-1,2:-1"));
    // With a fresh token, the same run renews both drafts.
    EXPECT_EQ(Reissue::run(m_env.context(), 1, 31, now(), std::stop_source().get_token()), 2);
}

TEST_F(ReissueTest, AFailureNamesItsStageAndLeavesEveryDraftAsItWas)
{
    addRecurring(7000, 2, 5, true);
    addRecurring(7001, 2, 5, true);
    // The trigger aborts any update of 7001, so the run fails partway through.
    m_db.executeScript(QStringLiteral("create trigger refuse before update on Checks when old.CheckID = 7001 "
                                      "begin select raise(abort, 'refused'); end;"));
    try {
        Reissue::run(m_env.context(), 1, 31, now());
        ADD_FAILURE() << "the refused row did not stop the run";
    } catch (const ReissueFailed& e) {
        EXPECT_EQ(e.stage(), QStringLiteral("Database error."));
        EXPECT_EQ(Reissue::failureMessage(e.stage()),
                  QStringLiteral("Database error.\r\nPlease ensure all re-issued checks are printed before "
                                 "reissueing them."));
    }
    // A sum of 4 means both drafts still have 2 reissues left, so no renewal was kept.
    EXPECT_EQ(scalar(QStringLiteral("select sum(ReIssue) from Checks")).toInt(), 4) << "the run is all or nothing";
    try {
        Connection missing; // never opened: names no file
        Reissue::run(m_env.contextOn(missing), 1, 31, now());
        ADD_FAILURE() << "a missing file did not stop the run";
    } catch (const ReissueFailed& e) {
        // A connection that was never opened fails with another stage text than the database error
        // above.
        EXPECT_EQ(e.stage(), QStringLiteral("Error reissuing checks."));
    }
}

} // namespace
