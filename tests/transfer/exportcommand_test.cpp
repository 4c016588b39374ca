#include "app/commandline.h"
#include "commandrun.h"
#include "commandtest.h"
#include "common/startupvalues.h"
#include "data/connection.h"
#include "delimitedreader.h"
#include "security/userlog.h"
#include "security/usersession.h"
#include "testenv.h"

#include <gtest/gtest.h>
#include <QFile>

using namespace vellora;

namespace {

class ExportCommandTest : public test::CommandTest {
protected:
    void SetUp() override
    {
        CommandTest::SetUp();
        m_db.execute(QStringLiteral("INSERT INTO Checks (CheckID, Payee, Amount, Printed, [Date]) VALUES "
                                    "(1, 'Hartwell, \"Supply\" Co', 250.75, -1, '2026-01-31 10:30:00'), "
                                    "(2, 'Ostrander Farms', 99, 0, '2026-02-01 00:00:00')"));
        m_file = m_env.file(QStringLiteral("out.csv"));
    }
    int run(QStringList args, QString* output = nullptr)
    {
        args.prepend(QStringLiteral("export"));
        args << QStringLiteral("--db") << m_path << QStringLiteral("--user") << QStringLiteral("admin");
        return test::runCommand(addExportCommands, args, output);
    }
    QByteArray file() const
    {
        QFile f(m_file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QString m_file;
};

TEST_F(ExportCommandTest, ExportsTheColumnsOfEveryDraft)
{
    QString out;
    ASSERT_EQ(
        run({m_file, QStringLiteral("--columns"), QStringLiteral("CheckID,Payee,Amount,Printed,Date,Payee")}, &out), 0);
    EXPECT_EQ(out, QStringLiteral("2 exported to ") + m_file + u'\n');
    const QList<QStringList> lines = test::readDelimited(file(), u',');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], (QStringList{"CheckID", "Payee", "Amount", "Printed", "Date", "Payee"}));
    EXPECT_EQ(lines[1], (QStringList{"1", "Hartwell, \"Supply\" Co", "250.75", "True", "1/31/2026 10:30:00 AM",
                                     "Hartwell, \"Supply\" Co"}));
    EXPECT_EQ(lines[2], (QStringList{"2", "Ostrander Farms", "99", "False", "2/1/2026", "Ostrander Farms"}));
    // The export writes no activity-log entry of its own; the sign-in writes its LOGIN.
    EXPECT_EQ(m_db.scalar(QStringLiteral("select count(*) from UserLogs where LogAction <> 'LOGIN'")).toInt(), 0);
}

TEST_F(ExportCommandTest, WhereChoosesTheDraftsAndMayNotWrite)
{
    ASSERT_EQ(run({m_file, QStringLiteral("--columns"), QStringLiteral("CheckID"), QStringLiteral("--where"),
                   QStringLiteral("Printed <> TRUE")}),
              0);
    EXPECT_EQ(file(), QByteArray("\"CheckID\"\r\n\"2\"\r\n"));

    const QString refused = m_env.file(QStringLiteral("refused.csv"));
    for (const char* condition : {"1=1; DELETE * FROM Checks", "1=1); update Checks set Amount = 0; select (1"}) {
        SCOPED_TRACE(condition);
        EXPECT_EQ(test::runCommand(addExportCommands,
                                   {QStringLiteral("export"), refused, QStringLiteral("--columns"),
                                    QStringLiteral("CheckID"), QStringLiteral("--where"), QLatin1String(condition),
                                    QStringLiteral("--db"), m_path, QStringLiteral("--user"), QStringLiteral("admin")}),
                  1);
        EXPECT_FALSE(QFile::exists(refused));
    }
    EXPECT_EQ(m_db.scalar(QStringLiteral("select sum(Amount) from Checks")).toDouble(), 349.75);
}

TEST_F(ExportCommandTest, NeedsTheExportRight)
{
    m_db.execute(QStringLiteral("update Users set FileExport = 0 where UserName = 'admin'"));
    EXPECT_EQ(run({m_file, QStringLiteral("--columns"), QStringLiteral("CheckID")}), 1);
    EXPECT_FALSE(QFile::exists(m_file));
}

TEST_F(ExportCommandTest, ReplacesAFileOnlyWithYes)
{
    {
        QFile f(m_file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    EXPECT_EQ(run({m_file, QStringLiteral("--columns"), QStringLiteral("CheckID")}), 1);
    EXPECT_EQ(file(), QByteArray("keep me"));
    EXPECT_EQ(run({m_file, QStringLiteral("--columns"), QStringLiteral("CheckID"), QStringLiteral("--yes")}), 0);
    EXPECT_EQ(file(), QByteArray("\"CheckID\"\r\n\"1\"\r\n\"2\"\r\n"));
}

TEST_F(ExportCommandTest, RefusesWrongUse)
{
    struct Case {
        QStringList args;
        int code;
    };
    const Case cases[] = {
        {{m_file}, 2},                                                                     // no --columns
        {{m_file, QStringLiteral("--columns"), QStringLiteral("CheckID,,Payee")}, 2},      // an empty entry
        {{QStringLiteral("--columns"), QStringLiteral("CheckID")}, 2},                     // no FILE
        {{m_file, QStringLiteral("--columns"), QStringLiteral("CheckID,Colour")}, 1},      // not a column
        {{m_file, QStringLiteral("--columns"), QStringLiteral("CheckID], [Password")}, 1}, // not a column either
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        EXPECT_EQ(run(c.args), c.code);
        EXPECT_FALSE(QFile::exists(m_file));
    }
}

TEST_F(ExportCommandTest, FormulaLikeTextIsWrittenAsTextUnlessRaw)
{
    m_db.execute(QStringLiteral("UPDATE Checks SET Payee = '=HYPERLINK(\"http://x\",\"pay\")', Amount = -5 "
                                "WHERE CheckID = 2"));
    const QStringList args{m_file, QStringLiteral("--columns"), QStringLiteral("Payee,Amount"),
                           QStringLiteral("--yes")};
    ASSERT_EQ(run(args), 0);
    EXPECT_EQ(test::readDelimited(file(), u',').at(2),
              (QStringList{QStringLiteral("'=HYPERLINK(\"http://x\",\"pay\")"), QStringLiteral("-5")}));
    ASSERT_EQ(run(args + QStringList{QStringLiteral("--raw")}), 0);
    EXPECT_EQ(test::readDelimited(file(), u',').at(2),
              (QStringList{QStringLiteral("=HYPERLINK(\"http://x\",\"pay\")"), QStringLiteral("-5")}));
}

} // namespace
