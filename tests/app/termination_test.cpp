#include "data/connection.h"
#include "programrun.h"
#include "security/signin.h"
#include "testenv.h"

#include <csignal>
#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

using namespace vellora;

namespace {

// The real program, stopped by a signal in the middle of a command: a long import, signed in as admin.
class StopBySignal : public testing::Test {
protected:
    void SetUp() override
    {
        m_db = m_env.createDatabase();
        QFile ini(m_env.places().appDir + QStringLiteral("vl.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("dbPassword:" + test::TestEnv::password().toUtf8() + "\n");
        ini.close();
        // Long enough that the import is still running when the signal comes.
        QFile csv(m_env.file(QStringLiteral("many.csv")));
        ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
        QByteArray rows;
        for (int i = 0; i < 400000; ++i)
            rows += "Payee number " + QByteArray::number(i) + ",Imported in bulk\n";
        csv.write(rows);
    }

    QVariant scalar(const QString& sql)
    {
        Connection c;
        c.openFile(m_db, test::TestEnv::password());
        return c.scalar(sql);
    }

    // Starts the import and sends the signal once the account is signed in.
    void importAndStop(QProcess& p, int signal)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELLORA_APP_DIR"), m_env.places().appDir);
        env.insert(QStringLiteral("VELLORA_MACHINE_STORE"), m_env.places().machineStoreFile);
        env.insert(QStringLiteral("VELLORA_USER_STORE"), m_env.places().userStoreDir);
        env.insert(QStringLiteral("VELLORA_DATA_DIR"), m_env.places().dataDir);
        env.insert(QStringLiteral("VELLORA_PASSWORD"), QStringLiteral("admin-pass"));
        p.setProcessEnvironment(env);
        p.start(test::programPath(), {QStringLiteral("import"), m_env.file(QStringLiteral("many.csv")),
                                      QStringLiteral("--columns"), QStringLiteral("Payee,Notes"),
                                      QStringLiteral("--db"), m_db, QStringLiteral("--user"), QStringLiteral("admin")});
        ASSERT_TRUE(p.waitForStarted());
        QElapsedTimer waited;
        waited.start();
        while (scalar(QStringLiteral("select LoggedIn from Users where UserID = 1")).toInt() == 0) {
            ASSERT_EQ(p.state(), QProcess::Running) << p.readAllStandardError().toStdString();
            ASSERT_LT(waited.elapsed(), 30000);
            QThread::msleep(5);
        }
        ::kill(static_cast<pid_t>(p.processId()), signal);
        ASSERT_TRUE(p.waitForFinished(30000));
    }

    test::TestEnv m_env;
    QString m_db;
};

TEST_F(StopBySignal, RollsBackReleasesTheSignInAndEndsWithTheSignal)
{
    for (const int signal : {SIGTERM, SIGINT}) {
        const qint64 drafts = scalar(QStringLiteral("select count(*) from Checks")).toLongLong();
        QProcess p;
        importAndStop(p, signal);
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << signal;
        EXPECT_EQ(p.exitCode(), 128 + signal) << err.toStdString();
        EXPECT_TRUE(err.endsWith(
            QStringLiteral("vellora: stopped by %1\n").arg(QLatin1String(signal == SIGTERM ? "SIGTERM" : "SIGINT"))))
            << err.toStdString();
        EXPECT_EQ(scalar(QStringLiteral("select count(*) from Checks")).toLongLong(), drafts);
        EXPECT_EQ(scalar(QStringLiteral("select LoggedIn from Users where UserID = 1")).toInt(), 0);
        // The account signs in again at once, without Clear Sessions.
        EXPECT_EQ(SignIn::signIn(m_env.db(), m_env.account(), QStringLiteral("admin"), QStringLiteral("admin-pass")),
                  SignInStatus::SignedIn);
        SignIn::logout(m_env.db(), m_env.account());
    }
}

} // namespace
