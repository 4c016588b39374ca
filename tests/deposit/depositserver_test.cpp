#include "data/connection.h"
#include "data/schema.h"
#include "deposit/depositprofile.h"
#include "pgtestdb.h"
#include "signedin.h"
#include "testenv.h"

#include <gtest/gtest.h>

using namespace vellora;

namespace {

// The deposit profiles on a database server: the receivers' rules kept, and a server database made before
// them gaining them in place.
class DepositServerTest : public testing::Test {
protected:
    void SetUp() override
    {
        NewDatabaseOptions options;
        options.databasePassword = QStringLiteral("server-db-password");
        options.adminPassword = QStringLiteral("admin-pass");
        options.hashCost = PasswordHash::Cost::Minimal;
        const QString address = QString::fromStdString(m_server.connectionString());
        Schema::createDatabase(address, options);
        m_db.openFile(address, options.databasePassword);
    }

    test::TestEnv m_env;
    test::TestPostgresDatabase m_server;
    Connection m_db;
};

DepositProfile bank()
{
    DepositProfile p;
    p.name = QStringLiteral("First Test");
    p.destinationRouting = QStringLiteral("091000019");
    p.destinationName = QStringLiteral("First Test Bank");
    p.originRouting = QStringLiteral("267084131");
    p.originName = QStringLiteral("Hartwell Supply");
    p.eceRouting = QStringLiteral("011000015");
    p.account = QStringLiteral("55500123");
    p.businessName = QStringLiteral("Hartwell Supply");
    return p;
}

TEST_F(DepositServerTest, AnOlderServerDatabaseGainsTheReceiversRulesAndKeepsItsProfiles)
{
    test::SignedIn admin(m_env.account());
    depositprofiles::save(m_env.contextOn(m_db), bank());
    m_db.executeScript(
        QStringLiteral("ALTER TABLE \"DepositProfiles\" DROP COLUMN \"StandardLevel\", DROP COLUMN \"EceName\", "
                       "DROP COLUMN \"ContactName\", DROP COLUMN \"ContactPhone\", DROP COLUMN \"CompanionDocument\", "
                       "DROP COLUMN \"CutoffTime\", DROP COLUMN \"TimeZone\"; "
                       "UPDATE \"DbInfo\" SET \"Value\" = '10' WHERE \"Name\" = 'SchemaVersion'"));
    Schema::migrate(m_db, Schema::steps(), Schema::kVersion);
    EXPECT_EQ(Schema::storedVersion(m_db), Schema::kVersion);

    std::optional<DepositProfile> kept = depositprofiles::find(m_db, QStringLiteral("first test"));
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->account, QStringLiteral("55500123"));
    EXPECT_EQ(kept->standardLevel, QStringLiteral("03"));
    EXPECT_EQ(kept->cutoff, QTime(17, 0));
    EXPECT_EQ(kept->timeZone, QStringLiteral("America/New_York"));

    DepositProfile rules = bank();
    rules.standardLevel = QStringLiteral("30");
    rules.eceName = QStringLiteral("First Test Bank");
    rules.contactName = QStringLiteral("Dana Ohlsson");
    rules.contactPhone = QStringLiteral("9375550142");
    rules.companionDocument = QStringLiteral("1");
    rules.cutoff = QTime(15, 30);
    rules.timeZone = QStringLiteral("America/Denver");
    depositprofiles::save(m_env.contextOn(m_db), rules);
    kept = depositprofiles::find(m_db, QStringLiteral("First Test"));
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(QStringList({kept->standardLevel, kept->eceName, kept->contactName, kept->contactPhone,
                           kept->companionDocument, kept->cutoff.toString(QStringLiteral("HH:mm")), kept->timeZone}),
              QStringList({QStringLiteral("30"), QStringLiteral("First Test Bank"), QStringLiteral("Dana Ohlsson"),
                           QStringLiteral("9375550142"), QStringLiteral("1"), QStringLiteral("15:30"),
                           QStringLiteral("America/Denver")}));
}

} // namespace
