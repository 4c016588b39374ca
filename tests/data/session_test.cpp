/*
 * Checks Session, the engine handle shared by every Connection to one file. Transactions on it
 * nest as savepoints whichever Connection opens them, and listeners on Checks hear only committed
 * row changes. Statements can be bounded in size, cancelled from a callback or another thread, and
 * stopped at a time limit. NewCheckID is checked against open transactions and the largest number.
 * Case-blind text comparison in LIKE, = and nocase ordering is checked across alphabets. The
 * fixture opens one file in m_db; tests open more Connections or a private Session on the same
 * path to stand for other users and other programs.
 */
#include "data/connection.h"
#include "data/dberror.h"
#include "data/newcheckid.h"
#include "data/recordset.h"
#include "data/session.h"
#include "data/transaction.h"
#include "testenv.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <QFile>
#include <thread>

using namespace vellora;

namespace {

class SessionTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_path = m_env.createDatabase();
        m_db.openFile(m_path, test::TestEnv::password());
    }
    // The amount is bound as a double, so each draft written here goes through the same conversion
    // as any other write.
    void addDraft(Connection& c, qint64 id, const QString& payee = QStringLiteral("P"), double amount = 0)
    {
        c.execute(QStringLiteral("insert into Checks (CheckID, Payee, Amount) values (?, ?, ?)"), {id, payee, amount});
    }
    int count(const QString& sql) { return m_db.scalar(sql).toInt(); }

    // Every report the session makes while it lives.
    struct Recorder {
        std::vector<RowChanges> reports;
        Session::Subscription subscription;
        // reports is declared before subscription, so it already exists when the listener that
        // appends to it is registered.
        explicit Recorder(Session& session)
            : subscription(session.subscribeChecks([this](const RowChanges& c) { reports.push_back(c); }))
        {
        }
    };

    test::TestEnv m_env;
    QString m_path;
    Connection m_db;
};

using Ids = std::vector<qint64>;

TEST_F(SessionTest, ConnectionsToOneFileShareOneSession)
{
    // A second Connection to the same file reuses the open Session, so the live count must not
    // rise.
    const int before = Session::liveSessionCount();
    Connection second;
    second.openFile(m_path, test::TestEnv::password());
    EXPECT_EQ(second.session(), m_db.session());
    EXPECT_EQ(Session::liveSessionCount(), before);
    // Every open still checks the password, even of a file that is already open.
    Connection wrong;
    EXPECT_EQ(test::engineErrorOf([&] { wrong.openFile(m_path, QStringLiteral("nope")); }), dberr::NotValidPassword);
    EXPECT_FALSE(wrong.isOpen());

    const QString otherPath = m_env.createDatabase(QStringLiteral("other.mdb"));
    Connection other;
    other.openFile(otherPath, test::TestEnv::password());
    EXPECT_NE(other.session(), m_db.session());
    // A different file gets its own Session, and closing its only Connection ends it.
    EXPECT_EQ(Session::liveSessionCount(), before + 1);
    other.close();
    EXPECT_EQ(Session::liveSessionCount(), before);

    // A record set keeps the session after its connection closes; closing twice is still an error.
    addDraft(m_db, 1000);
    RecordSet drafts(second, QStringLiteral("Checks"));
    second.close();
    // The record set still reads through the session after second has closed. A second close of
    // the same Connection fails with NotAllowedClosed.
    EXPECT_EQ(test::engineErrorOf([&] { second.close(); }), dberr::NotAllowedClosed);
    EXPECT_EQ(drafts.recordCount(), 1);
}

TEST_F(SessionTest, NewCheckIdSeesDraftsOfAnOpenTransactionOnAnyConnection)
{
    Connection other;
    other.openFile(m_path, test::TestEnv::password());
    Transaction tx(m_db);
    std::vector<int> given;
    for (int i = 0; i < 3; ++i) {
        // Alternating between the two connections shows that both read through the one session,
        // uncommitted drafts included: 1000, 1001, 1002.
        const int id = NewCheckID(i % 2 == 0 ? other : m_db);
        addDraft(m_db, id);
        given.push_back(id);
    }
    EXPECT_EQ(given, (std::vector<int>{1000, 1001, 1002}));
    tx.commit();
    EXPECT_EQ(count(QStringLiteral("select count(*) from Checks")), 3);
}

TEST_F(SessionTest, NewCheckIdRefusesPastTheLargestNumber)
{
    // 2147483647 is the largest 32-bit signed integer. With it taken, NewCheckID fails with
    // General instead of giving a smaller number.
    addDraft(m_db, 2147483646);
    EXPECT_EQ(NewCheckID(m_db), 2147483647);
    addDraft(m_db, 2147483647);
    EXPECT_EQ(test::engineErrorOf([&] { NewCheckID(m_db); }), dberr::General);
}

TEST_F(SessionTest, TransactionsNestAsSavepoints)
{
    Connection other;
    other.openFile(m_path, test::TestEnv::password());
    {
        Transaction outer(m_db);
        addDraft(m_db, 1000);
        {
            Transaction inner(other); // another connection, the same session: a savepoint
            // Depth counts open transactions on the session, not per connection, so outer plus
            // inner is 2.
            EXPECT_EQ(m_db.session()->transactionDepth(), 2);
            addDraft(other, 1001);
        } // rolled back: only its own draft goes
        {
            Transaction inner(m_db);
            addDraft(m_db, 1002);
            inner.commit();
        }
        outer.commit();
    }
    EXPECT_EQ(m_db.session()->transactionDepth(), 0);
    EXPECT_EQ(m_db.scalar(QStringLiteral("select group_concat(CheckID) from (select CheckID from Checks order by 1)"))
                  .toString(),
              QStringLiteral("1000,1002"));
    {
        Transaction outer(m_db);
        Transaction inner(m_db);
        addDraft(m_db, 1003);
        // The outer one cannot end while the inner one is open.
        EXPECT_EQ(test::engineErrorOf([&] { outer.commit(); }), dberr::General);
        inner.commit();
    } // the outer one was never committed: the inner one's draft goes too
    // Only 1000 and 1002 remain: 1003 was committed by the inner transaction, then undone with the
    // outer one.
    EXPECT_EQ(count(QStringLiteral("select count(*) from Checks")), 2);
}

TEST_F(SessionTest, ListenersHearCommittedChangesOnly)
{
    addDraft(m_db, 900);
    addDraft(m_db, 901);
    Recorder rec(*m_db.session());
    {
        Transaction tx(m_db);
        addDraft(m_db, 1000);
        // 1000 was inserted in this same transaction, so its update shows only as an insert, and
        // only 900 counts as changed.
        m_db.execute(QStringLiteral("update Checks set Payee = 'X' where CheckID in (1000, 900)"));
        addDraft(m_db, 1001);
        // 1001 is inserted and deleted in one transaction, so it appears in no list, and only 901
        // counts as deleted.
        m_db.execute(QStringLiteral("delete from Checks where CheckID in (1001, 901)"));
        {
            Transaction inner(m_db);
            addDraft(m_db, 1002);
        } // rolled back savepoint: never reported
        // A statement that fails is undone by the engine and not reported either.
        EXPECT_EQ(test::engineErrorOf([&] {
                      m_db.execute(QStringLiteral("insert into Checks (CheckID) select 1003 union all select 900"));
                  }),
                  dberr::DuplicateKey);
        EXPECT_TRUE(rec.reports.empty()); // nothing until the commit
        tx.commit();
    }
    // One commit gives one report carrying all three lists.
    ASSERT_EQ(rec.reports.size(), 1u);
    EXPECT_EQ(rec.reports[0].inserted, Ids{1000});
    EXPECT_EQ(rec.reports[0].changed, Ids{900});
    EXPECT_EQ(rec.reports[0].deleted, Ids{901});

    {
        Transaction tx(m_db);
        addDraft(m_db, 1004);
    }
    EXPECT_EQ(rec.reports.size(), 1u); // rolled back

    // Outside a transaction each write is reported when it completes, record set writes included.
    m_db.execute(QStringLiteral("update Checks set Amount = 5 where CheckID = 900"));
    ASSERT_EQ(rec.reports.size(), 2u);
    EXPECT_EQ(rec.reports[1].changed, Ids{900});
    RecordSet drafts(m_db, QStringLiteral("select * from Checks"));
    drafts.addNew();
    drafts.setValue(QStringLiteral("CheckID"), 1005);
    drafts.update();
    ASSERT_EQ(rec.reports.size(), 3u);
    EXPECT_EQ(rec.reports[2].inserted, Ids{1005});
    // Emptying the table reports every draft.
    m_db.execute(QStringLiteral("DELETE * FROM Checks"));
    ASSERT_EQ(rec.reports.size(), 4u);
    EXPECT_EQ(rec.reports[3].deleted, (Ids{900, 1000, 1005}));
    // Other tables are not reported.
    m_db.execute(QStringLiteral("insert into Maps (MapName) values ('m')"));
    EXPECT_EQ(rec.reports.size(), 4u);
}

// Two programs on one file: a commit of the other program is heard within a second or so, which drafts
// not being known; this program's own writes are not heard that way.
TEST_F(SessionTest, AnotherProgramsCommitIsHeard)
{
    // The count is read under a mutex, because the test reads it while reports of another
    // program's commit may be delivered on another thread.
    std::mutex mutex;
    int elsewhere = 0;
    const Session::Subscription subscription = m_db.session()->subscribeChecks([&](const RowChanges& c) {
        const std::lock_guard lock(mutex);
        elsewhere += c.unknown ? 1 : 0;
    });
    const auto heard = [&] {
        const std::lock_guard lock(mutex);
        return elsewhere;
    };
    addDraft(m_db, 900);
    // A private session is a separate handle on the file, standing for another program.
    const std::shared_ptr<Session> other = Session::openPrivate(m_path);
    other->executeScript(QStringLiteral("INSERT INTO Checks (CheckID, Payee) VALUES (901, 'other program')"));
    // Polls every 20 ms, up to 250 times, which is about five seconds.
    for (int tries = 0; tries < 250 && heard() == 0; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(heard(), 1);
    addDraft(m_db, 902);
    // Waits 1.2 seconds, longer than a commit from elsewhere took to be heard, before checking
    // that this program's own write was not counted as unknown.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_EQ(heard(), 1) << "its own write is not another program's";
}

TEST_F(SessionTest, ListenerRunsAfterTheStatementAndCanUnsubscribe)
{
    int seen = -1;
    qint64 calls = 0;
    // The listener reads and writes through the same session. It is called again for its own Maps
    // insert only if Maps were reported, which the test above rules out.
    Session::Subscription sub = m_db.session()->subscribeChecks([&](const RowChanges&) {
        ++calls;
        // Reading back through the same session works here: the write has finished.
        seen = m_db.scalar(QStringLiteral("select count(*) from Checks")).toInt();
        m_db.execute(QStringLiteral("insert into Maps (MapName) values ('from listener')"));
    });
    addDraft(m_db, 1000);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(m_db.lastInsertRowId(), 1000); // the listener's own insert does not change it
    // Moving a Subscription transfers the listener: the moved-from one is inactive and the new one
    // still receives reports.
    Session::Subscription moved = std::move(sub);
    EXPECT_FALSE(sub.isActive());
    EXPECT_TRUE(moved.isActive());
    addDraft(m_db, 1001);
    EXPECT_EQ(calls, 2);
    // Assigning an empty Subscription ends the listening, so the draft 1002 below adds no call.
    moved = Session::Subscription();
    addDraft(m_db, 1002);
    EXPECT_EQ(calls, 2);
}

TEST_F(SessionTest, MisspeltColumnFailsInsteadOfMatchingEveryRow)
{
    addDraft(m_db, 1000, QStringLiteral("A"), 10);
    addDraft(m_db, 1001, QStringLiteral("B"), 50);
    EXPECT_EQ(test::engineErrorOf([&] { m_db.execute(QStringLiteral("DELETE * FROM Checks WHERE [Ammount] > 25")); }),
              dberr::ItemNotFound);
    // Both rows survive: the statement fails before deleting anything.
    EXPECT_EQ(count(QStringLiteral("select count(*) from Checks")), 2);
}

TEST_F(SessionTest, RunawayStatementsAreBoundedAndCancellable)
{
    const QString endless = QStringLiteral("with recursive c(x) as (select 1 union all select x + 1 from c) "
                                           "select count(*) from c");
    // A printf width of 1000000000 and a 200000000-byte zeroblob are both refused with General
    // instead of being built.
    EXPECT_EQ(test::engineErrorOf([&] { m_db.scalar(QStringLiteral("select printf('%.*c', 1000000000, 'x')")); }),
              dberr::General);
    EXPECT_EQ(test::engineErrorOf([&] { m_db.scalar(QStringLiteral("select length(zeroblob(200000000))")); }),
              dberr::General);

    int checks = 0;
    // The callback returns true on its 51st call, which cancels the endless count.
    m_db.session()->setCancelCheck([&] { return ++checks > 50; });
    EXPECT_EQ(test::engineErrorOf([&] { m_db.scalar(endless); }), dberr::Cancelled);
    m_db.session()->setCancelCheck({});
    // A cancelled statement leaves the session usable for the next one.
    EXPECT_EQ(count(QStringLiteral("select count(*) from Users")), 1); // the session goes on

    // From another thread, while the statement runs.
    std::atomic<bool> stopped = false;
    const std::shared_ptr<Session> session = m_db.session();
    // Calls cancel every 20 ms until the statement has failed, so a cancel arrives while it is
    // running whatever its timing.
    std::thread canceller([&] {
        while (!stopped) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            session->cancel();
        }
    });
    const int error = test::engineErrorOf([&] { m_db.scalar(endless); });
    stopped = true;
    canceller.join();
    EXPECT_EQ(error, dberr::Cancelled);
}

TEST_F(SessionTest, LikeStopsWhenTheStatementIsCancelled)
{
    // One LIKE over a long text runs inside a single engine step, out of reach of the step counter.
    const QString text(2 * 1024 * 1024, u'a');
    const QString pattern = QStringLiteral("%a%a%a%a%a%a%a%a%a%a%a%a%a%a%a%a%a%a%a%a%b");
    int checks = 0;
    // Cancels from the fourth check on, so the LIKE must consult the check from inside its own
    // matching.
    m_db.session()->setCancelCheck([&] { return ++checks > 3; });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(test::engineErrorOf([&] {
                  m_db.scalar(QStringLiteral("select ? like ?"), {text, pattern});
              }),
              dberr::Cancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    m_db.session()->setCancelCheck({});
    // With the check cleared, LIKE works normally again: abc matches a%c.
    EXPECT_EQ(m_db.scalar(QStringLiteral("select ? like ?"), {QStringLiteral("abc"), QStringLiteral("a%c")}).toInt(),
              1);
}

TEST_F(SessionTest, AnOperatorsStatementStopsAtItsTimeLimit)
{
    for (int i = 0; i < 12; ++i)
        addDraft(m_db, 1000 + i);
    Session::setOperatorTimeLimit(std::chrono::milliseconds(300));
    // A nine-way cross join of the 12 drafts has 12^9 = 5159780352 rows to count, far more than
    // fits in 300 ms.
    const QString join =
        QStringLiteral("SELECT * FROM Checks WHERE (SELECT count(*) FROM Checks a, Checks b, Checks c, "
                       "Checks d, Checks e, Checks f, Checks g, Checks h, Checks i) > 0");
    const auto started = std::chrono::steady_clock::now();
    try {
        // Only statements marked StatementOrigin::Operator are held to the limit.
        RecordSet(m_db, join, CursorType::Static, LockType::ReadOnly, StatementOrigin::Operator);
        ADD_FAILURE() << "the join ran to its end";
    } catch (const DbError& e) {
        EXPECT_EQ(e.number(), dberr::TimedOut);
        EXPECT_EQ(e.description(),
                  QStringLiteral("The condition ran past its time limit of 1 second and was stopped."));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    // The limit counts each run: a light condition right after runs whole.
    EXPECT_EQ(RecordSet(m_db, QStringLiteral("SELECT * FROM Checks WHERE CheckID > 1005"), CursorType::Static,
                        LockType::ReadOnly, StatementOrigin::Operator)
                  .recordCount(),
              6);
    // The limit is set on Session, not on this connection, so it is put back to 30 seconds.
    Session::setOperatorTimeLimit(std::chrono::seconds(30));
    // The program's own statements have no limit, and the session goes on.
    EXPECT_EQ(count(QStringLiteral("select count(*) from Checks")), 12);
}

TEST_F(SessionTest, TextComparesWithoutRegardToCaseInEveryAlphabet)
{
    addDraft(m_db, 1000, QStringLiteral("Émile Zola"));
    addDraft(m_db, 1001, QStringLiteral("ÅSA ÖBERG"));
    addDraft(m_db, 1002, QStringLiteral("emile"));
    addDraft(m_db, 1003, QStringLiteral("100% sure"));
    addDraft(m_db, 1004, QStringLiteral("Ωmega"));
    const struct {
        const char* where;
        const char* ids;
    } cases[] = {
        {"Payee like 'émile%'", "1000"},
        {"Payee like '%ZOLA'", "1000"},
        {"Payee like 'åsa öberg'", "1001"},
        {"Payee like '_mile%'", "1000,1002"},
        {"Payee like 'EMILE'", "1002"},
        {"Payee = 'émile zola'", "1000"},
        {"Payee = 'ωMEGA'", "1004"},
        {"Payee like '100\\%%' escape '\\'", "1003"},
        {"Payee like '100\\%' escape '\\'", ""},
        {"Payee not like '%i%'", "1001,1003,1004"},
    };
    for (const auto& c : cases) {
        const QString sql = QStringLiteral("select group_concat(CheckID) from (select CheckID from Checks where %1 "
                                           "order by CheckID)")
                                .arg(QString::fromUtf8(c.where));
        EXPECT_EQ(m_db.scalar(sql).toString(), QString::fromUtf8(c.ids)) << c.where;
    }
    // User names compare without regard to case as well: émile equals ÉMILE.
    m_db.execute(QStringLiteral("update Users set UserName = 'émile'"));
    EXPECT_EQ(
        m_db.scalar(QStringLiteral("select count(*) from Users where UserName = ?"), {QStringLiteral("ÉMILE")}).toInt(),
        1);
}

TEST_F(SessionTest, CaseBlindOrderIsQtsOrderWhateverTheTextsShare)
{
    // Long shared beginnings, letters outside ASCII inside them, differences inside a character and
    // letters that fold onto ASCII ones.
    const char* const texts[] = {
        "Company 12345678 Ltd",
        "company 12345678 LTD",
        "Company 12345678 Lte",
        "Company 1234567",
        "Compañía Ñandú Sociedad A",
        "COMPAÑÍA ÑANDÚ SOCIEDAD b",
        "Compañía Ñandú Sociedad",
        "Café Élan 1234567",
        "Café Èlan 1234567",
        "CAFÉ ÉLAN 12345678",
        "Straße Haus Gesellschaft",
        "ſtraße Haus Gesellschaft",
        "STRASSE HAUS",
        "Zoë Ångström Industries x",
        "Zoë Ångström Industriesy",
        "",
    };
    // Compares all 16 × 16 = 256 ordered pairs, each text with itself and with the empty text
    // included.
    for (const char* x : texts) {
        for (const char* y : texts) {
            const QString a = QString::fromUtf8(x);
            const QString b = QString::fromUtf8(y);
            const int qt = QString::compare(a, b, Qt::CaseInsensitive);
            // Reduces QString::compare to its sign, -1, 0 or 1, which the engine's case expression
            // below gives.
            const int expected = (qt > 0) - (qt < 0);
            // ?1 and ?2 are each used twice, so one pair of bound values serves both comparisons.
            const int engine = m_db.scalar(QStringLiteral("select case when ?1 = ?2 collate nocase then 0 when ?1 < ?2 "
                                                          "collate nocase then -1 else 1 end"),
                                           {a, b})
                                   .toInt();
            EXPECT_EQ(engine, expected) << x << " | " << y;
        }
    }
}

} // namespace
