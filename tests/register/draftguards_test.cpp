/*
 * Tests the guards that run before drafts are printed, deposited or saved. confirmReprints asks
 * about drafts already printed or deposited, or refuses them. repeatedNumbers, repeatedNumberText
 * and confirmRepeatedNumbers find and report two drafts that carry the same check number on one
 * routing and account number. A scripted prompter takes queued answers before a call, and
 * afterwards the test reads back the messages, titles, buttons and icons it showed. Each confirm
 * call returns a Guarded holding the ids kept and whether the whole request was refused:
 * Confirm::Ask prompts, Confirm::Refuse stops with one message naming the flag to give, and
 * Confirm::Allow passes every id.
 */
#include "data/connection.h"
#include "data/recordset.h"
#include "register/draftguards.h"
#include "register/draftoperations.h"
#include "signedin.h"
#include "testenv.h"

#include <gtest/gtest.h>

using namespace vellora;

namespace {

// Draft 1's message takes its day and user from the latest PRINT entry. It ignores the older entry
// by user 99 and the later MODIFY entry.
const QString kPrintedText = QStringLiteral("Draft 1002, Blue Harbor LLC, $50.00, was printed on 12/13/2026 by admin.");
// Draft 4's message takes its day and file name from its DepositedDrafts row.
const QString kDepositedText =
    QStringLiteral("Draft 1003, Deposited Co, $75.00, was deposited on 12/12/2026 in the file /bank/DEP1.icl.");

// Drafts of one account (routing 021000021, account 12345) and of another, printed, deposited or neither.
class DraftGuardsTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_db.openFile(m_env.createDatabase(), test::TestEnv::password());
        // Drafts 1 and 2 both keep the default check number 1002 on the same routing and account,
        // so they are the pair the repeated-number tests expect. Draft 3 differs only by account,
        // and draft 4 only by number.
        add(1, {{"CompanyName", "Blue Harbor LLC"}, {"Amount", 50}, {"Printed", true}});
        add(2, {{"CompanyName", "Acme"}, {"Amount", 20}});
        add(3, {{"CompanyName", "Elsewhere Inc"}, {"AccountNumber", "99999"}});
        add(4, {{"CompanyName", "Deposited Co"}, {"Amount", 75}, {"CheckNumber", 1003}});
        add(5, {{"CompanyName", "Card Holder"}, {"Format", 2}});
        // Draft 6 is printed but has no log entries, which gives the message without a day.
        add(6, {{"CompanyName", "Old Print"}, {"CheckNumber", 1004}, {"Printed", true}});
        // Drafts 7 and 8 share check number 0, and the repeat test shows that 0 never counts as a
        // repeat.
        add(7, {{"CompanyName", "No Number"}, {"CheckNumber", 0}});
        add(8, {{"CompanyName", "Also No Number"}, {"CheckNumber", 0}});
        // An older print by someone else, then the last one by admin: the last one is named.
        m_db.execute(QStringLiteral("INSERT INTO UserLogs (UserID, LogAction, CheckID, LogDate) VALUES "
                                    "(99, 'PRINT', 1, ?), (1, 'PRINT', 1, ?), (1, 'MODIFY', 1, ?)"),
                     {QDateTime(QDate(2026, 12, 1), QTime(9, 0)), QDateTime(QDate(2026, 12, 13), QTime(16, 5)),
                      QDateTime(QDate(2026, 12, 14), QTime(8, 0))});
        m_db.execute(QStringLiteral("INSERT INTO DepositedDrafts (CheckID, DepositDate, FileName, ItemSequence, "
                                    "ProfileName) VALUES (4, ?, '/bank/DEP1.icl', 1, 'First')"),
                     {QDateTime(QDate(2026, 12, 12), QTime(11, 0))});
    }
    void add(qint64 id, const QVariantMap& fields)
    {
        // The defaults come first and the caller's fields override them by name, as draft 3's
        // account 99999 shows.
        test::insertDraft(m_db, id,
                          {{"RoutingNumber", "021000021"},
                           {"AccountNumber", "12345"},
                           {"CheckNumber", 1002},
                           {"Format", 0},
                           {"PrintOnCheck", "Company"},
                           {"Printed", false}},
                          fields);
    }
    ScriptedPrompter& asker() { return m_env.prompter(); }

    test::TestEnv m_env;
    test::SignedIn m_signedIn{m_env.account()};
    Connection m_db;
};

TEST_F(DraftGuardsTest, APrintedDraftIsNamedWithWhenAndWhoAndGoesAgainOnlyOnYes)
{
    // Each pass starts with an emptied prompter. Draft 2 is unprinted and passes without a
    // question, so only draft 1 is asked about. It is kept only on Yes, and the order of the ids
    // is kept.
    for (const Answer answer : {Answer::No, Answer::Yes}) {
        asker().clear();
        asker().answer(answer);
        const Guarded kept = confirmReprints(m_db, asker(), {2, 1}, Confirm::Ask);
        EXPECT_FALSE(kept.refused);
        EXPECT_EQ(kept.ids, answer == Answer::Yes ? QList<qint64>({2, 1}) : QList<qint64>({2}));
        ASSERT_EQ(asker().shown().size(), 1);
        EXPECT_EQ(asker().last().text, kPrintedText + QStringLiteral(" Print it again?"));
        EXPECT_EQ(asker().last().buttons, Buttons::YesNo);
        EXPECT_TRUE(asker().last().cautious) << "No is the default";
    }
    // Printed before the log kept its entries: said without a day.
    asker().clear();
    asker().answer(Answer::No);
    // The No answer drops draft 6, leaving an empty list.
    EXPECT_TRUE(confirmReprints(m_db, asker(), {6}, Confirm::Ask).ids.isEmpty());
    EXPECT_EQ(asker().last().text, QStringLiteral("Draft 1004, Old Print, $0.00, was printed before. Print it again?"));
}

TEST_F(DraftGuardsTest, ADepositedDraftGetsTheStrongerWarningNamingItsFile)
{
    // Answers are used in the order the questions are asked. The deposited draft 4 is asked about
    // first even though draft 1 comes before it in the list, so No goes to 4 and Yes goes to 1.
    asker().answer(Answer::No);
    asker().answer(Answer::Yes);
    const Guarded kept = confirmReprints(m_db, asker(), {1, 4, 2}, Confirm::Ask);
    EXPECT_EQ(kept.ids, QList<qint64>({1, 2})) << "No to the deposited one, Yes to the printed one";
    ASSERT_EQ(asker().shown().size(), 2);
    const auto& warning = asker().shown().first();
    EXPECT_EQ(warning.text,
              kDepositedText + QStringLiteral("\nThe bank has it already: a printed copy could be paid a second "
                                              "time.\nPrint it again?"));
    EXPECT_EQ(warning.title, QStringLiteral("Deposited Draft"));
    EXPECT_EQ(warning.icon, Icon::Exclamation);
    EXPECT_TRUE(warning.cautious);
}

TEST_F(DraftGuardsTest, WithoutTheOperatorsWordNothingPrintsAndEveryDraftIsNamed)
{
    // Refuse asks nothing. It shows one message listing every affected draft, deposited ones
    // before printed ones, ending with the given flag name, and returns no ids.
    const Guarded refused = confirmReprints(m_db, asker(), {2, 1, 4}, Confirm::Refuse, QStringLiteral("--reprint"));
    EXPECT_TRUE(refused.refused);
    EXPECT_TRUE(refused.ids.isEmpty());
    EXPECT_EQ(asker().last().text, kDepositedText + u'\n' + kPrintedText +
                                       QStringLiteral("\nNothing was printed: give --reprint to print again."));

    asker().clear();
    // Allow keeps every id without asking. Refuse on a list with nothing printed or deposited
    // keeps the ids too and shows nothing.
    EXPECT_EQ(confirmReprints(m_db, asker(), {2, 1, 4}, Confirm::Allow).ids, QList<qint64>({2, 1, 4}));
    EXPECT_EQ(confirmReprints(m_db, asker(), {2, 3}, Confirm::Refuse).ids, QList<qint64>({2, 3}));
    EXPECT_TRUE(asker().shown().isEmpty());
}

TEST_F(DraftGuardsTest, ANumberRepeatsOnlyOnTheSameRoutingAndAccountNumber)
{
    struct Case {
        qint64 id;
        qint64 other; // 0: no repeat
    };
    // Only the case's own id is passed, so the partner is found among drafts outside the list.
    const Case cases[] = {
        {1, 2}, {2, 1}, // the same number on the same account
        {3, 0},         // another account
        {4, 0},         // another number
        {5, 0},         // a card payment is no check
        {7, 0},         // no number at all repeats nothing
    };
    for (const Case& c : cases) {
        const QList<RepeatedNumber> found = repeatedNumbers(m_db, {c.id});
        EXPECT_EQ(found.isEmpty() ? 0 : found.first().otherId, c.other) << "record " << c.id;
    }
    // Blanks around the account number do not make another account.
    m_db.execute(QStringLiteral("UPDATE Checks SET AccountNumber = ' 12345 ' WHERE CheckID = 3"));
    // value(0) returns a default-constructed entry instead of calling first() on an empty list.
    EXPECT_EQ(repeatedNumbers(m_db, {3}).value(0).otherId, 1);
    m_db.execute(QStringLiteral("UPDATE Checks SET AccountNumber = '99999' WHERE CheckID = 3"));

    EXPECT_EQ(repeatedNumberText(m_db, repeatedNumbers(m_db, {2}).first()),
              QStringLiteral("Draft 1002, Acme, $20.00 (record 2) has the check number of Draft 1002, Blue Harbor "
                             "LLC, $50.00 (record 1), on routing 021000021 account 12345."));
}

TEST_F(DraftGuardsTest, ARepeatedNumberIsAskedAboutOnceAPairOrRefusedNamingBothDrafts)
{
    asker().answer(Answer::No);
    // A single question covers the pair 1 and 2, and No drops both of them. Draft 3 has no partner
    // and stays.
    EXPECT_EQ(confirmRepeatedNumbers(m_db, asker(), {1, 2, 3}, Confirm::Ask, GuardedWork::Print).ids,
              QList<qint64>({3}));
    EXPECT_EQ(asker().last().text,
              QStringLiteral("Draft 1002, Blue Harbor LLC, $50.00 (record 1) has the check number of Draft 1002, "
                             "Acme, $20.00 (record 2), on routing 021000021 account 12345.\nThe bank returns a second "
                             "item of the same number.\nPrint them anyway?"));
    EXPECT_TRUE(asker().last().cautious);

    asker().answer(Answer::Yes);
    // Only draft 2 of the pair is in the list, so the question speaks of one draft, and of
    // depositing because of GuardedWork::Deposit.
    EXPECT_EQ(confirmRepeatedNumbers(m_db, asker(), {2, 3}, Confirm::Ask, GuardedWork::Deposit).ids,
              QList<qint64>({2, 3}));
    EXPECT_TRUE(asker().last().text.endsWith(QStringLiteral("\nDeposit it anyway?")));

    // Refuse asks nothing and sets refused. Its message names both drafts of the pair and ends
    // with the given flag.
    const Guarded refused = confirmRepeatedNumbers(m_db, asker(), {2}, Confirm::Refuse, GuardedWork::Deposit,
                                                   QStringLiteral("--allow-duplicate-number"));
    EXPECT_TRUE(refused.refused);
    EXPECT_TRUE(asker().last().text.startsWith(QStringLiteral("Draft 1002, Acme, $20.00 (record 2) has")));
    EXPECT_TRUE(asker().last().text.endsWith(
        QStringLiteral("Nothing was deposited: give --allow-duplicate-number to deposit anyway.")));
}

TEST_F(DraftGuardsTest, SavingADraftOnAnotherDraftsNumberWarnsAndStillSaves)
{
    // Changing draft 3's account to 12345 puts it on the same number as drafts 1 and 2. The save
    // still goes through, then one warning names record 1.
    RecordSet drafts(m_db, QStringLiteral("SELECT * FROM Checks WHERE CheckID = 3"));
    drafts.setValue(QStringLiteral("AccountNumber"), QStringLiteral("12345"));
    DraftOperations::save(drafts, m_env.contextOn(m_db), QStringLiteral("3"));
    EXPECT_EQ(m_db.scalar(QStringLiteral("SELECT AccountNumber FROM Checks WHERE CheckID = 3")).toString(),
              QStringLiteral("12345"));
    ASSERT_EQ(asker().shown().size(), 1);
    EXPECT_EQ(asker().last().text,
              QStringLiteral("Draft 1002, Elsewhere Inc, $0.00 (record 3) has the check number of Draft 1002, Blue "
                             "Harbor LLC, $50.00 (record 1), on routing 021000021 account 12345.\nThe bank returns a "
                             "second item of the same number: give one of them another number."));
    EXPECT_EQ(asker().last().title, QStringLiteral("Duplicate Check Number"));

    // A draft of its own number says nothing.
    asker().clear();
    // Draft 4 alone holds number 1003, so saving it shows no warning.
    RecordSet own(m_db, QStringLiteral("SELECT * FROM Checks WHERE CheckID = 4"));
    own.setValue(QStringLiteral("Memo"), QStringLiteral("rent"));
    DraftOperations::save(own, m_env.contextOn(m_db), QStringLiteral("4"));
    EXPECT_TRUE(asker().shown().isEmpty());
}

} // namespace
