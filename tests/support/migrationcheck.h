#pragma once

#include "data/connection.h"
#include "data/dberror.h"
#include "data/schema.h"
#include "testenv.h"

#include <gtest/gtest.h>
#include <vector>

namespace vellora::test {

// Migration steps run in order, and a run whose step fails leaves the database at the version before it,
// on whichever engine the connection's database is.
inline void expectMigrationsInOrderWholeOrNotAtAll(Connection& db)
{
    const int v = Schema::kVersion;
    std::vector<SchemaStep> steps{
        {v + 1, [](Connection& c) { c.execute(QStringLiteral("create table Extra (n integer)")); }},
        {v + 2, [](Connection& c) { c.execute(QStringLiteral("insert into Extra (n) values (3)")); }},
    };
    Schema::migrate(db, steps, v + 2);
    EXPECT_EQ(Schema::storedVersion(db), v + 2);
    EXPECT_EQ(db.scalar(QStringLiteral("select n from Extra")).toInt(), 3);

    steps.push_back({v + 3, [](Connection& c) { c.execute(QStringLiteral("create table Later (n integer)")); }});
    steps.push_back({v + 4, [](Connection&) { throw DbError(dberr::General, QStringLiteral("step failed")); }});
    EXPECT_EQ(engineErrorOf([&] { Schema::migrate(db, steps, v + 4); }), dberr::General);
    EXPECT_EQ(Schema::storedVersion(db), v + 2);
    EXPECT_TRUE(db.objectType(QStringLiteral("Later")).isEmpty());
}

} // namespace vellora::test
