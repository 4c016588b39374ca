#pragma once

// Tests against the run's PostgreSQL server: ctest's postgres_server fixture starts it and names it in
// VELLORA_TEST_POSTGRES (vellora_test(... POSTGRES ...) asks for both and links libpq).

#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <memory>
#include <new>
#include <random>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace vellora::test {

struct PgConnectionClose {
    void operator()(PGconn* conn) const { PQfinish(conn); }
};
struct PgResultClear {
    void operator()(PGresult* result) const { PQclear(result); }
};
using PgConnection = std::unique_ptr<PGconn, PgConnectionClose>;
using PgResult = std::unique_ptr<PGresult, PgResultClear>;

// The run's server as a libpq keyword string naming its maintenance database.
inline std::string testPostgresAddress()
{
    const char* address = std::getenv("VELLORA_TEST_POSTGRES");
    if (address == nullptr || *address == '\0')
        throw std::runtime_error("VELLORA_TEST_POSTGRES is not set: run the test through ctest, which starts the "
                                 "PostgreSQL server");
    return address;
}

// libpq's last message on a connection, without its closing line break.
inline std::string pgMessage(const PGconn* conn)
{
    std::string message = PQerrorMessage(conn);
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    return message;
}

// Throws, naming the address and libpq's reason, when the server cannot be reached.
inline PgConnection connectPostgres(const std::string& address)
{
    PgConnection conn(PQconnectdb(address.c_str()));
    if (!conn)
        throw std::bad_alloc();
    if (PQstatus(conn.get()) != CONNECTION_OK)
        throw std::runtime_error("cannot connect to the test PostgreSQL server at \"" + address +
                                 "\": " + pgMessage(conn.get()));
    return conn;
}

// Runs one statement; throws with the statement and the server's message when it fails.
inline PgResult pgExec(PGconn* conn, const std::string& sql)
{
    PgResult result(PQexec(conn, sql.c_str()));
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw std::runtime_error(sql + ": " + pgMessage(conn));
    return result;
}

// The same server address naming another database, as a keyword string whichever form it came in.
inline std::string withDatabase(const std::string& address, const std::string& dbname)
{
    const auto quoted = [](const std::string& value) {
        std::string out = "'";
        for (char c : value) {
            if (c == '\'' || c == '\\')
                out += '\\';
            out += c;
        }
        return out + "'";
    };
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(address.c_str(), &error);
    if (options == nullptr) {
        const std::string reason = error != nullptr ? error : "out of memory";
        PQfreemem(error);
        throw std::runtime_error("not a PostgreSQL address: \"" + address + "\": " + reason);
    }
    std::string result;
    for (const PQconninfoOption* option = options; option->keyword != nullptr; ++option) {
        if (option->val == nullptr || *option->val == '\0' || std::string(option->keyword) == "dbname")
            continue;
        result += std::string(option->keyword) + "=" + quoted(option->val) + " ";
    }
    PQconninfoFree(options);
    return result + "dbname=" + quoted(dbname);
}

// A new, empty database on the run's server for one test, dropped when the test is done even while
// clients are still connected to it.
class TestPostgresDatabase {
public:
    TestPostgresDatabase() : m_server(testPostgresAddress()), m_name(uniqueName())
    {
        PgConnection admin = connectPostgres(m_server);
        pgExec(admin.get(), "CREATE DATABASE \"" + m_name + "\"");
        m_connectionString = withDatabase(m_server, m_name);
    }
    ~TestPostgresDatabase()
    {
        try {
            PgConnection admin = connectPostgres(m_server);
            pgExec(admin.get(), "DROP DATABASE IF EXISTS \"" + m_name + "\" WITH (FORCE)");
        } catch (const std::exception& e) {
            ADD_FAILURE() << "The test database " << m_name << " was not dropped: " << e.what();
        }
    }
    TestPostgresDatabase(const TestPostgresDatabase&) = delete;
    TestPostgresDatabase& operator=(const TestPostgresDatabase&) = delete;

    const std::string& name() const { return m_name; }
    // A libpq keyword string naming this database on the run's server.
    const std::string& connectionString() const { return m_connectionString; }

private:
    // The process id keeps the run's test processes apart, the counter one process's databases, and the
    // random part a process id the system gave out again.
    static std::string uniqueName()
    {
        static std::atomic<unsigned> counter{0};
        std::random_device random;
        return "vellora_test_" + std::to_string(getpid()) + "_" + std::to_string(counter++) + "_" +
               std::to_string(random() % 1000000);
    }

    std::string m_server;
    std::string m_name;
    std::string m_connectionString;
};

} // namespace vellora::test
