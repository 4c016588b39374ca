#include "app/commandline.h"
#include "commandrun.h"
#include "commandtest.h"
#include "common/passwordhash.h"
#include "data/connection.h"
#include "data/sharedconnection.h"
#include "security/userlog.h"
#include "security/usersession.h"
#include "testenv.h"

#include <gtest/gtest.h>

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

} // namespace
