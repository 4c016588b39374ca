#include "app/commandline.h"
#include "commandrun.h"
#include "common/money.h"
#include "data/connection.h"
#include "pgtestdb.h"
#include "testenv.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>

using namespace vellora;

namespace {

// An office's database on a server, used through the command line as a clerk's file would be.
TEST(ServerCommands, ADatabaseOnAServerIsMadeFilledPrintedAndExported)
{
    test::TestEnv env;
    test::TestPostgresDatabase server;
    {
        QFile ini(env.places().appDir + QStringLiteral("vl.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("dbPassword:" + test::TestEnv::password().toUtf8() + "\n");
    }
    qputenv("VELLORA_PASSWORD", "admin-pass");
    const QString address = QString::fromStdString(server.connectionString());
    const auto run = [&](QStringList args, QString* out = nullptr) {
        return test::runCommand(addAllCommands, args, out);
    };
    const QStringList as{QStringLiteral("--db"), address, QStringLiteral("--user"), QStringLiteral("admin")};

    QString out;
    ASSERT_EQ(run({QStringLiteral("db"), QStringLiteral("create"), address}, &out), 0);
    EXPECT_EQ(out, QStringLiteral("Created ") + address + u'\n');
    {
        Connection db;
        db.openFile(address, test::TestEnv::password());
        db.execute(
            QStringLiteral("UPDATE System SET SingleCheckFile = ?, BatchCheckFile = ?, "
                           "ReportFontName = 'DejaVu Sans', SigFontName = 'DejaVu Serif'"),
            {QStringLiteral(VELLORA_TEMPLATES "/check50.rpt"), QStringLiteral(VELLORA_TEMPLATES "/register.rpt")});
    }

    const QString csv = env.file(QStringLiteral("drafts.csv"));
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("CompanyName,Payee,Amount,RoutingNumber,AccountNumber,CheckNumber\n"
               "Hartwell Supply Co,Hartwell Supply Co,250.75,091000019,1234567,1001\n"
               "Ostrander Farms,Ostrander Farms,99999999999999.75,091000019,7654321,1002\n");
    file.close();
    ASSERT_EQ(run(QStringList{QStringLiteral("import"), csv, QStringLiteral("--columns"),
                              QStringLiteral("CompanyName,Payee,Amount,RoutingNumber,AccountNumber,CheckNumber"),
                              QStringLiteral("--skip-header")} +
                      as,
                  &out),
              0);
    EXPECT_TRUE(out.contains(QLatin1String("2 records imported"))) << out.toStdString();

    const QString pdf = env.file(QStringLiteral("drafts.pdf"));
    ASSERT_EQ(
        run(QStringList{QStringLiteral("print"), QStringLiteral("--kind"), QStringLiteral("draft"),
                        QStringLiteral("--where"), QStringLiteral("Amount < 1000"), QStringLiteral("--pdf"), pdf} +
                as,
            &out),
        0);
    EXPECT_EQ(out, QStringLiteral("1 printed to ") + pdf + QStringLiteral(", 1 marked printed\n"));

    const QString exported = env.file(QStringLiteral("out.csv"));
    ASSERT_EQ(run(QStringList{QStringLiteral("export"), exported, QStringLiteral("--columns"),
                              QStringLiteral("Payee,Amount,Printed")} +
                  as),
              0);
    QFile written(exported);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(written.readAll());
    EXPECT_TRUE(text.contains(QLatin1String("\"Hartwell Supply Co\",\"250.75\""))) << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("\"99999999999999.75\""))) << text.toStdString();

    // The office moves to a file and back to another server database, every row equal each way.
    const QString movedFile = env.file(QStringLiteral("moved/VL50.mdb"));
    QDir().mkpath(env.file(QStringLiteral("moved")));
    ASSERT_EQ(run(QStringList{QStringLiteral("db"), QStringLiteral("copy"), address, movedFile}, &out), 0)
        << out.toStdString();
    EXPECT_TRUE(out.endsWith(QLatin1String("Every row of the copy equals the original.\n"))) << out.toStdString();
    test::TestPostgresDatabase back;
    const QString backAddress = QString::fromStdString(back.connectionString());
    ASSERT_EQ(run(QStringList{QStringLiteral("db"), QStringLiteral("copy"), movedFile, backAddress}, &out), 0)
        << out.toStdString();
    Connection moved;
    moved.openFile(backAddress, test::TestEnv::password());
    EXPECT_EQ(moved.scalar(QStringLiteral("SELECT Amount FROM Checks WHERE Payee = 'Ostrander Farms'")).value<Money>(),
              *Money::parse(QStringLiteral("99999999999999.75")));
    // The copy's own numbering goes on past the copied rows.
    moved.execute(QStringLiteral("INSERT INTO UserLogs (UserID, LogAction, CheckID) VALUES (1, 'X', 0)"));
    EXPECT_GT(moved.lastInsertRowId(), 0);
    // Never over an existing file, nor into a server database that has tables.
    EXPECT_EQ(run(QStringList{QStringLiteral("db"), QStringLiteral("copy"), address, movedFile}), 1);
    EXPECT_EQ(run(QStringList{QStringLiteral("db"), QStringLiteral("copy"), movedFile, backAddress}), 1);
}

} // namespace
