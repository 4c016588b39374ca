/*
 * Tests the settings' Server choice, which moves the program from its database file to a database
 * on a PostgreSQL server. The fixture creates a file database, resets startup() to point at it,
 * writes the same path to the machine store as "fdbPath" under the program key, and registers a
 * FakeSwitch as the current DatabaseSwitch until TearDown. DatabaseLocation::chooseServer is
 * driven by text answers queued on the scripted prompter; FakeHost keeps the path put in the
 * settings field and FakeSwitch logs rebind and restart calls. Each test then checks that the
 * startup value, the stored setting, the field and the switch calls agree on the outcome.
 */
#include "common/machinestore.h"
#include "common/startupvalues.h"
#include "data/connectionstring.h"
#include "data/schema.h"
#include "options/databaselocation.h"
#include "pgtestdb.h"
#include "testenv.h"

#include <gtest/gtest.h>

using namespace vellora;

namespace {

// Keeps the last path written to the location field; reloadSettings has no effect here.
struct FakeHost final : DatabaseLocationHost {
    QString field;
    void setPathField(const QString& path) override { field = path; }
    void reloadSettings() override {}
};

// Logs each call as text in call order, so one list comparison checks both the order and the
// arguments.
struct FakeSwitch final : DatabaseSwitch {
    QStringList calls;
    void rebind(const QString& c) override { calls << QStringLiteral("rebind ") + c; }
    void restartWithSignIn(const QString& previous) override { calls << QStringLiteral("restart ") + previous; }
};

// The settings' Server button: the program moves from its file to a database on a server.
class ServerLocationTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_file = m_env.createDatabase();
        // Starting from default values means only what this fixture sets is present in startup().
        startup() = StartupValues{};
        startup().dbPath = m_file;
        startup().connectionString = ConnectionString::forPath(m_file);
        SetRegistryValue(QStringLiteral("HKLM"), QString::fromLatin1(kProgramKey), QStringLiteral("fdbPath"), m_file);
        DatabaseSwitch::setCurrent(&m_switch);
    }
    // Unregistered so that no later test reaches this fixture's destroyed switch.
    void TearDown() override { DatabaseSwitch::setCurrent(nullptr); }
    QString stored() const
    {
        // Reads back the path kept in the machine store, or an empty string if none is there.
        return GetRegistryString(QString::fromLatin1(kProgramKey), QStringLiteral("fdbPath"), {});
    }

    test::TestEnv m_env;
    QString m_file;
    FakeHost m_host;
    FakeSwitch m_switch;
};

TEST_F(ServerLocationTest, ATypedServerAddressBindsTheProgramAndAsksForANewSignIn)
{
    test::TestPostgresDatabase server;
    NewDatabaseOptions options;
    options.databasePassword = test::TestEnv::password();
    options.hashCost = PasswordHash::Cost::Minimal;
    const QString address = QString::fromStdString(server.connectionString());
    // The server database is given the program's schema, so the address passes the table check
    // that the second test fails.
    Schema::createDatabase(address, options);

    // Not an address: said, and asked again; one with a password, which would be stored in the settings,
    // is refused; the address then binds.
    m_env.prompter().answerText(QStringLiteral("drafts on the office server"));
    m_env.prompter().answerText(address + QStringLiteral(" password=s3cret"));
    m_env.prompter().answerText(QStringLiteral("  ") + address + QStringLiteral(" "));
    EXPECT_EQ(DatabaseLocation::chooseServer(m_host, m_env.prompter()), DatabaseLocation::Outcome::Switched);
    // Entries 0, 1 and 3 hold the first question and the two refusals; the entries between them
    // are not checked by text.
    ASSERT_GE(m_env.prompter().shown().size(), 5);
    EXPECT_EQ(m_env.prompter().shown().at(0).text, DatabaseLocation::serverQuestion());
    EXPECT_EQ(
        m_env.prompter().shown().at(1).text,
        QStringLiteral("\"drafts on the office server\" is not the address of a database on a PostgreSQL server."));
    EXPECT_EQ(m_env.prompter().shown().at(3).text,
              QStringLiteral("Do not put the password in the address: the address is kept in this machine's "
                             "settings. Leave it out and the program asks for it, or use PGPASSWORD or a ~/.pgpass "
                             "line."));
    // No message may repeat the typed password.
    for (const auto& said : m_env.prompter().shown())
        EXPECT_FALSE(said.text.contains(QLatin1String("s3cret")));
    EXPECT_EQ(startup().dbPath, address);
    EXPECT_EQ(stored(), address);
    EXPECT_EQ(m_host.field, address);
    // rebind gets the new address as a connection string, then restart gets the connection string
    // of the file in use before.
    EXPECT_EQ(m_switch.calls, (QStringList{QStringLiteral("rebind ") + ConnectionString::forPath(address),
                                           QStringLiteral("restart ") + ConnectionString::forPath(m_file)}));

    // Cancelled: the address stays bound.
    m_env.prompter().clear();
    // A cancelled question returns Unchanged and leaves the server binding as it was.
    m_env.prompter().answerCancel();
    EXPECT_EQ(DatabaseLocation::chooseServer(m_host, m_env.prompter()), DatabaseLocation::Outcome::Unchanged);
    EXPECT_EQ(startup().dbPath, address);
}

TEST_F(ServerLocationTest, AServerDatabaseWithoutTheProgramsTablesIsReportedAndNotKept)
{
    test::TestPostgresDatabase empty;
    // The database is reachable but has no schema, so choosing it must fail at the table check.
    m_env.prompter().answerText(QString::fromStdString(empty.connectionString()));
    EXPECT_EQ(DatabaseLocation::chooseServer(m_host, m_env.prompter()), DatabaseLocation::Outcome::Unchanged);
    EXPECT_EQ(m_env.prompter().last().title, QStringLiteral("Set Database Options Error"));
    // Only the "Step CN: " prefix is fixed; the rest of the error text is not compared.
    EXPECT_TRUE(m_env.prompter().last().text.startsWith(QStringLiteral("Step CN: ")))
        << m_env.prompter().last().text.toStdString();
    // Nothing was kept: startup value, stored path and switch calls stay as the fixture left them.
    EXPECT_EQ(startup().dbPath, m_file);
    EXPECT_EQ(stored(), m_file);
    EXPECT_TRUE(m_switch.calls.isEmpty());
}

} // namespace
