#pragma once

#include "data/connection.h"
#include "security/usersession.h"
#include "testenv.h"

#include <gtest/gtest.h>

namespace vellora::test {

// A fresh database open on m_db, whose admin signs commands in with the password in VELLORA_PASSWORD, as
// a command run from a terminal does.
class CommandTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_path = m_env.createDatabase();
        m_db.openFile(m_path, TestEnv::password());
        qputenv("VELLORA_PASSWORD", "admin-pass");
    }
    void TearDown() override { qunsetenv("VELLORA_PASSWORD"); }

    TestEnv m_env;
    QString m_path;
    Connection m_db;
};

} // namespace vellora::test
