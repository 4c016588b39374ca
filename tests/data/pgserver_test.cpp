#include "pgtestdb.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <optional>

using namespace vellora::test;
using ::testing::HasSubstr;

namespace {

// The first value of a query's result, or nothing when it is NULL or there is no row.
std::optional<std::string> firstValue(PGconn* conn, const std::string& sql)
{
    PgResult result = pgExec(conn, sql);
    if (PQntuples(result.get()) == 0 || PQgetisnull(result.get(), 0, 0))
        return std::nullopt;
    return std::string(PQgetvalue(result.get(), 0, 0));
}

bool databaseExists(PGconn* admin, const std::string& name)
{
    const char* params[] = {name.c_str()};
    PgResult result(
        PQexecParams(admin, "SELECT 1 FROM pg_database WHERE datname = $1", 1, nullptr, params, nullptr, nullptr, 0));
    if (PQresultStatus(result.get()) != PGRES_TUPLES_OK)
        throw std::runtime_error(pgMessage(admin));
    return PQntuples(result.get()) == 1;
}

// The settings a libpq address gives, by keyword.
std::map<std::string, std::string> settingsOf(const std::string& address)
{
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(address.c_str(), &error);
    if (options == nullptr) {
        PQfreemem(error);
        throw std::runtime_error("not a PostgreSQL address: " + address);
    }
    std::map<std::string, std::string> settings;
    for (const PQconninfoOption* option = options; option->keyword != nullptr; ++option)
        if (option->val != nullptr)
            settings[option->keyword] = option->val;
    PQconninfoFree(options);
    return settings;
}

} // namespace

// The server the run started is PostgreSQL 15 and is reached over its Unix socket, never the network.
TEST(PostgresServer, IsVersion15OnAUnixSocketOnly)
{
    TestPostgresDatabase db;
    PgConnection conn = connectPostgres(db.connectionString());
    EXPECT_EQ(PQserverVersion(conn.get()) / 10000, 15);
    EXPECT_EQ(firstValue(conn.get(), "SELECT current_database()"), db.name());
    EXPECT_EQ(firstValue(conn.get(), "SELECT host(inet_server_addr())"), std::nullopt);
    EXPECT_EQ(firstValue(conn.get(), "SHOW listen_addresses"), "");
    EXPECT_EQ(firstValue(conn.get(), "SHOW server_encoding"), "UTF8");
}

// Each test gets an empty database of its own, dropped at its end even while a client still holds it.
TEST(PostgresServer, TestDatabasesAreFreshAndDroppedEvenInUse)
{
    PgConnection admin = connectPostgres(testPostgresAddress());
    std::string first;
    std::string second;
    PgConnection stillOpen;
    {
        TestPostgresDatabase a;
        TestPostgresDatabase b;
        first = a.name();
        second = b.name();
        EXPECT_NE(first, second);
        EXPECT_TRUE(databaseExists(admin.get(), first));
        EXPECT_TRUE(databaseExists(admin.get(), second));

        stillOpen = connectPostgres(a.connectionString());
        pgExec(stillOpen.get(), "CREATE TABLE drafts (id integer)");
        PgConnection other = connectPostgres(b.connectionString());
        EXPECT_EQ(firstValue(other.get(), "SELECT count(*) FROM pg_class WHERE relname = 'drafts'"), "0");
    }
    EXPECT_FALSE(databaseExists(admin.get(), first));
    EXPECT_FALSE(databaseExists(admin.get(), second));
}

// A test that cannot reach its server fails with the address it tried and libpq's reason.
TEST(PostgresServer, AFailedConnectionNamesTheAddressAndTheReason)
{
    const std::string address = "host=/nonexistent/pgserver port=5432 user=postgres dbname=postgres";
    try {
        connectPostgres(address);
        FAIL() << "connected to a server that does not exist";
    } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), HasSubstr("\"" + address + "\""));
        EXPECT_THAT(e.what(), HasSubstr("/nonexistent/pgserver/.s.PGSQL.5432"));
    }
}

// A test database's address keeps everything of the server's address but the database, in either form.
TEST(PostgresServer, DatabaseAddressKeepsTheServersSettings)
{
    using Settings = std::map<std::string, std::string>;
    struct Case {
        std::string server;
        Settings expected;
    };
    const Case cases[] = {
        {"host=/tmp/pg port=5432 user=postgres dbname=postgres",
         {{"host", "/tmp/pg"}, {"port", "5432"}, {"user", "postgres"}, {"dbname", "vt"}}},
        {"host='/tmp/a b\\'c\\\\d' dbname=postgres", {{"host", "/tmp/a b'c\\d"}, {"dbname", "vt"}}},
        {"postgresql:///postgres?host=/tmp/pg&sslmode=disable",
         {{"host", "/tmp/pg"}, {"sslmode", "disable"}, {"dbname", "vt"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(settingsOf(withDatabase(c.server, "vt")), c.expected) << c.server;
}
