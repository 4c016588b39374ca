#include "app/commandline.h"
#include "commandrun.h"
#include "data/connection.h"
#include "testenv.h"

#include <gtest/gtest.h>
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

} // namespace
