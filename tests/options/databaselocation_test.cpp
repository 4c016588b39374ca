#include "common/machinestore.h"
#include "common/startupvalues.h"
#include "data/connection.h"
#include "data/connectionstring.h"
#include "options/databaselocation.h"
#include "testenv.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>

using namespace vellora;

namespace {

const QString kKey = QString::fromLatin1(kProgramKey);

struct FakeHost final : DatabaseLocationHost {
    QString field;
    int reloads = 0;
    void setPathField(const QString& path) override { field = path; }
    void reloadSettings() override { ++reloads; }
};

struct FakeSwitch final : DatabaseSwitch {
    QStringList calls;
    void rebind(const QString& c) override { calls << QStringLiteral("rebind ") + c; }
    void restartWithSignIn(const QString& previous) override { calls << QStringLiteral("restart ") + previous; }
};

class DatabaseLocationTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_old = m_env.createDatabase();
        QDir().mkpath(m_env.file(QStringLiteral("other")));
        m_new = m_env.file(QStringLiteral("other/vl50.MDB"));
        QFile::copy(m_old, m_new);
        startup() = StartupValues{};
        startup().dbPath = m_old;
        startup().connectionString = ConnectionString::forPath(m_old);
        startup().connectionString = startup().connectionString;
        SetRegistryValue(QStringLiteral("HKLM"), kKey, QStringLiteral("fdbPath"), m_old);
        DatabaseSwitch::setCurrent(&m_switch);
    }
    void TearDown() override { DatabaseSwitch::setCurrent(nullptr); }
    QString stored() { return GetRegistryString(kKey, QStringLiteral("fdbPath"), {}); }
    void expectUnchanged()
    {
        EXPECT_EQ(startup().dbPath, m_old);
        EXPECT_EQ(startup().connectionString, ConnectionString::forPath(m_old));
        EXPECT_EQ(stored(), m_old);
        EXPECT_TRUE(m_switch.calls.isEmpty());
    }

    test::TestEnv m_env;
    QString m_old;
    QString m_new;
    FakeHost m_host;
    FakeSwitch m_switch;
};

TEST_F(DatabaseLocationTest, NameDifferingOnlyInCaseBindsAndAsksForANewSignIn)
{
    m_env.prompter().answerText(m_new);
    EXPECT_EQ(DatabaseLocation::choose(m_host, m_env.prompter()), DatabaseLocation::Outcome::Switched);
    const auto& dialog = m_env.prompter().shown().first();
    EXPECT_EQ(dialog.file.title, QStringLiteral("Database Path"));
    EXPECT_EQ(dialog.file.filterIndex, 2);
    EXPECT_EQ(startup().dbPath, m_new);
    EXPECT_EQ(stored(), m_new);
    EXPECT_EQ(startup().connectionString, ConnectionString::forPath(m_new));
    EXPECT_EQ(m_host.field, m_new);
    EXPECT_EQ(m_host.reloads, 1);
    EXPECT_EQ(m_switch.calls, (QStringList{QStringLiteral("rebind ") + ConnectionString::forPath(m_new),
                                           QStringLiteral("restart ") + ConnectionString::forPath(m_old)}));
}

TEST_F(DatabaseLocationTest, CancelOrWrongNameAnsweredNoChangesNothing)
{
    m_env.prompter().answerCancel();
    EXPECT_EQ(DatabaseLocation::choose(m_host, m_env.prompter()), DatabaseLocation::Outcome::Unchanged);
    expectUnchanged();
    m_env.prompter().answerText(m_env.file(QStringLiteral("copy of VL50.mdb")));
    m_env.prompter().answer(Answer::No);
    EXPECT_EQ(DatabaseLocation::choose(m_host, m_env.prompter()), DatabaseLocation::Outcome::Unchanged);
    EXPECT_EQ(m_env.prompter().last().text,
              QStringLiteral("Invalid database path.  (Need VL50.mdb, Rev. VL5103.)\r\nLocate database?"));
    EXPECT_EQ(m_env.prompter().last().title, QStringLiteral("Locate System db"));
    EXPECT_EQ(m_host.field, m_old);
    expectUnchanged();
}

TEST_F(DatabaseLocationTest, CancelAfterAWrongNameLeavesTheFieldAsItWas)
{
    m_host.field = m_old;
    m_env.prompter().answerText(m_env.file(QStringLiteral("copy of VL50.mdb")));
    m_env.prompter().answer(Answer::Yes); // locate again
    m_env.prompter().answerCancel();
    EXPECT_EQ(DatabaseLocation::choose(m_host, m_env.prompter()), DatabaseLocation::Outcome::Unchanged);
    EXPECT_EQ(m_host.field, m_old);
    expectUnchanged();
}

TEST_F(DatabaseLocationTest, WrongVersionAnsweredNoPutsEverythingBack)
{
    {
        Connection c;
        c.openFile(m_new, test::TestEnv::password());
        c.execute(QStringLiteral("update System set dbVersion = 'VL5104'"));
    }
    m_env.prompter().answerText(m_new);
    m_env.prompter().answer(Answer::No);
    EXPECT_EQ(DatabaseLocation::choose(m_host, m_env.prompter()), DatabaseLocation::Outcome::Unchanged);
    EXPECT_EQ(m_env.prompter().last().text,
              DatabaseLocation::wrongVersionQuestion(m_new, QStringLiteral("VL50.mdb"), QStringLiteral("VL5103")));
    EXPECT_TRUE(m_env.prompter().last().text.endsWith(QStringLiteral(".)\r\n  Locate correct version?")));
    EXPECT_EQ(m_env.prompter().last().title, QStringLiteral("Invalid Database"));
    EXPECT_EQ(m_host.field, m_old);
    EXPECT_GE(m_host.reloads, 1);
    expectUnchanged();
}

TEST_F(DatabaseLocationTest, WrongVersionAnsweredYesLeavesUnsetUntilAGoodFileIsChosen)
{
    const QString bad = m_env.file(QStringLiteral("VL50.mdb.d/VL50.mdb"));
    QDir().mkpath(m_env.file(QStringLiteral("VL50.mdb.d")));
    QFile::copy(m_new, bad);
    {
        Connection c;
        c.openFile(bad, test::TestEnv::password());
        c.execute(QStringLiteral("update System set dbVersion = 'VL1'"));
    }
    m_env.prompter().answerText(bad);
    m_env.prompter().answer(Answer::Yes);
    m_env.prompter().answerText(m_new);
    EXPECT_EQ(DatabaseLocation::choose(m_host, m_env.prompter()), DatabaseLocation::Outcome::Switched);
    EXPECT_EQ(startup().dbPath, m_new);
    EXPECT_EQ(stored(), m_new);
}

TEST_F(DatabaseLocationTest, UnopenableFileIsReportedAndNotKept)
{
    QFile junk(m_new);
    junk.open(QIODevice::WriteOnly | QIODevice::Truncate);
    junk.write(QByteArray(4096, 'j'));
    junk.close();
    m_env.prompter().answerText(m_new);
    EXPECT_EQ(DatabaseLocation::choose(m_host, m_env.prompter()), DatabaseLocation::Outcome::Unchanged);
    EXPECT_EQ(m_env.prompter().last().title, QStringLiteral("Set Database Options Error"));
    EXPECT_TRUE(m_env.prompter().last().text.startsWith(QStringLiteral("Step CN: ")))
        << m_env.prompter().last().text.toStdString();
    expectUnchanged();
}

} // namespace
