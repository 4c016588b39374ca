#include "data/connection.h"
#include "data/dberror.h"
#include "data/transaction.h"
#include "printing/draftface.h"
#include "printing/micrline.h"
#include "testenv.h"

#include <gtest/gtest.h>
#include <QVariantMap>

using namespace vellora;

namespace {

class DraftFaceTest : public testing::Test {
protected:
    void SetUp() override { m_db.openFile(m_env.createDatabase(), test::TestEnv::password()); }

    // A printable standard draft, changed by `fields`.
    qint64 addDraft(const QVariantMap& fields = {})
    {
        QVariantMap row{{"CompanyName", "Acme Supply"},
                        {"ContactName", "Ann Lee"},
                        {"PrintOnCheck", "Company"},
                        {"Format", 0},
                        {"RoutingNumber", "123456780"},
                        {"AccountNumber", "1234567"},
                        {"Amount", 1234.56},
                        {"CheckNumber", 1001},
                        {"Address2", "Suite 5"},
                        {"SigReq", "Not Required"},
                        {"BankCity", "Austin"},
                        {"BankState", "TX"}};
        const qint64 id = ++m_lastId;
        test::insertDraft(m_db, id, row, fields);
        return id;
    }
    // The TChecks column of the row composed from the draft.
    QVariant faceValue(qint64 id, const QString& column)
    {
        return m_db.scalar(QStringLiteral("SELECT [%1] FROM TChecks WHERE CheckID = ?").arg(column), {id});
    }
    qint64 faceRows() { return m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM TChecks")).toLongLong(); }

    FaceResult compose(qint64 id, FaceKind kind = FaceKind::Draft, const QString& number = QStringLiteral("1"))
    {
        DraftFaceComposer composer(m_db, m_env.prompter(), {kind, 255, 128, true});
        return composer.compose(id, number);
    }

    test::TestEnv m_env;
    Connection m_db;
    qint64 m_lastId = 0;
};

TEST_F(DraftFaceTest, MicrLineByFormatAndKind)
{
    struct Case {
        QVariantMap fields;
        FaceKind kind;
        FaceOutcome outcome;
        QVariant micr; // when composed
        const char* message = nullptr;
    };
    const Case cases[] = {
        {{{"RoutingNumber", " 123456780 "}, {"AccountNumber", " 1234567 "}},
         FaceKind::Draft,
         FaceOutcome::Composed,
         "A123456780A 1234567C"},
        // Symbol letters in either case are the symbols; a '-' in an account number is the dash.
        {{{"Format", 1}, {"CustomRouting", "  a123456780a 99c  "}},
         FaceKind::Draft,
         FaceOutcome::Composed,
         "A123456780A 99C"},
        {{{"AccountNumber", "12-345"}}, FaceKind::Draft, FaceOutcome::Composed, "A123456780A 12D345C"},
        // Anything else would print in an ordinary font, which no reader reads.
        {{{"AccountNumber", "12x45"}},
         FaceKind::Draft,
         FaceOutcome::MicrRule,
         {},
         "Record 1 (Acme Supply): The MICR line holds \"x\", which is not an E-13B character.  No check printed."},
        {{{"Format", 1}, {"CustomRouting", "A123456780A 99C."}},
         FaceKind::Blank,
         FaceOutcome::MicrRule,
         {},
         "Record 1 (Acme Supply): The MICR line holds \".\", which is not an E-13B character.  No check printed."},
        // Twenty digits put the on-us symbol in the amount field the bank encodes.
        {{{"AccountNumber", "12345678901234567890"}},
         FaceKind::Draft,
         FaceOutcome::MicrRule,
         {},
         "Record 1 (Acme Supply): The MICR line reaches position 11; the on-us field must end at position 14 or "
         "left of it, leaving positions 1 to 12 for the amount.  No check printed."},
        {{{"Format", 1}, {"CustomRouting", "d123456780d 99c"}},
         FaceKind::Draft,
         FaceOutcome::MicrRule,
         {},
         "Record 1 (Acme Supply): The MICR line needs a transit field of nine digits between two transit "
         "symbols.  No check printed."},
        {{{"Amount", "1000000000000"}},
         FaceKind::Draft,
         FaceOutcome::AmountTooLarge,
         {},
         "Record 1 (Acme Supply): Amount of a trillion or more.  No check printed."},
        {{{"Amount", "999999999999.99"}}, FaceKind::Draft, FaceOutcome::Composed, "A123456780A 1234567C"},
        {{{"Format", 1}, {"CustomRouting", "A12"}},
         FaceKind::Draft,
         FaceOutcome::InvalidMicr,
         {},
         "Acme Supply: Invalid MICR.  No check printed."},
        {{{"Format", 1}, {"CustomRouting", "A12"}},
         FaceKind::Blank,
         FaceOutcome::MicrRule,
         {},
         "Record 1 (Acme Supply): The MICR line needs a transit field of nine digits between two transit "
         "symbols.  No check printed."},
        {{{"Format", 1}, {"CustomRouting", "A12"}}, FaceKind::Register, FaceOutcome::Composed, "A12"},
        {{{"RoutingNumber", QVariant()}, {"AccountNumber", QVariant()}},
         FaceKind::Draft,
         FaceOutcome::InvalidMicr,
         {},
         "Acme Supply: Invalid MICR.  No check printed."},
        {{{"Format", 2}}, FaceKind::Draft, FaceOutcome::CreditCard, {}},
        {{{"Format", 2}}, FaceKind::Blank, FaceOutcome::CreditCard, {}},
        {{{"Format", 2}}, FaceKind::Register, FaceOutcome::CreditCard, {}},
        {{{"Format", 2}}, FaceKind::Invoice, FaceOutcome::Composed, QVariant()},
        // The invoice prints no MICR line even when the draft has one.
        {{}, FaceKind::Invoice, FaceOutcome::Composed, QVariant()},
    };
    for (const Case& c : cases) {
        m_env.prompter().clear();
        const qint64 id = addDraft(c.fields);
        const FaceResult r = compose(id, c.kind);
        const QString where = QStringLiteral("draft %1").arg(id);
        EXPECT_EQ(r.outcome, c.outcome) << where.toStdString();
        if (c.outcome == FaceOutcome::Composed) {
            EXPECT_EQ(faceValue(id, "MICR"), c.micr) << where.toStdString();
        } else {
            EXPECT_FALSE(faceValue(id, "CheckID").isValid()) << where.toStdString();
        }
        if (c.message) {
            ASSERT_EQ(m_env.prompter().shown().size(), 1) << where.toStdString();
            EXPECT_EQ(m_env.prompter().last().text, QString::fromLatin1(c.message));
            EXPECT_EQ(m_env.prompter().last().buttons, Buttons::Ok);
            EXPECT_TRUE(m_env.prompter().last().title.isEmpty());
        } else {
            EXPECT_TRUE(m_env.prompter().shown().isEmpty()) << where.toStdString();
        }
    }
}

TEST_F(DraftFaceTest, PayeeFollowsPrintOnCheckAndFallsBackToTheOtherName)
{
    struct Case {
        QVariant printOn, company, contact;
        QString payee; // empty: skipped for want of a name
    };
    const Case cases[] = {
        {"Company", "Acme", "Ann", "Acme"},    {"Company", "", "Ann", "Ann"},
        {"Company", QVariant(), "Ann", "Ann"}, {"Contact", "Acme", "Ann", "Ann"},
        {"Contact", "Acme", "", "Acme"},       {"Contact", "Acme", QVariant(), "Acme"},
        {"contact", "Acme", "Ann", "Ann"},     {QVariant(), "Acme", "Ann", "Acme"},
        {"Company", "", QVariant(), {}},       {"Contact", QVariant(), "", {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        m_env.prompter().clear();
        const qint64 id =
            addDraft({{"PrintOnCheck", c.printOn}, {"CompanyName", c.company}, {"ContactName", c.contact}});
        DraftFaceComposer composer(m_db, m_env.prompter(), {});
        const FaceResult r = composer.compose(id, QString::number(++n));
        if (c.payee.isEmpty()) {
            EXPECT_EQ(r.outcome, FaceOutcome::NoName) << n;
            EXPECT_EQ(
                m_env.prompter().texts(),
                QStringList{
                    QStringLiteral("Record %1: No company or contact name to print.  Skiping this check.").arg(n)});
            EXPECT_FALSE(faceValue(id, "CheckID").isValid());
        } else {
            EXPECT_EQ(r.outcome, FaceOutcome::Composed) << n;
            EXPECT_EQ(r.payee, c.payee);
            EXPECT_EQ(faceValue(id, "CheckName").toString(), c.payee) << n;
        }
    }
    // A record printed alone from the record view has no running number.
    m_env.prompter().clear();
    const qint64 id = addDraft({{"CompanyName", QVariant()}, {"ContactName", QVariant()}});
    EXPECT_EQ(compose(id, FaceKind::Invoice, {}).outcome, FaceOutcome::NoName);
    EXPECT_EQ(m_env.prompter().last().text, "Record : No company or contact name to print.  Skiping this check.");
}

TEST_F(DraftFaceTest, CheckNumberIsPaddedToFourOrCutToTheLastEight)
{
    const std::pair<QVariant, QVariant> cases[] = {
        {12, "0012"},
        {7, "0007"},
        {0, "0000"},
        {1234, "1234"},
        {12345678, "12345678"},
        {1234567890LL, "34567890"},
        {123456789, "23456789"},
        {QVariant(), QVariant()},
    };
    for (const auto& [stored, printed] : cases) {
        const qint64 id = addDraft({{"CheckNumber", stored}});
        ASSERT_TRUE(compose(id).composed());
        const QVariant v = faceValue(id, "CheckNumber");
        EXPECT_EQ(v.isNull(), printed.isNull()) << stored.toString().toStdString();
        if (!printed.isNull()) {
            EXPECT_EQ(v.toString(), printed.toString()) << stored.toString().toStdString();
        }
    }
}

TEST(AmountLineFill, FillsWithStarsToEightyCharacters)
{
    const std::pair<int, QString> cases[] = {
        {79, QString(79, 'x') + " "}, {78, QString(78, 'x') + " *"}, {10, QString(10, 'x') + " " + QString(69, '*')},
        {80, QString(80, 'x')},       {95, QString(95, 'x')},
    };
    for (const auto& [length, line] : cases) {
        EXPECT_EQ(fillAmountLine(QString(length, 'x')), line) << length;
        EXPECT_GE(fillAmountLine(QString(length, 'x')).size(), 80);
    }
}

TEST_F(DraftFaceTest, DraftRowCarriesTheComposedColumnsAndAnExactCopy)
{
    const qint64 id = addDraft({{"Amount", 1234.56},
                                {"Memo", "March rent"},
                                {"Address2", " x "},
                                {"SigReq", "Facsimile"},
                                {"BankCity", QVariant()},
                                {"BankState", QVariant()},
                                {"Printed", true}});
    ASSERT_TRUE(compose(id).composed());

    const QString words = QStringLiteral("One Thousand Two Hundred Thirty Four Dollars and 56 Cents");
    EXPECT_EQ(faceValue(id, "numamnt").toString(), words + " " + QString(80 - 1 - words.size(), '*'));
    EXPECT_EQ(faceValue(id, "Address2").toString(), "SKIP");
    EXPECT_EQ(faceValue(id, "BankCS").toString(), ", ");
    EXPECT_EQ(faceValue(id, "SigLine").toString(), "Ann Lee");
    EXPECT_EQ(faceValue(id, "SigColor").toInt(), 255);
    EXPECT_EQ(faceValue(id, "ChkColor").toInt(), 128);
    EXPECT_EQ(faceValue(id, "DataSect").toInt(), -1);
    EXPECT_EQ(faceValue(id, "CheckName").toString(), "Acme Supply");
    // The copied columns hold what the draft holds, to the last cent.
    EXPECT_EQ(m_db.scalar("SELECT COUNT(*) FROM TChecks t JOIN Checks c ON c.CheckID = t.CheckID "
                          "WHERE t.Amount = c.Amount AND t.Memo = c.Memo AND t.Printed = c.Printed "
                          "AND t.RoutingNumber = c.RoutingNumber AND t.SigReq = c.SigReq")
                  .toInt(),
              1);

    const qint64 plain = addDraft({{"Address2", "ab"}, {"SigReq", "Required"}, {"Amount", 0.1}});
    ASSERT_TRUE(compose(plain).composed());
    EXPECT_EQ(faceValue(plain, "Address2").toString(), "ab");
    EXPECT_EQ(faceValue(plain, "BankCS").toString(), "Austin, TX");
    EXPECT_TRUE(faceValue(plain, "SigLine").isNull());
    EXPECT_TRUE(faceValue(plain, "numamnt").toString().startsWith("Dollars and 10 Cents *"));
}

TEST_F(DraftFaceTest, InvoiceRowLeavesTheDraftOnlyColumnsEmpty)
{
    const qint64 id = addDraft({{"SigReq", "Facsimile"}, {"Address2", QVariant()}, {"CheckNumber", 5}});
    ASSERT_TRUE(compose(id, FaceKind::Invoice).composed()); // the job asked for the detail, yet it is no draft
    for (const char* empty : {"numamnt", "MICR", "SigLine", "SigColor", "ChkColor"})
        EXPECT_TRUE(faceValue(id, empty).isNull()) << empty;
    EXPECT_EQ(faceValue(id, "CheckName").toString(), "Acme Supply");
    EXPECT_EQ(faceValue(id, "CheckNumber").toString(), "0005");
    EXPECT_EQ(faceValue(id, "BankCS").toString(), "Austin, TX");
    EXPECT_EQ(faceValue(id, "Address2").toString(), "SKIP");
    EXPECT_EQ(faceValue(id, "DataSect").toInt(), 0);

    // A blank check is no draft either: no detail section, but its face has the amount line and MICR.
    const qint64 blank = addDraft();
    ASSERT_TRUE(compose(blank, FaceKind::Blank).composed());
    EXPECT_EQ(faceValue(blank, "DataSect").toInt(), 0);
    EXPECT_EQ(faceValue(blank, "MICR").toString(), "A123456780A 1234567C");
    EXPECT_FALSE(faceValue(blank, "numamnt").isNull());
}

TEST_F(DraftFaceTest, NegativeAmountIsNoDraft)
{
    const qint64 id = addDraft({{"Amount", -20.5}});
    EXPECT_EQ(compose(id, FaceKind::Draft, "4").outcome, FaceOutcome::NegativeAmount);
    EXPECT_EQ(m_env.prompter().texts(), QStringList{"Record 4 (Acme Supply): Negative amount.  No check printed."});
    EXPECT_EQ(faceRows(), 0);

    m_env.prompter().clear();
    EXPECT_EQ(compose(id, FaceKind::Draft, {}).outcome, FaceOutcome::NegativeAmount);
    EXPECT_EQ(m_env.prompter().last().text, "Acme Supply: Negative amount.  No check printed.");

    // A credit on an invoice or in the register listing is still shown.
    EXPECT_TRUE(compose(id, FaceKind::Invoice).composed());
    EXPECT_TRUE(compose(id, FaceKind::Register).composed());
    EXPECT_EQ(faceRows(), 2);
}

TEST_F(DraftFaceTest, ARoutingNumberFailingItsCheckDigitIsAskedAboutOrRefused)
{
    const QString question =
        QStringLiteral("Record 2 (Acme Supply): The routing number 123456789 fails its check digit.  Print it anyway?");
    const QString refusal = QStringLiteral(
        "Record 2 (Acme Supply): The routing number 123456789 fails its check digit.  No check printed.");
    struct Case {
        BadRouting rule;
        std::optional<Answer> answer; // to the question, when it is asked
        FaceOutcome outcome;
        QStringList texts;
    };
    const Case cases[] = {
        {BadRouting::Ask, Answer::Yes, FaceOutcome::Composed, {question}},
        {BadRouting::Ask, Answer::No, FaceOutcome::BadRouting, {question, refusal}},
        {BadRouting::Refuse, std::nullopt, FaceOutcome::BadRouting, {refusal}},
        {BadRouting::Allow, std::nullopt, FaceOutcome::Composed, {}},
    };
    for (const Case& c : cases) {
        m_env.prompter().clear();
        if (c.answer)
            m_env.prompter().answer(*c.answer);
        const qint64 id = addDraft({{"RoutingNumber", "123456789"}});
        DraftFaceComposer composer(m_db, m_env.prompter(), {FaceKind::Draft, 0, 0, false, false, c.rule});
        EXPECT_EQ(composer.compose(id, QStringLiteral("2")).outcome, c.outcome) << int(c.rule);
        EXPECT_EQ(m_env.prompter().texts(), c.texts) << int(c.rule);
        EXPECT_EQ(faceValue(id, "CheckID").isValid(), c.outcome == FaceOutcome::Composed);
    }
    // A valid number is never asked about.
    m_env.prompter().clear();
    DraftFaceComposer strict(m_db, m_env.prompter(), {FaceKind::Draft, 0, 0, false, false, BadRouting::Refuse});
    EXPECT_TRUE(strict.compose(addDraft(), QStringLiteral("3")).composed());
    EXPECT_TRUE(m_env.prompter().shown().isEmpty());
}

TEST(MicrLine, OnlyE13BCharactersInTheStandardsFields)
{
    struct Case {
        QString line;
        QString fault; // the start of the fault's text; empty: the line may print
    };
    const QString thirty = QStringLiteral("123456789012345678901234567890");
    const Case cases[] = {
        {"A021000021A 1234567890C", {}},
        {"C1001C A021000021A 1234567890C", {}},
        {QStringLiteral("\u2446021000021\u2446 12\u2449345\u2448"), {}},
        {"A021000021A 12E45C", "The MICR line holds \"E\""},
        {"A021000021A 12345678901234567890C", "The MICR line reaches position 11"},
        {"A021000021A " + thirty + "C", "The MICR line reaches position 1;"},
        {"C" + thirty + "C A021000021A 1C", "The MICR line reaches position 76, past the last position, 65"},
        {"A02100002A 1234C", "The MICR line needs a transit field"},
        {"A0210000211A 1234C", "The MICR line needs a transit field"},
        {"021000021 1234C", "The MICR line needs a transit field"},
        {"A02100B021A 1234C", "The MICR line needs a transit field"},
    };
    for (const Case& c : cases) {
        const QString fault = micrLineFault(c.line);
        if (c.fault.isEmpty())
            EXPECT_TRUE(fault.isEmpty()) << c.line.toStdString() << ": " << fault.toStdString();
        else
            EXPECT_TRUE(fault.startsWith(c.fault)) << c.line.toStdString() << ": " << fault.toStdString();
    }
    EXPECT_EQ(normalizedMicrLine(QStringLiteral("a021000021a 12-34c b d")), QStringLiteral("A021000021A 12D34C B D"));
    EXPECT_EQ(micrRoutingNumber(QStringLiteral("C12C A021000021A 1C")), QStringLiteral("021000021"));
}

TEST_F(DraftFaceTest, StepMarkersNameEachStepInOrder)
{
    const qint64 id = addDraft();
    DraftFaceComposer composer(m_db, m_env.prompter(), {});
    QStringList markers;
    QList<int> settings;
    composer.onStep([&](const QString& m) { markers << m; });
    composer.onReportSettings([&](int i) { settings << i; });
    ASSERT_TRUE(composer.compose(id, "7").composed());

    QStringList expected{"(CC7) Acme Supply Standard MICR", "(CC7) CheckData"};
    for (int i = 0; i <= 5; ++i)
        expected << QStringLiteral("(CC7) ReportData %1:").arg(i);
    expected << "(CC7) AddRec 1:";
    for (const ColumnInfo& c : m_db.tableColumns("Checks"))
        expected << QStringLiteral("(CC7/%1) AddRec 2:").arg(c.name);
    for (const char* nw : {"NW1", "NW4", "NW5", "NW5A", "NW5B", "NW6", "NW7", "NW8", "NW9", "NW10", "NW11"})
        expected << QStringLiteral("(CC7) %1:").arg(nw);
    EXPECT_EQ(markers, expected);
    EXPECT_EQ(settings, (QList<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(composer.stepMarker(), "(CC7) NW11:");

    // A custom line says so; kinds other than the draft have no report settings steps.
    markers.clear();
    DraftFaceComposer blank(m_db, m_env.prompter(), {FaceKind::Blank});
    blank.onStep([&](const QString& m) { markers << m; });
    ASSERT_TRUE(blank.compose(addDraft({{"Format", 1}, {"CustomRouting", "A123456780A 1C"}}), "8").composed());
    EXPECT_EQ(markers.mid(0, 3), (QStringList{"(CC8) Acme Supply Custom MICR", "(CC8) CheckData", "(CC8) AddRec 1:"}));
}

TEST_F(DraftFaceTest, ScratchTableWithoutACopiedColumnFailsAtThatColumn)
{
    const qint64 id = addDraft();
    m_db.executeScript(QStringLiteral("ALTER TABLE \"TChecks\" DROP COLUMN \"Memo\";"));
    DraftFaceComposer composer(m_db, m_env.prompter(), {});
    try {
        composer.compose(id, "1");
        FAIL() << "the copy went through";
    } catch (const DbError& e) {
        EXPECT_EQ(e.number(), dberr::ItemNotFound);
    }
    EXPECT_EQ(composer.stepMarker(), "(CC1/Memo) AddRec 2:");
    EXPECT_EQ(faceRows(), 0);
}

TEST_F(DraftFaceTest, RowsBelongToTheCallersTransaction)
{
    const qint64 a = addDraft(), b = addDraft({{"Format", 2}}), c = addDraft();
    {
        Transaction job(m_db);
        DraftFaceComposer composer(m_db, m_env.prompter(), {});
        EXPECT_TRUE(composer.compose(a, "1").composed());
        EXPECT_EQ(composer.compose(b, "2").outcome, FaceOutcome::CreditCard);
        EXPECT_TRUE(composer.compose(c, "3").composed());
        EXPECT_EQ(faceRows(), 2);
    } // not committed
    EXPECT_EQ(faceRows(), 0);

    Transaction job(m_db);
    DraftFaceComposer composer(m_db, m_env.prompter(), {});
    composer.compose(a, "1");
    job.commit();
    EXPECT_EQ(faceRows(), 1);
    EXPECT_EQ(test::engineErrorOf([&] { composer.compose(999, "2"); }), dberr::NoCurrentRecord);
}

} // namespace
