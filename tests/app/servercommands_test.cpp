#include "app/commandline.h"
#include "commandrun.h"
#include "common/money.h"
#include "common/passwordhash.h"
#include "data/connection.h"
#include "data/dberror.h"
#include "data/recordset.h"
#include "pgtestdb.h"
#include "register/draftoperations.h"
#include "signedin.h"
#include "testenv.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>

using namespace vellora;

namespace {

// An office's database on a server, made by the command line and used through it as a clerk's file would be.
class ServerCommandsTest : public testing::Test {
protected:
    void SetUp() override
    {
        QFile ini(env.places().appDir + QStringLiteral("vl.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("dbPassword:" + test::TestEnv::password().toUtf8() + "\n");
        ini.close();
        qputenv("VELLORA_PASSWORD", "admin-pass");
        QString out;
        ASSERT_EQ(run({QStringLiteral("db"), QStringLiteral("create"), address}, &out), 0);
        EXPECT_EQ(out, QStringLiteral("Created ") + address +
                           QStringLiteral(": its admin account is the server login postgres, which signs in with its "
                                          "own password\n"));
        db.openFile(address, test::TestEnv::password());
        db.execute(
            QStringLiteral("UPDATE System SET SingleCheckFile = ?, BatchCheckFile = ?, "
                           "ReportFontName = 'DejaVu Sans', SigFontName = 'DejaVu Serif'"),
            {QStringLiteral(VELLORA_TEMPLATES "/check50.rpt"), QStringLiteral(VELLORA_TEMPLATES "/register.rpt")});
    }
    int run(const QStringList& args, QString* out = nullptr) { return test::runCommand(addAllCommands, args, out); }
    int count(const QString& sql) { return db.scalar(sql).toInt(); }

    test::TestEnv env;
    test::TestPostgresDatabase server;
    const QString address = QString::fromStdString(server.connectionString());
    // The login that made the database is its admin account.
    const QStringList as{QStringLiteral("--db"), address, QStringLiteral("--user"), QStringLiteral("postgres")};
    Connection db;
};

TEST_F(ServerCommandsTest, ADatabaseOnAServerIsMadeFilledPrintedAndExported)
{
    QString out;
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
    ASSERT_EQ(run(QStringList{QStringLiteral("deposit"), QStringLiteral("profile"), QStringLiteral("add"),
                              QStringLiteral("Bank"), QStringLiteral("--destination"), QStringLiteral("011000015"),
                              QStringLiteral("--origin"), QStringLiteral("011000015"), QStringLiteral("--ece"),
                              QStringLiteral("011000015"), QStringLiteral("--account"), QStringLiteral("12345")} +
                  as),
              0);
    const QStringList depositPrinted{QStringLiteral("deposit"),       QStringLiteral("--where"),
                                     QStringLiteral("Amount < 1000"), QStringLiteral("--profile"),
                                     QStringLiteral("Bank"),          QStringLiteral("--icl")};
    ASSERT_EQ(run(depositPrinted + QStringList{env.file(QStringLiteral("first.icl"))} + as, &out), 0)
        << out.toStdString();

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
    // A copy is an older kind of server database until it is secured: its admin signs in with a password of
    // the program's own, which an account that was a login never had.
    moved.execute(QStringLiteral("UPDATE Users SET Password = ? WHERE UserName = 'postgres'"),
                  {PasswordHash::hash(QStringLiteral("admin-pass"))});
    EXPECT_EQ(moved.scalar(QStringLiteral("SELECT Amount FROM Checks WHERE Payee = 'Ostrander Farms'")).value<Money>(),
              *Money::parse(QStringLiteral("99999999999999.75")));
    // The copy keeps its own role for conditions, and not the first database's.
    EXPECT_EQ(moved.scalar(QStringLiteral("SELECT count(*) FROM DbInfo WHERE Name = 'ConditionRole'")).toInt(), 1);
    EXPECT_NE(moved.scalar(QStringLiteral("SELECT Value FROM DbInfo WHERE Name = 'ConditionRole'")),
              db.scalar(QStringLiteral("SELECT Value FROM DbInfo WHERE Name = 'ConditionRole'")));
    EXPECT_EQ(
        run(QStringList{QStringLiteral("export"), env.file(QStringLiteral("back.csv")), QStringLiteral("--columns"),
                        QStringLiteral("Payee"), QStringLiteral("--where"), QStringLiteral("Amount < 1000"),
                        QStringLiteral("--db"), backAddress, QStringLiteral("--user"), QStringLiteral("postgres")},
            &out),
        0)
        << out.toStdString();
    // What went to the bank went with the drafts: the copy refuses to present the draft again.
    EXPECT_EQ(moved.scalar(QStringLiteral("SELECT count(*) FROM DepositedDrafts")).toInt(), 1);
    EXPECT_EQ(moved.scalar(QStringLiteral("SELECT count(*) FROM DepositProfiles")).toInt(), 1);
    EXPECT_EQ(run(depositPrinted + QStringList{env.file(QStringLiteral("again.icl")), QStringLiteral("--db"),
                                               backAddress, QStringLiteral("--user"), QStringLiteral("postgres")}),
              1);
    EXPECT_FALSE(QFile::exists(env.file(QStringLiteral("again.icl"))));
    EXPECT_EQ(moved.scalar(QStringLiteral("SELECT count(*) FROM DepositedDrafts")).toInt(), 1);
    // The copy's own numbering goes on past the copied rows.
    moved.execute(QStringLiteral("INSERT INTO UserLogs (UserID, LogAction, CheckID) VALUES (1, 'X', 0)"));
    EXPECT_GT(moved.lastInsertRowId(), 0);
    // Never over an existing file, nor into a server database that has tables.
    EXPECT_EQ(run(QStringList{QStringLiteral("db"), QStringLiteral("copy"), address, movedFile}), 1);
    EXPECT_EQ(run(QStringList{QStringLiteral("db"), QStringLiteral("copy"), movedFile, backAddress}), 1);
}

// Each of the writes that change many drafts, or a draft and the log, is one transaction on the server:
// a failure part-way (the server refusing one row or one log entry) leaves nothing of it behind.
TEST_F(ServerCommandsTest, ImportPrintReissueAndDeleteAreEachWholeOrNothing)
{
    // The server refuses a change to a draft with this memo (other than the memo's own), a log entry of an action named
    // in VlRefusedActions, and the record of an import run when IMPORT is named there.
    test::PgConnection admin = test::connectPostgres(server.connectionString());
    test::pgExec(admin.get(), R"(
        CREATE TABLE "VlRefusedActions" (action text);
        GRANT SELECT ON "VlRefusedActions" TO PUBLIC;
        CREATE FUNCTION vl_refuse_draft() RETURNS trigger LANGUAGE plpgsql AS $$
        BEGIN
            IF OLD."Memo" = 'refused by the server' AND NEW."Memo" = OLD."Memo" THEN
                RAISE EXCEPTION 'draft refused';
            END IF;
            RETURN NEW;
        END $$;
        CREATE FUNCTION vl_refuse_entry() RETURNS trigger LANGUAGE plpgsql AS $$
        BEGIN
            IF EXISTS (SELECT 1 FROM "VlRefusedActions" WHERE action = NEW."LogAction") THEN
                RAISE EXCEPTION 'log entry refused';
            END IF;
            RETURN NEW;
        END $$;
        CREATE FUNCTION vl_refuse_run() RETURNS trigger LANGUAGE plpgsql AS $$
        BEGIN
            IF EXISTS (SELECT 1 FROM "VlRefusedActions" WHERE action = 'IMPORT') THEN
                RAISE EXCEPTION 'import run refused';
            END IF;
            RETURN NEW;
        END $$;
        CREATE TRIGGER vl_refuse BEFORE INSERT ON "ImportRuns" FOR EACH ROW EXECUTE FUNCTION vl_refuse_run();
        CREATE TRIGGER vl_refuse BEFORE UPDATE ON "Checks" FOR EACH ROW EXECUTE FUNCTION vl_refuse_draft();
        CREATE TRIGGER vl_refuse BEFORE INSERT ON "UserLogs" FOR EACH ROW EXECUTE FUNCTION vl_refuse_entry();)");
    const auto refuseLog = [&](const char* action) {
        test::pgExec(admin.get(), std::string("DELETE FROM \"VlRefusedActions\"; INSERT INTO \"VlRefusedActions\" "
                                              "VALUES ('") +
                                      action + "')");
    };
    const auto logged = [&](const char* action) {
        return count(QStringLiteral("select count(*) from UserLogs where LogAction = '%1'").arg(QLatin1String(action)));
    };

    // Import: the record of the run, written after the drafts, is refused, so none of the file is kept.
    const QString csv = env.file(QStringLiteral("drafts.csv"));
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("CompanyName,Payee,Amount,Memo,RoutingNumber,AccountNumber,CheckNumber\n"
               "Alder Mills,Alder Mills,10.50,March,091000019,1234567,1001\n"
               "Birch Goods,Birch Goods,20,March,091000019,1234567,1002\n"
               "Cedar Works,Cedar Works,30,March,091000019,1234567,1003\n");
    file.close();
    const QStringList import = QStringList{QStringLiteral("import"), csv, QStringLiteral("--columns"),
                                           QStringLiteral("CompanyName,Payee,Amount,Memo,RoutingNumber,"
                                                          "AccountNumber,CheckNumber"),
                                           QStringLiteral("--skip-header")} +
                               as;
    QString out;
    refuseLog("IMPORT");
    EXPECT_NE(run(import, &out), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from Checks")), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from ImportRuns")), 0);
    refuseLog("none");
    ASSERT_EQ(run(import, &out), 0) << out.toStdString();
    ASSERT_EQ(count(QStringLiteral("select count(*) from Checks")), 3);

    // Print: the pages go out, but the PRINT entry is refused, so no draft is marked printed.
    const QStringList print = QStringList{QStringLiteral("print"), QStringLiteral("--kind"), QStringLiteral("draft"),
                                          QStringLiteral("--pdf"), env.file(QStringLiteral("drafts.pdf"))} +
                              as;
    refuseLog("PRINT");
    EXPECT_NE(run(print, &out), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from Checks where Printed = -1")), 0) << out.toStdString();
    EXPECT_EQ(logged("PRINT"), 0);
    refuseLog("none");
    ASSERT_EQ(run(print, &out), 0) << out.toStdString();
    EXPECT_EQ(count(QStringLiteral("select count(*) from Checks where Printed = -1")), 3);
    EXPECT_EQ(logged("PRINT"), 3) << "one entry per draft";

    // Reissue: the second recurring draft is refused, so the first is not renewed either.
    db.execute(QStringLiteral("update Checks set ReIssue = 1, ReIssueDay = 5"));
    db.execute(QStringLiteral("update Checks set Memo = 'refused by the server' where Payee = 'Birch Goods'"));
    const QString before = db.scalar(QStringLiteral("select max(Date) from Checks")).toString();
    EXPECT_NE(run(QStringList{QStringLiteral("reissue"), QStringLiteral("--from"), QStringLiteral("1"),
                              QStringLiteral("--to"), QStringLiteral("28")} +
                      as,
                  &out),
              0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from Checks where Printed = -1")), 3);
    EXPECT_EQ(db.scalar(QStringLiteral("select max(Date) from Checks")).toString(), before);
    db.execute(QStringLiteral("update Checks set Memo = 'March'"));
    ASSERT_EQ(run(QStringList{QStringLiteral("reissue"), QStringLiteral("--from"), QStringLiteral("1"),
                              QStringLiteral("--to"), QStringLiteral("28")} +
                      as,
                  &out),
              0)
        << out.toStdString();
    EXPECT_EQ(count(QStringLiteral("select count(*) from Checks where Printed = -1")), 0) << out.toStdString();

    // Delete: the DELETE entry is refused, so the draft stays and no archive copy is made.
    const test::SignedIn clerk(env.account());
    refuseLog("DELETE");
    {
        RecordSet drafts(db, QStringLiteral("select * from Checks order by CheckID"));
        const QString id = drafts.value(QStringLiteral("CheckID")).toString();
        EXPECT_THROW(DraftOperations::remove(drafts, env.contextOn(db), id), DbError);
    }
    EXPECT_EQ(count(QStringLiteral("select count(*) from Checks")), 3);
    EXPECT_EQ(count(QStringLiteral("select count(*) from Checks_Deleted")), 0);
    refuseLog("none");
    {
        RecordSet drafts(db, QStringLiteral("select * from Checks order by CheckID"));
        const QString id = drafts.value(QStringLiteral("CheckID")).toString();
        DraftOperations::remove(drafts, env.contextOn(db), id);
    }
    EXPECT_EQ(count(QStringLiteral("select count(*) from Checks")), 2);
    EXPECT_EQ(count(QStringLiteral("select count(*) from Checks_Deleted")), 1);
    EXPECT_EQ(logged("DELETE"), 1);
}

} // namespace
