/*
 * Checks that rights are enforced by the PostgreSQL server itself, not only by the program, for an
 * office database on the test run's server. Each test creates the database through the
 * command-line program and adds clerk accounts with it. Each clerk is then made a member of a
 * password-checked role. The test then connects straight to the server with libpq as that clerk,
 * as psql would, and checks which statements fail, what reaches the check and log tables, and
 * which user ID is recorded. Logins live on the whole server, so every login created here is
 * recorded and dropped in TearDown.
 */
#include "app/commandline.h"
#include "commandrun.h"
#include "common/passwordhash.h"
#include "data/connection.h"
#include "data/schema.h"
#include "pgtestdb.h"
#include "testenv.h"

#include <functional>
#include <gtest/gtest.h>
#include <QFile>

using namespace vellora;

namespace {

// An office's database on the run's server: the admin is the login that made it, and each clerk a login of
// the server. A clerk who has psql and nothing else is held to the account's rights and to the log.
class ServerRightsTest : public testing::Test {
protected:
    // Writes the program's ini so it knows the database password, then opens a superuser
    // connection for setup and cleanup, both needed before any test runs a command.
    void SetUp() override
    {
        // The file is rewritten on each SetUp, so a test never sees another test's settings.
        QFile ini(env.places().appDir + QStringLiteral("vl.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("dbPassword:" + test::TestEnv::password().toUtf8() + "\n");
        ini.close();
        // The run's server lets its own superuser in without a password; clerks give theirs.
        qputenv("VELLORA_PASSWORD", "unused");
        // This superuser connection is kept for the whole test; setup grants and TearDown's drops
        // go through it rather than through the program.
        admin = test::connectPostgres(server.connectionString());
        // The role is shared by the whole server, so a second test or a rerun finds it already
        // there; the handler turns that duplicate_object error into a no-op instead of a failed
        // SetUp.
        test::pgExec(admin.get(), "DO $$ BEGIN CREATE ROLE vellora_password_clerks NOLOGIN; "
                                  "EXCEPTION WHEN duplicate_object THEN NULL; END $$");
    }
    void TearDown() override
    {
        // Each name came from clerk(); IF EXISTS covers a login that was never created or that a
        // test already removed through the program.
        for (const std::string& login : logins)
            test::pgExec(admin.get(), "DROP ROLE IF EXISTS \"" + login + "\"");
    }

    // Returns the command's exit code, and captures what it printed in out when out is given.
    int run(const QStringList& args, QString* out = nullptr) { return test::runCommand(addAllCommands, args, out); }
    // The password goes in through the environment rather than the arguments, and --db and --user
    // are appended after the caller's own arguments.
    int runAs(const QString& user, const QString& password, const QStringList& args, QString* out = nullptr)
    {
        qputenv("VELLORA_PASSWORD", password.toUtf8());
        return run(args + QStringList{QStringLiteral("--db"), address, QStringLiteral("--user"), user}, out);
    }

    // Creates the office database through the program run as the server superuser, then seeds one
    // check as the superuser so every test starts from a known row.
    void createDatabase()
    {
        QString out;
        ASSERT_EQ(run({QStringLiteral("db"), QStringLiteral("create"), address}, &out), 0) << out.toStdString();
        EXPECT_TRUE(out.contains(QLatin1String("its admin account is the server login postgres"))) << out.toStdString();
        // Inserted over a direct superuser connection, so it does not pass through the program.
        test::pgExec(database().get(),
                     "INSERT INTO \"Checks\" (\"CheckID\", \"CompanyName\", \"Payee\", \"Amount\", \"CheckNumber\") "
                     "VALUES (1001, 'Hartwell Supply Co', 'Hartwell Supply Co', 50.00, 7001)");
    }

    // A login name of this test's own: logins belong to the whole server, which other tests share.
    QString clerk(const char* name)
    {
        // The suffix is the hash of the server's name reduced mod 1000000007, so "dana" becomes
        // dana_ followed by that number; calling twice with the same name gives the same login,
        // and each call adds it to the drop list.
        const QString login =
            QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(std::hash<std::string>{}(server.name()) % 1000000007);
        logins.push_back(login.toStdString());
        return login;
    }

    // Adds the account through the program, then has the server ask for its password.
    void addClerk(const QString& name, const QString& rights, const QString& password)
    {
        // The account's new password is read from this variable by the users add command.
        qputenv("VELLORA_NEW_PASSWORD", password.toUtf8());
        QString out;
        ASSERT_EQ(runAs(QStringLiteral("postgres"), QStringLiteral("unused"),
                        {QStringLiteral("users"), QStringLiteral("add"), name, QStringLiteral("--rights"), rights},
                        &out),
                  0)
            << out.toStdString();
        // Runs after the program has created the login, since the grant needs the role to exist;
        // the wrong-password checks in the tests depend on this membership.
        test::pgExec(admin.get(), "GRANT vellora_password_clerks TO \"" + name.toStdString() + "\"");
    }

    // Returns a fresh superuser connection; a temporary one closes at the end of the statement
    // that uses it.
    test::PgConnection database() { return test::connectPostgres(server.connectionString()); }
    // psql as the clerk: the address with the clerk's login and password.
    PGconn* connectAs(const QString& login, const QString& password, test::PgConnection& holder)
    {
        // The user and password are appended after the server's own connection string; in a libpq
        // conninfo string a later keyword overrides an earlier one, so the clerk's login wins.
        holder.reset(PQconnectdb((server.connectionString() + " user='" + login.toStdString() + "' password='" +
                                  password.toStdString() + "'")
                                     .c_str()));
        // The holder keeps the connection even when it failed, so callers can read the server's
        // error message from it; only the returned pointer is null.
        return PQstatus(holder.get()) == CONNECTION_OK ? holder.get() : nullptr;
    }
    std::string scalar(PGconn* conn, const std::string& sql)
    {
        test::PgResult r = test::pgExec(conn, sql);
        // Returns the first column of the first row, or an empty string when the query returns no
        // rows.
        return PQntuples(r.get()) > 0 ? PQgetvalue(r.get(), 0, 0) : std::string();
    }

    test::TestEnv env;
    test::TestPostgresDatabase server;
    // Built from server, which is declared above it; members initialize in declaration order, so
    // server is ready first.
    const QString address = QString::fromStdString(server.connectionString());
    test::PgConnection admin;
    std::vector<std::string> logins;
};

TEST_F(ServerRightsTest, AClerksOwnLoginCannotEscapeTheRightsOrTheLog)
{
    createDatabase();
    const QString dana = clerk("dana");
    addClerk(dana, QStringLiteral("CheckSave,DraftPayee"), QStringLiteral("dana-pass"));

    test::PgConnection wrong;
    // A wrong password must be refused by the server itself, with no program involved.
    EXPECT_EQ(connectAs(dana, QStringLiteral("guess"), wrong), nullptr) << "the server checks the password";
    test::PgConnection holder;
    PGconn* psql = connectAs(dana, QStringLiteral("dana-pass"), holder);
    ASSERT_NE(psql, nullptr) << test::pgMessage(holder.get());
    // The clerk's UserID is looked up now so the stamping checks at the end can compare against
    // it.
    const std::string danaId =
        scalar(psql, "SELECT \"UserID\" FROM \"Users\" WHERE \"UserName\" = '" + dana.toStdString() + "'");
    ASSERT_FALSE(danaId.empty());
    // This count is the baseline that shows the refused statements below leave nothing in the log.
    const std::string logsBefore = scalar(psql, "SELECT count(*) FROM \"UserLogs\"");

    // Covers the ways around the program: reading stored passwords, changing checks or the log
    // directly, disabling or dropping triggers, widening account rights, calling the account
    // functions, borrowing the shared role, and creating objects.
    const char* const forbidden[] = {
        "SELECT \"Password\" FROM \"PendingLogins\"",
        "SELECT rolpassword FROM pg_authid",
        "UPDATE \"Checks\" SET \"Amount\" = 9250.50 WHERE \"CheckID\" = 1001",
        "UPDATE \"Checks\" SET \"Printed\" = -1 WHERE \"CheckID\" = 1001",
        "INSERT INTO \"Checks\" (\"CheckID\", \"Payee\") VALUES (1002, 'Mallory')",
        "DELETE FROM \"Checks\" WHERE \"CheckID\" = 1001",
        "UPDATE \"UserLogs\" SET \"LogAction\" = 'LOGIN'",
        "DELETE FROM \"UserLogs\"",
        "TRUNCATE \"UserLogs\"",
        "ALTER TABLE \"UserLogs\" DISABLE TRIGGER ALL",
        "ALTER TABLE \"Checks\" DISABLE TRIGGER ALL",
        "DROP TRIGGER \"Checks_guard\" ON \"Checks\"",
        "INSERT INTO \"Users\" (\"UserName\", \"FileUsers\") VALUES ('mallory', -1)",
        "UPDATE \"Users\" SET \"DraftAmt\" = -1, \"FileUsers\" = -1",
        "SELECT vellora_save_account(NULL, 'mallory', NULL, 'FileUsers')",
        "SELECT vellora_set_password('postgres', 'SCRAM-SHA-256$4096:AAAA$AAAA:AAAA')",
        "SET ROLE vellora_password_clerks; UPDATE \"Checks\" SET \"Amount\" = 1",
        "CREATE TABLE \"Checks2\" (x int)",
        "CREATE OR REPLACE FUNCTION vellora_me() RETURNS \"Users\" LANGUAGE sql AS 'SELECT * FROM \"Users\" LIMIT 1'",
    };
    // Each statement must end in an error; success of any kind, with or without rows, fails the
    // expectation.
    for (const char* sql : forbidden) {
        test::PgResult r(PQexec(psql, sql));
        const ExecStatusType status = PQresultStatus(r.get());
        EXPECT_TRUE(status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) << "allowed: " << sql;
        // One entry switches to the shared role; RESET ROLE after every statement means the next
        // one runs as the clerk again.
        test::PgResult(PQexec(psql, "RESET ROLE"));
    }
    // Amount, Payee and Printed joined into one string: 50.0000, the payee, then 0, the same
    // values as seeded, so no forbidden change took effect.
    EXPECT_EQ(scalar(psql, "SELECT \"Amount\"::text || \"Payee\" || \"Printed\" FROM \"Checks\""),
              "50.0000Hartwell Supply Co0");
    // The refused statements added no log rows, since the count equals the baseline.
    EXPECT_EQ(scalar(psql, "SELECT count(*) FROM \"UserLogs\""), logsBefore);
    // Only one account, the admin's, holds FileUsers, so neither the INSERT nor the UPDATE on
    // Users granted it.
    EXPECT_EQ(scalar(psql, "SELECT count(*) FROM \"Users\" WHERE \"FileUsers\" <> 0"), "1");

    // What the rights allow goes through, and the server logs it under the clerk's own name.
    test::pgExec(psql,
                 "UPDATE \"Checks\" SET \"Payee\" = 'Birch Goods', \"ModifiedBy\" = '1' WHERE \"CheckID\" = 1001");
    // The update set ModifiedBy to '1', yet the row holds the clerk's own UserID, so the server
    // records who made the change whatever the statement says.
    EXPECT_EQ(scalar(psql, "SELECT \"ModifiedBy\" FROM \"Checks\""), danaId);
    EXPECT_EQ(scalar(psql, "SELECT \"UserID\" || ' ' || \"LogAction\" || ' ' || \"CheckID\" || ' ' || \"Changes\" "
                           "FROM \"UserLogs\" ORDER BY rowid DESC LIMIT 1"),
              danaId + " MODIFY 1001 Payee");
    // A row the clerk adds to the log is stamped with the clerk, whoever it names.
    test::pgExec(psql, "INSERT INTO \"UserLogs\" (\"UserID\", \"LogAction\", \"CheckID\") VALUES (1, 'PRINT', 1001)");
    // The row was inserted naming UserID 1, yet it reads back as the clerk's ID.
    EXPECT_EQ(scalar(psql, "SELECT \"UserID\" FROM \"UserLogs\" ORDER BY rowid DESC LIMIT 1"), danaId);
}

// Signs in through the program with the clerk's own login and changes the password. It then grants
// a right and checks that the already open psql session obeys it without reconnecting. Finally it
// removes the account and checks that the login is gone.
TEST_F(ServerRightsTest, TheProgramSignsInAsTheClerksLoginAndChangesAccountsOnlyWithTheRight)
{
    createDatabase();
    const QString lee = clerk("lee");
    addClerk(lee, QStringLiteral("CheckSave"), QStringLiteral("lee-pass"));

    QString out;
    // A wrong password fails the command with some nonzero code.
    EXPECT_NE(runAs(lee, QStringLiteral("wrong"), {QStringLiteral("users"), QStringLiteral("list")}, &out), 0);
    // Signing in succeeds, but the command exits with 1 because this account lacks FileUsers.
    EXPECT_EQ(runAs(lee, QStringLiteral("lee-pass"), {QStringLiteral("users"), QStringLiteral("list")}, &out), 1)
        << "listing accounts needs FileUsers";

    // One's own password needs no right, and the server takes the new one.
    qputenv("VELLORA_NEW_PASSWORD", "lee-new");
    // Changing one's own password succeeds with only CheckSave.
    ASSERT_EQ(runAs(lee, QStringLiteral("lee-pass"), {QStringLiteral("users"), QStringLiteral("password"), lee}, &out),
              0)
        << out.toStdString();
    test::PgConnection holder;
    // The old password is refused once the change is made, so the server's copy was replaced, not
    // just the program's.
    EXPECT_EQ(connectAs(lee, QStringLiteral("lee-pass"), holder), nullptr);
    PGconn* psql = connectAs(lee, QStringLiteral("lee-new"), holder);
    ASSERT_NE(psql, nullptr);
    // With only CheckSave, changing Amount fails; DraftAmt is granted below.
    EXPECT_EQ(PQresultStatus(test::PgResult(PQexec(psql, "UPDATE \"Checks\" SET \"Amount\" = 75")).get()),
              PGRES_FATAL_ERROR);

    // The admin gives the right; the server holds the clerk to it at once.
    ASSERT_EQ(runAs(QStringLiteral("postgres"), QStringLiteral("unused"),
                    {QStringLiteral("users"), QStringLiteral("rights"), lee, QStringLiteral("--grant"),
                     QStringLiteral("DraftAmt")},
                    &out),
              0)
        << out.toStdString();
    // The command prints the account and its full list of rights after the grant.
    EXPECT_EQ(out, lee + QStringLiteral(": CheckSave, DraftAmt\n"));
    // The same session that was refused above now succeeds, so the right is checked on each
    // statement, not at sign-in.
    test::pgExec(psql, "UPDATE \"Checks\" SET \"Amount\" = 75");
    EXPECT_EQ(scalar(psql, "SELECT \"LogAction\" || ' ' || \"Changes\" FROM \"UserLogs\" ORDER BY rowid DESC LIMIT 1"),
              "MODIFY Amount");

    // A removed account's login can no longer sign in.
    ASSERT_EQ(runAs(QStringLiteral("postgres"), QStringLiteral("unused"),
                    {QStringLiteral("users"), QStringLiteral("remove"), lee}, &out),
              0)
        << out.toStdString();
    test::PgConnection after;
    // A fresh connection is used because the open session is not expected to close.
    EXPECT_EQ(connectAs(lee, QStringLiteral("lee-new"), after), nullptr);
}

// An office's server database from before logins per account is moved over by its admin in one go; the
// other accounts get their logins when given a password.
TEST_F(ServerRightsTest, AnOlderDatabaseIsSecuredByItsAdmin)
{
    // Builds a database straight through Schema::createDatabase with an admin password stored in
    // the Users table, the older form that db secure moves to per-account logins.
    NewDatabaseOptions options;
    options.databasePassword = test::TestEnv::password();
    options.adminPassword = QStringLiteral("boss-pass");
    options.hashCost = PasswordHash::Cost::Minimal;
    // Unlike createDatabase(), this bypasses the program's db create.
    Schema::createDatabase(address, options);
    const QString boss = clerk("boss");
    const QString kim = clerk("kim");
    // Renames the admin account to a test-unique name so the login created for it is dropped in
    // TearDown.
    test::pgExec(database().get(),
                 "UPDATE \"Users\" SET \"UserName\" = '" + boss.toStdString() + "' WHERE \"UserName\" = 'admin'");
    qputenv("VELLORA_NEW_PASSWORD", "kim-pass");
    QString out;
    ASSERT_EQ(runAs(boss, QStringLiteral("boss-pass"),
                    {QStringLiteral("users"), QStringLiteral("add"), kim, QStringLiteral("--rights"),
                     QStringLiteral("CheckSave")},
                    &out),
              0)
        << out.toStdString();

    // Run by the admin, who signs in with the password stored in the database.
    ASSERT_EQ(runAs(boss, QStringLiteral("boss-pass"), {QStringLiteral("db"), QStringLiteral("secure"), address}, &out),
              0)
        << out.toStdString();
    EXPECT_TRUE(
        out.contains(QStringLiteral("get their login when given a password (vellora users password NAME): ") + kim))
        << out.toStdString();
    test::PgConnection db = database();
    // After securing, no account keeps a password in the Users table.
    EXPECT_EQ(scalar(db.get(), "SELECT count(*) FROM \"Users\" WHERE \"Password\" IS NOT NULL"), "0");
    // The owner role's name is read from DbInfo, and pg_has_role returns 't' when boss is a member
    // of it.
    EXPECT_EQ(scalar(db.get(), "SELECT pg_has_role('" + boss.toStdString() +
                                   "', (SELECT \"Value\" FROM \"DbInfo\" "
                                   "WHERE \"Name\" = 'OwnerRole'), 'MEMBER')"),
              "t")
        << "the admin's account is a login that upgrades the schema";
    // kim was not given a new password yet, and the command exits with 1.
    EXPECT_EQ(runAs(kim, QStringLiteral("kim-pass"), {QStringLiteral("users"), QStringLiteral("list")}, &out), 1);
    // A second secure also exits 0 and reports that the database is already secured.
    EXPECT_EQ(runAs(boss, QStringLiteral("boss-pass"), {QStringLiteral("db"), QStringLiteral("secure"), address}, &out),
              0);
    EXPECT_TRUE(out.contains(QLatin1String("secured already"))) << out.toStdString();

    // Given a password, kim's account is a login, held to its rights like any clerk's.
    qputenv("VELLORA_NEW_PASSWORD", "kim-new");
    ASSERT_EQ(
        runAs(boss, QStringLiteral("boss-pass"), {QStringLiteral("users"), QStringLiteral("password"), kim}, &out), 0)
        << out.toStdString();
    // As in addClerk, kim's new login joins the shared role.
    test::pgExec(admin.get(), "GRANT vellora_password_clerks TO \"" + kim.toStdString() + "\"");
    test::PgConnection holder;
    PGconn* psql = connectAs(kim, QStringLiteral("kim-new"), holder);
    ASSERT_NE(psql, nullptr) << test::pgMessage(holder.get());
    // kim's psql session can neither read PendingLogins nor insert a check, though CheckSave was
    // given.
    EXPECT_EQ(PQresultStatus(test::PgResult(PQexec(psql, "SELECT * FROM \"PendingLogins\"")).get()), PGRES_FATAL_ERROR);
    EXPECT_EQ(PQresultStatus(test::PgResult(PQexec(psql, "INSERT INTO \"Checks\" (\"CheckID\") VALUES (5)")).get()),
              PGRES_FATAL_ERROR);
}

} // namespace
