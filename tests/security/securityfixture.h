#pragma once

#include "common/passwordhash.h"
#include "data/connection.h"
#include "data/engine.h"
#include "data/schema.h"
#include "data/session.h"
#include "security/userlog.h"
#include "security/usersession.h"
#include "testenv.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace vellora::test {

// A fresh database (admin / "admin-pass", UserID 1), nobody signed in and no remembered log entry.
class SecurityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_path = env.createDatabase();
        env.db(); // the context's connection is open, as the window's and a command's are
    }
    void TearDown() override { env.account().clear(); }

    struct NewUser {
        QString name;
        std::optional<QString> password; // none: has not chosen one yet
        QStringList rights = Schema::permissionFlags();
        bool deleted = false;
        bool loggedIn = false;
    };

    // Adds an account directly, as the users dialog would store it; returns its UserID.
    qint64 addUser(const NewUser& user)
    {
        Connection c;
        c.openFile(m_path, TestEnv::password());
        QStringList columns{QStringLiteral("UserName"), QStringLiteral("Password"), QStringLiteral("Deleted"),
                            QStringLiteral("LoggedIn")};
        QStringList marks{QStringLiteral("?"), QStringLiteral("?"), QStringLiteral("?"), QStringLiteral("?")};
        QVariantList values{user.name, user.password ? QVariant(PasswordHash::hash(*user.password)) : QVariant(),
                            user.deleted ? -1 : 0, user.loggedIn ? -1 : 0};
        for (const QString& flag : Schema::permissionFlags()) {
            columns.append(flag);
            marks.append(QStringLiteral("?"));
            values.append(user.rights.contains(flag) ? -1 : 0);
        }
        c.execute(QStringLiteral("insert into Users (%1) values (%2)")
                      .arg(columns.join(QLatin1String(", ")), marks.join(QLatin1String(", "))),
                  values);
        return c.scalar(QStringLiteral("select max(UserID) from Users")).toLongLong();
    }

    // Reads the file through a connection of its own, so the shared one is left as the code under test left it.
    QVariant scalar(const QString& sql, const QVariantList& params = {}) const
    {
        Connection c;
        c.openFile(m_path, TestEnv::password());
        return c.scalar(sql, params);
    }
    void execute(const QString& sql, const QVariantList& params = {}) const
    {
        Connection c;
        c.openFile(m_path, TestEnv::password());
        c.execute(sql, params);
    }
    // Another copy of the program signed in as the account: the account's mark, and its lock held through a
    // handle of its own on the file for as long as the returned session lives.
    std::shared_ptr<Session> signedInElsewhere(qint64 userId)
    {
        std::shared_ptr<Session> other = Session::openReadOnly(m_path, TestEnv::password());
        SessionLock lock = SessionLock::Unsupported;
        other->withEngine([&](Engine& engine) { lock = engine.takeSessionLock(userId); });
        EXPECT_EQ(lock, SessionLock::Taken);
        execute(QStringLiteral("update Users set LoggedIn = 1 where UserID = ?"), {userId});
        return other;
    }

    int logRows() const { return scalar(QStringLiteral("select count(*) from UserLogs")).toInt(); }
    bool lockedOut(const QString& name) const
    {
        return scalar(QStringLiteral("select LoggedIn from Users where UserName = ?"), {name}).toInt() != 0;
    }

    TestEnv env;
    QString m_path;
};

} // namespace vellora::test
