#pragma once

#include "common/clock.h"
#include "common/places.h"
#include "common/scriptedprompter.h"
#include "data/connection.h"
#include "security/usersession.h"
#include "security/workcontext.h"

#include <chrono>
#include <functional>
#include <QTemporaryDir>
#include <QVariantMap>
#include <vector>

namespace vellora::test {

// The engine error number a call fails with; 0 when it does not fail.
int engineErrorOf(const std::function<void()>& call);

// Inserts a draft with the given CheckID and column values: `defaults` overridden by `fields`.
void insertDraft(Connection& db, qint64 checkId, QVariantMap defaults, const QVariantMap& fields);

class TestEnv;

// Makes the master database (master.mdb) that test databases are copied from, in `folder`, replacing
// one left there; returns its path. Its hashes are made at the cheapest cost.
QString makeMasterDatabase(const QString& folder);

// A copy of the report template `source` written under the test folder as `name` (folders made), with
// a detail item "low memo" that prints in the check's clear band. Empty when it cannot be written.
QString templateWithClearBandItem(const TestEnv& env, const QString& source, const QString& name);

// Stands for the time the program waits on purpose: records each wait instead of sleeping, and moves the
// fixed clock on by it, as the wait would have.
class RecordingSleeper final : public Sleeper {
public:
    explicit RecordingSleeper(FixedClock& clock) : m_clock(clock) {}
    void sleep(std::chrono::milliseconds time) override
    {
        m_waits.push_back(time);
        m_clock.set(m_clock.now().addMSecs(time.count()));
    }
    const std::vector<std::chrono::milliseconds>& waits() const { return m_waits; }
    void clear() { m_waits.clear(); }

private:
    FixedClock& m_clock;
    std::vector<std::chrono::milliseconds> m_waits;
};

// Everything a test needs around the program: places under a temporary folder, a scripted prompter,
// a fixed clock and a sleeper that only records, the database password used by the test databases, and the context the
// services work in: a connection of its own to the database made last, an account (nobody signed in until a test signs
// one in) and the scripted prompter.
class TestEnv {
public:
    TestEnv();
    ~TestEnv();
    TestEnv(const TestEnv&) = delete;
    TestEnv& operator=(const TestEnv&) = delete;

    QString root() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }
    const Places& places() const { return m_places; }
    ScriptedPrompter& prompter() { return m_prompter; }
    FixedClock& clock() { return m_clock; }
    RecordingSleeper& sleeper() { return m_sleeper; }
    UserSession& account() { return m_account; }
    // The connection on the database made last, opened when first asked for (closed before there is one).
    Connection& db();
    WorkContext context() { return {db(), m_account, m_prompter}; }
    // A context on another connection, the account keeping its name and rights but acting as userId.
    WorkContext contextAs(Connection& db, const QString& userId)
    {
        m_account.set(userId, m_account.userName(), m_account.rights());
        return {db, m_account, m_prompter};
    }
    WorkContext contextOn(Connection& db) { return {db, m_account, m_prompter}; }

    // A new database made by the real creation code (copied from one made once per test run).
    // The start-up values name it as the database in use.
    QString createDatabase(const QString& name = QStringLiteral("VL50.mdb"));

    static QString password() { return QStringLiteral("test-db-password"); }

private:
    QTemporaryDir m_dir;
    Places m_places;
    ScriptedPrompter m_prompter;
    FixedClock m_clock;
    RecordingSleeper m_sleeper{m_clock};
    UserSession m_account;
    Connection m_db;
};

} // namespace vellora::test
