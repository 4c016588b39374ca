#include "app/commandline.h"
#include "commandrun.h"
#include "common/machinestore.h"
#include "data/connection.h"
#include "testenv.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>

using namespace vellora;

namespace {

int run(const QStringList& args, QString* output = nullptr)
{
    return test::runCommand(addFoundationCommands, args, output);
}

TEST(CommandLine, VersionPrintsVersionAndBuild)
{
    QString out;
    EXPECT_EQ(run({QStringLiteral("--version")}, &out), 0);
    EXPECT_EQ(out, QStringLiteral("Vellora 6.3 (build 63031)\n"));
}

TEST(CommandLine, UnknownCommandOrMissingArgumentFails)
{
    test::TestEnv env;
    EXPECT_EQ(run({QStringLiteral("frobnicate")}), 2);
    EXPECT_EQ(run({QStringLiteral("db"), QStringLiteral("create")}), 2);
    EXPECT_EQ(run({QStringLiteral("--db")}), 2);
}

TEST(CommandLine, DbCreateMakesAnOpenableFileAndRefusesToOverwrite)
{
    test::TestEnv env;
    const QString path = env.file(QStringLiteral("new.mdb"));
    qunsetenv("VELLORA_PASSWORD");
    QFile ini(env.places().appDir + QStringLiteral("vl.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("dbPassword:" + test::TestEnv::password().toUtf8() + "\n");
    ini.close();
    QString out;
    ASSERT_EQ(run({QStringLiteral("db"), QStringLiteral("create"), path}, &out), 0);
    EXPECT_TRUE(out.startsWith(QStringLiteral("Created ")));
    Connection c;
    c.openFile(path, test::TestEnv::password());
    EXPECT_EQ(c.scalar(QStringLiteral("select dbVersion from System")).toString(), QStringLiteral("VL5103"));
    EXPECT_EQ(run({QStringLiteral("db"), QStringLiteral("create"), path}), 1);
}

TEST(CommandLine, SetupAdoptsOnlyAWholeDatabase)
{
    test::TestEnv env;
    qunsetenv("VELLORA_PASSWORD");
    QFile ini(env.places().appDir + QStringLiteral("vl.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("dbPassword:" + test::TestEnv::password().toUtf8() + "\n");
    ini.close();
    // What a failed creation once left in the data folder.
    QDir().mkpath(env.places().dataDir);
    const QString path = QDir(env.places().dataDir).absoluteFilePath(QStringLiteral("VL50.mdb"));
    QFile empty(path);
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    QString out;
    EXPECT_EQ(run({QStringLiteral("setup")}, &out), 1);
    EXPECT_EQ(GetRegistryString(QString::fromLatin1(kProgramKey), QStringLiteral("fdbPath"), QStringLiteral("Unset")),
              QStringLiteral("Unset"));

    QFile::remove(path);
    ASSERT_EQ(run({QStringLiteral("setup")}, &out), 0);
    EXPECT_EQ(out, QStringLiteral("Database: ") + path + u'\n');
    EXPECT_EQ(GetRegistryString(QString::fromLatin1(kProgramKey), QStringLiteral("fdbPath"), QStringLiteral("Unset")),
              path);
}

} // namespace
