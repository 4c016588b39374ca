#include "app/commandline.h"
#include "commandrun.h"
#include "commandtest.h"
#include "common/passwordhash.h"
#include "common/startupvalues.h"
#include "data/connection.h"
#include "data/transaction.h"
#include "programrun.h"
#include "security/userlog.h"
#include "security/usersession.h"
#include "testenv.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

using namespace vellora;

namespace {

class ReissueCommandTest : public test::CommandTest {
protected:
    void SetUp() override
    {
        CommandTest::SetUp();
        m_db.execute(QStringLiteral("insert into Checks (CheckID, ReIssue, ReIssueDay, Printed, CheckNumber) values "
                                    "(1000, 2, 10, -1, 1041), (1001, 2, 20, -1, 500)"));
    }
    int run(QStringList args, QString* output = nullptr, const QString& user = QStringLiteral("admin"))
    {
        args << QStringLiteral("--db") << m_path << QStringLiteral("--user") << user;
        return test::runCommand(addRegisterCommands, args, output);
    }
    QString numbers()
    {
        return m_db.scalar(QStringLiteral("select group_concat(CheckNumber || ':' || ReIssue, ',') from Checks"))
            .toString();
    }
};

TEST_F(ReissueCommandTest, RunsTheRangeAndSaysWhatItDid)
{
    QString out;
    ASSERT_EQ(run({QStringLiteral("reissue"), QStringLiteral("--from"), QStringLiteral("1"), QStringLiteral("--to=15")},
                  &out),
              0);
    EXPECT_EQ(out, QStringLiteral("ReIssued 1 checks.  Please ensure all re-issued checks are printed before "
                                  "reissuing them.\n"));
    EXPECT_EQ(numbers(), QStringLiteral("1042:1,500:2"));
    ASSERT_EQ(run({QStringLiteral("reissue"), QStringLiteral("--from"), QStringLiteral("1"), QStringLiteral("--to"),
                   QStringLiteral("15")},
                  &out),
              0);
    EXPECT_EQ(out, QStringLiteral("No matching records.\n"));
    EXPECT_EQ(m_db.scalar(QStringLiteral("select count(*) from Users where LoggedIn <> 0")).toInt(), 0)
        << "the sign-in lock is released";
}

TEST_F(ReissueCommandTest, RefusesBadDaysBadOptionsAndAMissingRightWithoutChangingAnything)
{
    struct Case {
        QStringList args;
        int exitCode;
    };
    const QString from = QStringLiteral("--from"), to = QStringLiteral("--to");
    const Case cases[] = {
        {{QStringLiteral("reissue"), from, QStringLiteral("0"), to, QStringLiteral("31")}, 1},
        {{QStringLiteral("reissue"), from, QStringLiteral("abc"), to, QStringLiteral("31")}, 1},
        {{QStringLiteral("reissue"), from, QStringLiteral("12/1/2026"), to, QStringLiteral("31")}, 1},
        {{QStringLiteral("reissue"), from, QStringLiteral("1"), to, QStringLiteral("32")}, 1},
        {{QStringLiteral("reissue"), from, QStringLiteral("1")}, 2},
        {{QStringLiteral("reissue"), from, QStringLiteral("1"), to, QStringLiteral("31"), QStringLiteral("x")}, 2},
        {{QStringLiteral("reissue"), from, QStringLiteral("1"), to, QStringLiteral("31"), QStringLiteral("--bogus")},
         2},
        {{QStringLiteral("routing"), from, QStringLiteral("1"), QStringLiteral("011000015")}, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.args), c.exitCode) << c.args.join(u' ').toStdString();

    m_db.execute(QStringLiteral("insert into Users (UserName, Password, CheckReissue) values ('clerk', ?, 0)"),
                 {PasswordHash::hash(QStringLiteral("admin-pass"))});
    EXPECT_EQ(run({QStringLiteral("reissue"), from, QStringLiteral("1"), to, QStringLiteral("31")}, nullptr,
                  QStringLiteral("clerk")),
              1);
    EXPECT_EQ(numbers(), QStringLiteral("1041:2,500:2"));
    EXPECT_EQ(m_db.scalar(QStringLiteral("select count(*) from Users where LoggedIn <> 0")).toInt(), 0);
}

TEST_F(ReissueCommandTest, TwoReissuesAtTheSameMomentRenewEachDraftOnce)
{
    // Two accounts, each in a program of its own, reissue the same days at once.
    m_db.execute(QStringLiteral("insert into Users (UserName, Password, CheckReissue) values ('clerk', ?, -1)"),
                 {PasswordHash::hash(QStringLiteral("admin-pass"))});
    constexpr int kDrafts = 400;
    {
        Transaction tx(m_db);
        for (int i = 0; i < kDrafts; ++i)
            m_db.execute(QStringLiteral("insert into Checks (CheckID, ReIssue, ReIssueDay, Printed, CheckNumber) "
                                        "values (?, 5, 3, -1, ?)"),
                         {2000 + i, 100000 + 10 * i});
        tx.commit();
    }
    // Both runs are the program itself.
    const QProcessEnvironment env = test::programEnvironment(m_env);
    ASSERT_FALSE(env.isEmpty());

    // Whichever starts first renews every draft; the other finds none left.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        m_db.execute(QStringLiteral("update Checks set Printed = -1 where CheckID >= 2000"));
        const int before = m_db.scalar(QStringLiteral("select sum(ReIssue) from Checks where CheckID >= 2000")).toInt();
        QProcess runs[2];
        const QString users[2] = {QStringLiteral("admin"), QStringLiteral("clerk")};
        for (int p = 0; p < 2; ++p) {
            runs[p].setProcessEnvironment(env);
            runs[p].start(test::programPath(), {QStringLiteral("reissue"), QStringLiteral("--from"),
                                                QStringLiteral("3"), QStringLiteral("--to"), QStringLiteral("3"),
                                                QStringLiteral("--db"), m_path, QStringLiteral("--user"), users[p]});
        }
        int reported = 0;
        for (QProcess& run : runs) {
            ASSERT_TRUE(run.waitForFinished(120000));
            const QString out = QString::fromUtf8(run.readAllStandardOutput());
            EXPECT_EQ(run.exitCode(), 0) << out.toStdString() << run.readAllStandardError().toStdString();
            const auto m = QRegularExpression(QStringLiteral("^ReIssued (\\d+) checks")).match(out);
            if (m.hasMatch())
                reported += m.captured(1).toInt();
        }
        EXPECT_EQ(reported, kDrafts);
        EXPECT_EQ(m_db.scalar(QStringLiteral("select sum(ReIssue) from Checks where CheckID >= 2000")).toInt(),
                  before - kDrafts)
            << "each draft one issue fewer";
        EXPECT_EQ(m_db.scalar(QStringLiteral("select count(distinct CheckNumber) from Checks")).toInt(),
                  m_db.scalar(QStringLiteral("select count(*) from Checks")).toInt())
            << "no check number taken twice";
    }
    EXPECT_EQ(m_db.scalar(QStringLiteral("select count(*) from Users where LoggedIn <> 0")).toInt(), 0);
}

} // namespace
