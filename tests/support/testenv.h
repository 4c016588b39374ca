#pragma once

#include "common/clock.h"
#include "common/places.h"
#include "common/scriptedprompter.h"

#include <functional>
#include <QTemporaryDir>
#include <QVariantMap>

namespace vellora {
class Connection;
}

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

// Everything a test needs around the program: places under a temporary folder, a scripted prompter,
// a fixed clock, and the database password used by the test databases.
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

    // A new database made by the real creation code (copied from one made once per test run).
    // The shared connection string points at it.
    QString createDatabase(const QString& name = QStringLiteral("VL50.mdb"));

    static QString password() { return QStringLiteral("test-db-password"); }

private:
    QTemporaryDir m_dir;
    Places m_places;
    ScriptedPrompter m_prompter;
    FixedClock m_clock;
};

} // namespace vellora::test
