#include "common/appcontext.h"

#include <gtest/gtest.h>

using namespace vellora;

namespace {

TEST(AppContext, OneResetStartsEveryPartAfresh)
{
    AppContext& context = AppContext::current();
    startup().dbPath = QStringLiteral("/somewhere/VL50.mdb");
    startup().connectionString = QStringLiteral("Data Source=/somewhere/VL50.mdb");
    // A part lives as long as the program, as the subsystems' own parts do.
    static int kept = 0;
    kept = 5;
    context.registerPart([] { kept = 0; });
    context.reset();
    EXPECT_EQ(startup().dbPath, kNoDatabase);
    EXPECT_TRUE(startup().connectionString.isEmpty());
    EXPECT_EQ(kept, 0);
    EXPECT_EQ(&context.startup(), &startup());
}

} // namespace
