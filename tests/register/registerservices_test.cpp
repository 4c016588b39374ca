#include "data/connection.h"
#include "data/recordset.h"
#include "data/transaction.h"
#include "register/draftfactory.h"
#include "register/draftformat.h"
#include "register/draftstamp.h"
#include "register/editorbindings.h"
#include "register/navigation.h"
#include "security/commandrights.h"
#include "security/userlog.h"
#include "security/usersession.h"
#include "testenv.h"

#include <gtest/gtest.h>
#include <set>

using namespace vellora;

namespace {

class RegisterServicesTest : public testing::Test {
protected:
    void SetUp() override { m_db.openFile(m_env.createDatabase(), test::TestEnv::password()); }
    void addDrafts(int n)
    {
        for (int i = 0; i < n; ++i)
            m_db.execute(QStringLiteral("insert into Checks (CheckID, CompanyName) values (?, ?)"),
                         {3000 + i, QStringLiteral("C%1").arg(i)});
    }

    test::TestEnv m_env;
    Connection m_db;
};

TEST(DraftFormatRule, EachFormatUsesOnlyItsOwnTransactionColumns)
{
    struct Case {
        DraftFormat format;
        const char* column;
        bool used;
    };
    const Case cases[] = {
        {DraftFormat::Standard, "RoutingNumber", true},      {DraftFormat::Standard, "accountnumber", true},
        {DraftFormat::Standard, "CustomRouting", false},     {DraftFormat::Standard, "CreditCardNumber", false},
        {DraftFormat::CustomMicr, "CustomRouting", true},    {DraftFormat::CustomMicr, "RoutingNumber", false},
        {DraftFormat::CreditCard, "CreditCardNumber", true}, {DraftFormat::CreditCard, "ExpirationDate", true},
        {DraftFormat::CreditCard, "AccountNumber", false},   {DraftFormat::CreditCard, "Payee", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatUsesColumn(c.format, QString::fromLatin1(c.column)), c.used)
            << c.column << " in format " << static_cast<int>(c.format);
    EXPECT_EQ(draftFormatOf(QVariant()), DraftFormat::Standard);
    EXPECT_EQ(draftFormatOf(7), DraftFormat::Standard);
    EXPECT_EQ(draftFormatOf(QStringLiteral("2")), DraftFormat::CreditCard);
}

TEST_F(RegisterServicesTest, NavigationStopsAtBothEnds)
{
    EXPECT_FALSE(canMove(nullptr, Move::First));
    addDrafts(3);
    RecordSet drafts(m_db, QStringLiteral("select * from Checks order by CheckID"));
    drafts.moveFirst();
    EXPECT_TRUE(canMove(&drafts, Move::Next));
    EXPECT_FALSE(canMove(&drafts, Move::Previous));
    drafts.moveLast();
    EXPECT_FALSE(canMove(&drafts, Move::Next));
    EXPECT_TRUE(canMove(&drafts, Move::Previous));
    EXPECT_TRUE(canMove(&drafts, Move::First));
}

TEST_F(RegisterServicesTest, StampMarksTheRowAndLogsTheDraftNumber)
{
    addDrafts(2);
    RecordSet drafts(m_db, QStringLiteral("select * from Checks order by CheckID"));
    drafts.moveLast();
    drafts.setValue(QStringLiteral("Payee"), QStringLiteral("Ann"));
    UserSession::Rights rights;
    rights.set(static_cast<size_t>(Permission::CheckSave));
    m_env.account().set(QStringLiteral("7"), QStringLiteral("clerk"), rights);
    DraftStamp::apply(drafts, m_env.contextOn(m_env.db()), m_env.clock().now());
    drafts.update();
    EXPECT_EQ(m_db.scalar(QStringLiteral("select ModifiedBy from Checks where CheckID = 3001")).toString(),
              QStringLiteral("7"));
    EXPECT_EQ(m_db.scalar(QStringLiteral("select DateModified from Checks where CheckID = 3001")).toDateTime(),
              m_env.clock().now());
    EXPECT_EQ(
        m_db.scalar(QStringLiteral("select UserID || ':' || LogAction || ':' || CheckID from UserLogs")).toString(),
        QStringLiteral("7:MODIFY:3001"));
    EXPECT_TRUE(m_db.scalar(QStringLiteral("select ModifiedBy from Checks where CheckID = 3000")).isNull());
}

TEST_F(RegisterServicesTest, FirstDraftOnlyForAnEmptyTableWithItsDefaults)
{
    RecordSet drafts(m_db, QStringLiteral("select * from checks;"));
    const AccountDefaults defaults{true, QStringLiteral("ACME"), QStringLiteral("12345"), QString()};
    ASSERT_TRUE(DraftFactory::addFirstIfEmpty(drafts, m_env.contextAs(m_db, QStringLiteral("1")), defaults));
    EXPECT_EQ(m_db.scalar(QStringLiteral("select CheckID || Payee || AccountNumber || SigReq from Checks")).toString(),
              QStringLiteral("1000ACME12345Not Required"));
    EXPECT_TRUE(m_db.scalar(QStringLiteral("select RoutingNumber from Checks")).isNull());
    EXPECT_FALSE(DraftFactory::addFirstIfEmpty(drafts, m_env.contextAs(m_db, QStringLiteral("1")), defaults));
    EXPECT_EQ(m_db.scalar(QStringLiteral("select count(*) from UserLogs where LogAction = 'NEW'")).toInt(), 1);
}

TEST(EditorBindings, EveryFieldIsBoundOnceAndEveryRightExists)
{
    std::set<std::string> controls;
    for (const FieldBinding& b : editorBindings()) {
        EXPECT_TRUE(controls.insert(b.control).second) << b.control;
        if (b.right) {
            EXPECT_FALSE(permissionName(*b.right).isEmpty()) << b.control;
        }
    }
}

TEST(CommandRights, ControlsFindTheirCommandAndRightsAreEnforced)
{
    EXPECT_EQ(commandByControl(QStringLiteral("mnuLogs")), CommandId::FileLogs);
    EXPECT_EQ(commandByControl(QStringLiteral("cmdDelete")), CommandId::CheckDelete);
    EXPECT_EQ(commandByControl(QStringLiteral("nothing")), std::nullopt);
    UserSession session;
    UserSession::Rights rights;
    rights.set(static_cast<size_t>(Permission::FileLogs));
    session.set(QStringLiteral("2"), QStringLiteral("clerk"), rights);
    EXPECT_TRUE(isCommandAvailable(session, CommandId::FileLogs));
    EXPECT_FALSE(isCommandAvailable(session, CommandId::FileOptions));
    EXPECT_TRUE(isCommandAvailable(session, CommandId::MoveNext)); // no right needed
    EXPECT_NO_THROW(requireCommandRight(session, CommandId::FileLogs));
    try {
        requireCommandRight(session, CommandId::CheckReissue);
        ADD_FAILURE() << "reissue was allowed without its right";
    } catch (const std::exception& e) {
        EXPECT_NE(QString::fromUtf8(e.what()).indexOf(QLatin1String("CheckReissue")), -1) << e.what();
    }
}

} // namespace
