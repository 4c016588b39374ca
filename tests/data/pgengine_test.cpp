#include "common/money.h"
#include "data/connection.h"
#include "data/databaseaddress.h"
#include "data/dberror.h"
#include "data/deferredschema.h"
#include "data/engine.h"
#include "data/maintenance.h"
#include "data/newcheckid.h"
#include "data/schema.h"
#include "data/session.h"
#include "data/sqldialect.h"
#include "data/statement.h"
#include "data/transaction.h"
#include "migrationcheck.h"
#include "pgtestdb.h"
#include "security/signin.h"
#include "security/usersession.h"
#include "testenv.h"

#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <QDateTime>
#include <QSysInfo>
#include <thread>
#include <vector>

using namespace vellora;

namespace {

// A Vellora database made on the test server by the program's own creation code.
class ServerDatabaseTest : public testing::Test {
protected:
    void SetUp() override
    {
        NewDatabaseOptions options;
        options.databasePassword = databasePassword();
        options.adminPassword = QStringLiteral("admin-pass");
        options.hashCost = PasswordHash::Cost::Minimal;
        Schema::createDatabase(address(), options);
        m_db.openFile(address(), databasePassword());
    }
    QString address() const { return QString::fromStdString(m_server.connectionString()); }
    // Another workstation on the same database: its own connection, kept apart from this process's
    // first one by the client name it gives.
    QString workstation(const char* name) const { return address() + QStringLiteral(" application_name=") + name; }
    void addDraft(qint64 id, const QString& payee, const QVariant& amount, bool printed = false)
    {
        m_db.execute(
            QStringLiteral("INSERT INTO Checks (CheckID, Payee, Amount, [Date], Printed) VALUES (?, ?, ?, ?, ?)"),
            {id, payee, amount, QDateTime(QDate(2026, 3, 4), QTime(9, 30)), printed});
    }

    test::TestEnv m_env;
    test::TestPostgresDatabase m_server;
    Connection m_db;
};

TEST(DatabaseAddress, ServerAddressesAreToldFromPathsAndShownWithoutTheirPassword)
{
    const struct {
        const char* location;
        bool server;
        const char* shown;
        const char* withoutPassword; // nullptr: the address carries none
    } cases[] = {
        {"/home/clerk/VL50.mdb", false, "/home/clerk/VL50.mdb", nullptr},
        {"host=db.office dbname=drafts", true, "host=db.office dbname=drafts", nullptr},
        {"postgresql://clerk:s3cret@db.office:5433/drafts?sslmode=require", true,
         "postgresql://clerk:***@db.office:5433/drafts?sslmode=require",
         "postgresql://clerk@db.office:5433/drafts?sslmode=require"},
        {"postgres://db.office/drafts?user=clerk&password=s3cret", true,
         "postgres://db.office/drafts?user=clerk&password=***", "postgres://db.office/drafts?user=clerk"},
        {"host=db.office password='two words' dbname=drafts", true, "host=db.office password=*** dbname=drafts",
         "host=db.office  dbname=drafts"},
        {"dbname=drafts", true, "dbname=drafts", nullptr},
        {"drafts/host=x.mdb", false, "drafts/host=x.mdb", nullptr},
        // A password holding '?' or ':' is still the user part's, up to its '@'.
        {"postgresql://clerk:pa?ss:w@db.office/drafts", true, "postgresql://clerk:***@db.office/drafts",
         "postgresql://clerk@db.office/drafts"},
        // Keys as libpq reads them: percent-encoded in a URL's query, any case, sslpassword too.
        {"postgresql://db.office/drafts?passw%6Frd=s3cret&sslmode=require", true,
         "postgresql://db.office/drafts?passw%6Frd=***&sslmode=require",
         "postgresql://db.office/drafts?sslmode=require"},
        {"postgresql://db.office/drafts?%70%61%73%73%77%6F%72%64=s3cret", true,
         "postgresql://db.office/drafts?%70%61%73%73%77%6F%72%64=***", "postgresql://db.office/drafts"},
        {"postgresql://db.office/drafts?sslmode=require&PASSWORD=s3cret", true,
         "postgresql://db.office/drafts?sslmode=require&PASSWORD=***", "postgresql://db.office/drafts?sslmode=require"},
        {"host=db.office sslpassword=k3y passw%6Frd = 's3 \\'cret'", true,
         "host=db.office sslpassword=*** passw%6Frd = ***", "host=db.office"},
        {"password=s3cret host=db.office", true, "password=*** host=db.office", "host=db.office"},
        // An odd address read two ways by a reader: both are hidden.
        {"postgresql://db.office?password=s3@cret", true, "postgresql://db.office?password=***",
         "postgresql://db.office"},
        {"postgresql://clerk:@db.office/drafts", true, "postgresql://clerk:@db.office/drafts", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        const QString location = QString::fromLatin1(c.location);
        EXPECT_EQ(address::isServer(location), c.server);
        EXPECT_EQ(address::shown(location), QString::fromLatin1(c.shown));
        EXPECT_EQ(address::carriesPassword(location), c.withoutPassword != nullptr);
        EXPECT_EQ(address::withoutPassword(location),
                  QString::fromLatin1(c.withoutPassword != nullptr ? c.withoutPassword : c.location));
        EXPECT_FALSE(address::shown(location).contains(QLatin1String("s3")));
        EXPECT_FALSE(address::withoutPassword(location).contains(QLatin1String("s3")));
    }
}

TEST_F(ServerDatabaseTest, AServerPasswordIsAskedOnceAndKeptInMemoryOnly)
{
    // Clerks of this group must give a password (the test server's access rules).
    test::PgConnection admin = test::connectPostgres(m_server.connectionString());
    test::pgExec(admin.get(), "DO $$ BEGIN CREATE ROLE vellora_password_clerks NOLOGIN; "
                              "EXCEPTION WHEN duplicate_object THEN NULL; END $$");
    const std::string clerk = m_server.name() + "_clerk";
    test::pgExec(admin.get(),
                 "CREATE ROLE " + clerk + " LOGIN SUPERUSER PASSWORD 'right-pass' IN ROLE vellora_password_clerks");
    const QString asClerk = address() + QStringLiteral(" user=") + QString::fromStdString(clerk);
    auto& prompter = m_env.prompter();

    // Cancelled, then wrong: no connection, and libpq's reason or the missing password said.
    prompter.answerCancel();
    Connection refused;
    try {
        refused.openFile(asClerk, databasePassword());
        ADD_FAILURE() << "opened without a password";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.description().contains(QLatin1String("No password was given"))) << e.description().toStdString();
    }
    prompter.answerText(QStringLiteral("wrong-pass"));
    try {
        refused.openFile(asClerk, databasePassword());
        ADD_FAILURE() << "opened with a wrong password";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.description().contains(QLatin1String("password authentication failed")))
            << e.description().toStdString();
    }

    // The right one: asked once, named by the account and the address, and not asked again by the further
    // connections the same program makes to the same address.
    prompter.clear();
    prompter.answerText(QStringLiteral("right-pass"));
    Connection first;
    first.openFile(asClerk, databasePassword());
    ASSERT_EQ(prompter.shown().size(), 1);
    EXPECT_EQ(prompter.shown().front().title, QStringLiteral("Database Server Password"));
    EXPECT_TRUE(prompter.shown().front().text.contains(QString::fromStdString(clerk)));
    EXPECT_EQ(first.scalar(QStringLiteral("select current_user")).toString(), QString::fromStdString(clerk));
    EXPECT_EQ(Schema::storedVersion(first), Schema::kVersion);
    auto second = Engine::open(asClerk, OpenMode::ReadWrite);
    EXPECT_EQ(prompter.shown().size(), 1);
    EXPECT_TRUE(prompter.allAnswersUsed());
    first.close();
    second.reset();
    test::pgExec(admin.get(), "DROP ROLE " + clerk);
}

TEST_F(ServerDatabaseTest, TheSchemaIsMadeOnceWithItsAccountsAndVersion)
{
    EXPECT_EQ(Schema::storedVersion(m_db), Schema::kVersion);
    EXPECT_EQ(m_db.scalar(QStringLiteral("select UserName from Users where UserID = 1")).toString(),
              QStringLiteral("admin"));
    EXPECT_EQ(
        m_db.scalar(QStringLiteral("select count(*) from Users where FileImport = -1 and PrintCheck = -1")).toInt(), 1);
    EXPECT_EQ(m_db.scalar(QStringLiteral("select MICRFont from System")).toString(), QStringLiteral("MICR E13B"));
    // Every table reads to its end.
    EXPECT_EQ(maintenance::integrityProblems(address()), QStringList());
    // The deposit tables, with the yes/no rule and the one profile per name.
    m_db.execute(
        QStringLiteral("insert into DepositProfiles (ProfileName, TestFile, BundleSize) values ('Bank', 1, 2)"));
    EXPECT_EQ(m_db.scalar(QStringLiteral("select TestFile from DepositProfiles")).toInt(), -1);
    EXPECT_NE(test::engineErrorOf(
                  [&] { m_db.execute(QStringLiteral("insert into DepositProfiles (ProfileName) values ('BANK')")); }),
              0);
    m_db.execute(QStringLiteral("insert into DepositedDrafts (CheckID, ItemSequence) values (1, 123456789012345)"));
    EXPECT_EQ(m_db.scalar(QStringLiteral("select ItemSequence from DepositedDrafts")).toLongLong(), 123456789012345);
    // A second creation never touches a database that has tables.
    NewDatabaseOptions options;
    options.hashCost = PasswordHash::Cost::Minimal;
    EXPECT_EQ(test::engineErrorOf([&] { Schema::createDatabase(address(), options); }), dberr::General);
    // The file password is checked on the server as on a file.
    Connection other;
    EXPECT_EQ(test::engineErrorOf([&] { other.openFile(address(), QStringLiteral("wrong")); }),
              dberr::NotValidPassword);
}

TEST_F(ServerDatabaseTest, MigrationsRunOnTheServerWholeOrNotAtAll)
{
    test::expectMigrationsInOrderWholeOrNotAtAll(m_db);
}

// A server database made before the deposit tables gains them in its own form.
TEST_F(ServerDatabaseTest, AnOlderServerDatabaseGainsTheDepositTables)
{
    m_db.executeScript(QStringLiteral("DROP TABLE \"DepositProfiles\", \"DepositedDrafts\"; "
                                      "DROP FUNCTION \"vl_normalize_DepositProfiles\"; "
                                      "UPDATE \"DbInfo\" SET \"Value\" = '5' WHERE \"Name\" = 'SchemaVersion'"));
    ASSERT_TRUE(m_db.objectType(QStringLiteral("DepositProfiles")).isEmpty());
    Schema::migrate(m_db, Schema::steps(), Schema::kVersion);
    EXPECT_EQ(Schema::storedVersion(m_db), Schema::kVersion);
    m_db.execute(QStringLiteral("insert into DepositProfiles (ProfileName, AsciiText) values ('Bank', 1)"));
    EXPECT_EQ(m_db.scalar(QStringLiteral("select AsciiText from DepositProfiles where ProfileName = 'BANK'")).toInt(),
              -1);
    EXPECT_EQ(m_db.execute(QStringLiteral("insert into DepositedDrafts (CheckID, ItemSequence) values (1, 1)")), 1);
}

// A server database made before conditions read as a role of their own refuses them until it gains it.
TEST_F(ServerDatabaseTest, AnOlderServerDatabaseGainsTheConditionsRole)
{
    addDraft(1, QStringLiteral("Hartwell Supply Co"), 12.5);
    const auto condition = [&] {
        auto st =
            m_db.prepare(QStringLiteral("SELECT CheckID FROM Checks WHERE Amount > 10"), StatementOrigin::Operator);
        return st->step() ? st->value(0).toInt() : 0;
    };
    m_db.executeScript(QStringLiteral("DELETE FROM \"DbInfo\" WHERE \"Name\" = 'ConditionRole'; "
                                      "UPDATE \"DbInfo\" SET \"Value\" = '6' WHERE \"Name\" = 'SchemaVersion'"));
    EXPECT_EQ(test::engineErrorOf([&] { condition(); }), dberr::NoReadPermission);
    Schema::migrate(m_db, Schema::steps(), Schema::kVersion);
    EXPECT_EQ(Schema::storedVersion(m_db), Schema::kVersion);
    EXPECT_EQ(condition(), 1);
}

TEST_F(ServerDatabaseTest, AnOlderServerDatabaseGainsTheJobTables)
{
    m_db.executeScript(QStringLiteral("DROP TABLE \"Jobs\", \"Claims\", \"DepositCounters\"; "
                                      "UPDATE \"DbInfo\" SET \"Value\" = '6' WHERE \"Name\" = 'SchemaVersion'"));
    Schema::migrate(m_db, Schema::steps(), Schema::kVersion);
    EXPECT_EQ(Schema::storedVersion(m_db), Schema::kVersion);
    EXPECT_EQ(m_db.execute(QStringLiteral("insert into Jobs (JobID, Holder) values ('j', 1)")), 1);
    EXPECT_EQ(m_db.execute(QStringLiteral("insert into Claims (CheckID, JobID) values (1, 'j')")), 1);
    EXPECT_EQ(m_db.execute(QStringLiteral("insert into DepositCounters (Name, Value) values ('n', 1)")), 1);
}

TEST_F(ServerDatabaseTest, DraftsReadBackAsTheyWereWritten)
{
    addDraft(1, QStringLiteral("Hartwell Supply Co"),
             QVariant::fromValue(*Money::parse(QStringLiteral("99999999999999.75"))), true);
    addDraft(2, QStringLiteral("ostrander farms"), 12.5);
    auto st = m_db.prepare(QStringLiteral("SELECT * FROM Checks ORDER BY CheckID"));
    ASSERT_EQ(st->columnCount(), Schema::checksColumns().size()) << "the row number stays the engine's own";
    for (int i = 0; i < st->columnCount(); ++i)
        EXPECT_EQ(st->columnName(i), Schema::checksColumns()[i]);
    const int amount = static_cast<int>(Schema::checksColumns().indexOf(QStringLiteral("Amount")));
    const int date = static_cast<int>(Schema::checksColumns().indexOf(QStringLiteral("Date")));
    const int printed = static_cast<int>(Schema::checksColumns().indexOf(QStringLiteral("Printed")));
    ASSERT_TRUE(st->step());
    EXPECT_EQ(st->value(amount).value<Money>(), *Money::parse(QStringLiteral("99999999999999.75")));
    EXPECT_EQ(st->value(date).toDateTime(), QDateTime(QDate(2026, 3, 4), QTime(9, 30)));
    EXPECT_EQ(st->value(printed).toInt(), -1);
    ASSERT_TRUE(st->step());
    EXPECT_EQ(st->value(amount).value<Money>(), *Money::parse(QStringLiteral("12.5")));
    EXPECT_EQ(st->value(printed).toInt(), 0);
    EXPECT_FALSE(st->step());

    // Text compares without regard to case; amounts compare in dollars; the row number is the key.
    EXPECT_EQ(m_db.scalar(QStringLiteral("select CheckID from Checks where Payee = 'OSTRANDER FARMS'")).toInt(), 2);
    EXPECT_EQ(m_db.scalar(QStringLiteral("select CheckID from Checks where Payee like 'hart%'")).toInt(), 1);
    EXPECT_EQ(m_db.scalar(QStringLiteral("select count(*) from Checks where Amount > 25")).toInt(), 1);
    EXPECT_EQ(m_db.scalar(QStringLiteral("select rowid from Checks where CheckID = 2")).toInt(), 2);
    // A yes/no column keeps -1 or 0 whatever is written to it.
    EXPECT_EQ(m_db.execute(QStringLiteral("update Checks set Printed = 1 where CheckID = 2")), 1);
    EXPECT_EQ(m_db.scalar(QStringLiteral("select Printed from Checks where CheckID = 2")).toInt(), -1);
}

TEST_F(ServerDatabaseTest, AFailedStatementFailsAloneAndTransactionsNest)
{
    addDraft(1, QStringLiteral("Kept"), 1);
    {
        Transaction outer(m_db);
        addDraft(2, QStringLiteral("Rolled back"), 2);
        EXPECT_EQ(test::engineErrorOf([&] { addDraft(1, QStringLiteral("Twice"), 3); }), dberr::DuplicateKey);
        addDraft(3, QStringLiteral("After the failure"), 3); // the transaction goes on
        {
            Transaction inner(m_db);
            addDraft(4, QStringLiteral("Inner"), 4);
        } // rolled back to its savepoint
        EXPECT_EQ(m_db.scalar(QStringLiteral("select count(*) from Checks")).toInt(), 3);
    } // never committed
    EXPECT_EQ(m_db.scalar(QStringLiteral("select count(*) from Checks")).toInt(), 1);

    m_db.execute(QStringLiteral("insert into UserLogs (UserID, LogAction, CheckID) values (1, 'ADD', 1)"));
    const qint64 first = m_db.lastInsertRowId();
    m_db.execute(QStringLiteral("insert into UserLogs (UserID, LogAction, CheckID) values (1, 'EDIT', 1)"));
    EXPECT_EQ(m_db.lastInsertRowId(), first + 1);
    EXPECT_EQ(m_db.execute(QStringLiteral("update UserLogs set LogAction = 'X'")), 2);
}

TEST_F(ServerDatabaseTest, AnOperatorsConditionReadsTheDraftsOnly)
{
    addDraft(1, QStringLiteral("Hartwell"), 30);
    const auto run = [&](const char* condition) {
        const auto st = m_db.prepare(QString::fromLatin1(condition), StatementOrigin::Operator);
        int rows = 0;
        while (st->step())
            ++rows;
        return rows;
    };
    EXPECT_EQ(run("SELECT * FROM Checks WHERE Amount > 25 AND vl_left(Payee, 4) = 'Hart'"), 1);
    for (const char* refused :
         {"SELECT * FROM Checks WHERE CheckID IN (SELECT UserID FROM Users)", "SELECT * FROM Checks, Users",
          "SELECT pg_read_file('/etc/passwd')", "SELECT * FROM pg_catalog.pg_authid", "DELETE FROM Checks",
          "SELECT * FROM Checks WHERE current_setting('data_directory') <> ''",
          "WITH gone AS (DELETE FROM Checks RETURNING CheckID) SELECT * FROM Checks"})
        EXPECT_THROW(run(refused), DbError) << refused;
    EXPECT_EQ(m_db.scalar(QStringLiteral("select count(*) from Checks")).toInt(), 1);
}

TEST_F(ServerDatabaseTest, TwoClerksAddingAtOnceNeverGetTheSameNumber)
{
    Connection first;
    Connection second;
    first.openFile(workstation("first"), databasePassword());
    second.openFile(workstation("second"), databasePassword());
    Transaction adding(first);
    const int number = NewCheckID(first);
    first.execute(QStringLiteral("INSERT INTO Checks (CheckID, Payee) VALUES (?, 'First')"), {number});
    std::future<int> other = std::async(std::launch::async, [&] {
        Transaction theirs(second);
        const int id = NewCheckID(second);
        second.execute(QStringLiteral("INSERT INTO Checks (CheckID, Payee) VALUES (?, 'Second')"), {id});
        theirs.commit();
        return id;
    });
    EXPECT_EQ(other.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
        << "the second clerk's number waits for the first clerk's draft";
    adding.commit();
    EXPECT_EQ(other.get(), number + 1);
}

TEST_F(ServerDatabaseTest, TheSignInLockHoldsAcrossWorkstationsAndGoesWithOneThatDies)
{
    const QString admin = QStringLiteral("admin");
    const QString password = QStringLiteral("admin-pass");
    UserSession there;
    UserSession here;
    auto first = std::make_unique<Connection>();
    first->openFile(workstation("first"), databasePassword());
    ASSERT_EQ(SignIn::signIn(*first, there, admin, password), SignInStatus::SignedIn);
    Connection second;
    second.openFile(workstation("second"), databasePassword());
    EXPECT_EQ(SignIn::signIn(second, here, admin, password), SignInStatus::AlreadyLoggedIn);
    // Clearing the marks does not free an account a live workstation holds.
    SignIn::clearSessions(second);
    EXPECT_EQ(SignIn::signIn(second, here, admin, password), SignInStatus::AlreadyLoggedIn);

    // The first workstation dies without signing out: the server ends its session and its lock.
    first.reset();
    SignInStatus status = SignIn::signIn(second, here, admin, password);
    for (int tries = 0; status != SignInStatus::SignedIn && tries < 100; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        status = SignIn::signIn(second, here, admin, password);
    }
    EXPECT_EQ(status, SignInStatus::SignedIn);
    // Signing out frees it for the next workstation at once.
    SignIn::logout(second, here);
    Connection third;
    third.openFile(workstation("third"), databasePassword());
    EXPECT_EQ(SignIn::signIn(third, there, admin, password), SignInStatus::SignedIn);
}

TEST_F(ServerDatabaseTest, FailedSignInsAreLoggedAndCountedForEveryWorkstation)
{
    const QString admin = QStringLiteral("admin");
    UserSession account;
    Connection first;
    first.openFile(workstation("first"), databasePassword());
    Connection second;
    second.openFile(workstation("second"), databasePassword());
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(SignIn::signIn(first, account, QStringLiteral("ADMIN"), QStringLiteral("wrong")),
                  SignInStatus::InvalidLogin);
    ASSERT_EQ(SignIn::signIn(first, account, QStringLiteral("nobody"), QStringLiteral("wrong")),
              SignInStatus::InvalidLogin);
    EXPECT_TRUE(m_env.sleeper().waits().empty());

    // The other workstation's tries wait as long as the count says, whoever failed before.
    using std::chrono::seconds;
    for (int i = 0; i < 7; ++i)
        ASSERT_EQ(SignIn::signIn(second, account, admin, QStringLiteral("wrong")), SignInStatus::InvalidLogin);
    EXPECT_EQ(m_env.sleeper().waits(),
              (std::vector<std::chrono::milliseconds>{seconds(1), seconds(2), seconds(4), seconds(8), seconds(16),
                                                      seconds(30), seconds(30)}));
    m_env.sleeper().clear();
    ASSERT_EQ(SignIn::signIn(first, account, admin, QStringLiteral("admin-pass")), SignInStatus::SignedIn);
    EXPECT_EQ(m_env.sleeper().waits(), std::vector<std::chrono::milliseconds>{seconds(30)});
    SignIn::logout(first, account);
    EXPECT_EQ(SignIn::waitBefore(second, admin), seconds(0));

    const QString host = QSysInfo::machineHostName();
    EXPECT_EQ(m_db.scalar(QStringLiteral("select count(*) from UserLogs where LogAction = 'LOGINFAIL' and UserID = 1 "
                                         "and TriedName = 'admin' and Workstation = ?"),
                          {host})
                  .toInt(),
              12);
    EXPECT_EQ(m_db.scalar(QStringLiteral("select UserName from UserLogs_Query where LogAction = 'LOGINFAIL' and "
                                         "UserID = 0"))
                  .toString(),
              QStringLiteral("nobody"));
    EXPECT_EQ(m_db.scalar(QStringLiteral("select Failures from SignInFailures where UserName = 'NOBODY'")).toInt(), 1);
}

// What befell a statement on the server is told by its cause, whatever the statement was.
TEST_F(ServerDatabaseTest, ServerErrorsNameTheirCause)
{
    const struct {
        const char* state;
        int number;
        const char* says;
    } cases[] = {
        {"08006", dberr::ConnectionLost, "The connection to the database server was lost."},
        {"57P01", dberr::ConnectionLost, "The connection to the database server was lost."},
        {"57P02", dberr::ConnectionLost, "The connection to the database server was lost."},
        {"57P03", dberr::ConnectionLost, "The connection to the database server was lost."},
        {"53100", dberr::DiskFull, "No space left on device"},
        {"55P03", dberr::Busy, "currently locked by another user"},
        {"40001", dberr::Busy, "currently locked by another user"},
        {"40P01", dberr::Busy, "currently locked by another user"},
        {"42601", dberr::SyntaxError, "raised"},
    };
    for (const auto& c : cases) {
        try {
            m_db.executeScript(
                QStringLiteral("DO $$ BEGIN RAISE EXCEPTION 'raised' USING ERRCODE = '%1'; END $$").arg(c.state));
            ADD_FAILURE() << c.state << " raised nothing";
        } catch (const DbError& e) {
            EXPECT_EQ(e.number(), c.number) << c.state << ": " << e.description().toStdString();
            EXPECT_TRUE(e.description().contains(QString::fromLatin1(c.says)))
                << c.state << ": " << e.description().toStdString();
        }
    }

    // A connection the server ends for real.
    Connection victim;
    victim.openFile(workstation("victim"), databasePassword());
    ASSERT_EQ(victim.scalar(QStringLiteral("select count(*) from Users")).toInt(), 1);
    test::PgConnection admin = test::connectPostgres(m_server.connectionString());
    test::pgExec(admin.get(), "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = "
                              "'victim' AND datname = '" +
                                  m_server.name() + "'");
    try {
        victim.scalar(QStringLiteral("select count(*) from Users"));
        ADD_FAILURE() << "a statement ran on a connection the server ended";
    } catch (const DbError& e) {
        EXPECT_EQ(e.number(), dberr::ConnectionLost) << e.description().toStdString();
        EXPECT_TRUE(e.description().startsWith(QLatin1String("The connection to the database server was lost.")))
            << e.description().toStdString();
    }
}

TEST_F(ServerDatabaseTest, AnOlderServerDatabaseGainsTheCountOfFailedSignIns)
{
    m_db.execute(QStringLiteral("insert into UserLogs (UserID, LogAction, CheckID) values (1, 'LOGIN', 0)"));
    m_db.executeScript(QStringLiteral(
        "DROP VIEW \"UserLogs_Query\"; DROP TABLE \"SignInFailures\"; "
        "ALTER TABLE \"UserLogs\" DROP COLUMN \"Workstation\", DROP COLUMN \"TriedName\"; "
        "CREATE VIEW \"UserLogs_Query\" AS SELECT \"UserLogs\".\"LogDate\" AS \"LogDate\", \"Users\".\"UserName\" "
        "AS \"UserName\", \"UserLogs\".\"LogAction\" AS \"LogAction\", \"UserLogs\".\"CheckID\" AS \"CheckID\", "
        "\"UserLogs\".\"UserID\" AS \"UserID\" FROM \"UserLogs\" LEFT JOIN \"Users\" ON \"Users\".\"UserID\" = "
        "\"UserLogs\".\"UserID\"; "
        "UPDATE \"DbInfo\" SET \"Value\" = '6' WHERE \"Name\" = 'SchemaVersion'"));
    Schema::migrate(m_db, Schema::steps(), Schema::kVersion);
    EXPECT_EQ(Schema::storedVersion(m_db), Schema::kVersion);
    EXPECT_EQ(m_db.scalar(QStringLiteral("select UserName || ' ' || LogAction from UserLogs_Query")).toString(),
              QStringLiteral("admin LOGIN"));
    UserSession account;
    ASSERT_EQ(SignIn::signIn(m_db, account, QStringLiteral("Admin"), QStringLiteral("wrong")),
              SignInStatus::InvalidLogin);
    EXPECT_EQ(m_db.scalar(QStringLiteral("select Failures from SignInFailures where UserName = 'admin'")).toInt(), 1);
    EXPECT_EQ(m_db.scalar(QStringLiteral("select TriedName from UserLogs where LogAction = 'LOGINFAIL'")).toString(),
              QStringLiteral("Admin"));
}

// What one clerk commits reaches the other clerk's listeners by itself; what is rolled back never does,
// and a client does not hear its own writes twice.
TEST_F(ServerDatabaseTest, EachClerkHearsOfTheDraftsTheOtherCommits)
{
    Connection keying;
    Connection printing;
    keying.openFile(workstation("keying"), databasePassword());
    printing.openFile(workstation("printing"), databasePassword());
    std::mutex mutex;
    std::vector<std::pair<char, qint64>> heard;
    int notices = 0;
    const Session::Subscription subscription = printing.session()->subscribeChecks([&](const RowChanges& c) {
        const std::lock_guard lock(mutex);
        ++notices;
        if (c.unknown)
            heard.emplace_back('*', 0);
        for (const qint64 id : c.inserted)
            heard.emplace_back('I', id);
        for (const qint64 id : c.changed)
            heard.emplace_back('U', id);
        for (const qint64 id : c.deleted)
            heard.emplace_back('D', id);
    });
    const auto heardSoon = [&](std::vector<std::pair<char, qint64>> expected) {
        for (int tries = 0; tries < 250; ++tries) {
            {
                const std::lock_guard lock(mutex);
                if (heard.size() >= expected.size())
                    break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        const std::lock_guard lock(mutex);
        return heard == expected;
    };

    {
        Transaction never(keying);
        keying.execute(QStringLiteral("INSERT INTO Checks (CheckID, Payee) VALUES (7, 'Rolled back')"));
    }
    keying.execute(QStringLiteral("INSERT INTO Checks (CheckID, Payee) VALUES (8, 'Kept')"));
    keying.execute(QStringLiteral("UPDATE Checks SET Printed = -1 WHERE CheckID = 8"));
    keying.execute(QStringLiteral("DELETE FROM Checks WHERE CheckID = 8"));
    EXPECT_TRUE(heardSoon({{'I', 8}, {'U', 8}, {'D', 8}}));

    printing.execute(QStringLiteral("INSERT INTO Checks (CheckID, Payee) VALUES (9, 'Own')"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(heardSoon({{'I', 8}, {'U', 8}, {'D', 8}, {'I', 9}})) << "its own insert is heard once";

    // One statement is one notice, naming its drafts; a mass change names none, and any draft may have
    // changed.
    {
        const std::lock_guard lock(mutex);
        heard.clear();
        notices = 0;
    }
    keying.execute(QStringLiteral("INSERT INTO Checks (CheckID, Payee) SELECT 100 + g, 'Many' FROM "
                                  "generate_series(1, 3) AS g"));
    EXPECT_TRUE(heardSoon({{'I', 101}, {'I', 102}, {'I', 103}}));
    keying.execute(QStringLiteral("INSERT INTO Checks (CheckID, Payee) SELECT 1000 + g, 'Mass' FROM "
                                  "generate_series(1, 500) AS g"));
    EXPECT_TRUE(heardSoon({{'I', 101}, {'I', 102}, {'I', 103}, {'*', 0}}));
    // A bulk write (an import) announces itself once, at its end, as a change of any draft.
    {
        const BulkWrite bulk(keying);
        Transaction transaction(keying);
        for (int id = 2001; id <= 2003; ++id)
            keying.execute(QStringLiteral("INSERT INTO Checks (CheckID, Payee) VALUES (?, 'Imported')"), {id});
        transaction.commit();
    }
    EXPECT_TRUE(heardSoon({{'I', 101}, {'I', 102}, {'I', 103}, {'*', 0}, {'*', 0}}));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::lock_guard lock(mutex);
    EXPECT_EQ(notices, 3);
}

} // namespace
