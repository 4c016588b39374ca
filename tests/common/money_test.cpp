#include "common/money.h"
#include "common/usformat.h"

#include <gtest/gtest.h>
#include <QVariant>

using namespace vellora;

namespace {

qint64 unitsOf(const char* text)
{
    const auto m = Money::parse(QString::fromLatin1(text));
    EXPECT_TRUE(m.has_value()) << text;
    return m ? m->tenThousandths() : 0;
}

TEST(Money, ParsesTypedAmountsExactly)
{
    const std::pair<const char*, qint64> cases[] = {
        {"12", 120000},
        {"$1,234.56", 12345600},
        {"(4.00)", -40000},
        {"$-3.25", -32500},
        {"7-", -70000},
        {".5", 5000},
        {"1e3", 10000000},
        {"1.5E-2", 150},
        {"0.00005", 1}, // half a ten-thousandth rounds away from zero
        {"-0.00005", -1},
        {"0.000049999", 0},
        {"5e-10", 0},
        {"99999999999999.75", 999999999999997500},
        {"922,337,203,685,477.5807", 9223372036854775807},
        {"-922337203685477.5807", -9223372036854775807},
        {"0000000000000000000000012.5", 125000},
    };
    for (const auto& [text, units] : cases)
        EXPECT_EQ(unitsOf(text), units) << text;
    for (const char* bad : {"", " ", "abc", "12x", "1.2.3", "$", ",5", "1e", "1e+", "--1"})
        EXPECT_FALSE(Money::parse(QString::fromLatin1(bad)).has_value()) << bad;
}

TEST(Money, RefusesWhatIsBeyondTheRangeWithAClearError)
{
    for (const char* text : {"922337203685477.5808", "-922337203685477.5808", "922337203685477.58075", "1e15",
                             "99999999999999999999999", "1e100000"}) {
        try {
            Money::parse(QString::fromLatin1(text));
            ADD_FAILURE() << text << " was accepted";
        } catch (const MoneyRangeError& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QLatin1String("beyond the largest amount"))) << e.what();
        }
    }
    EXPECT_THROW(Money::fromDouble(1e307), MoneyRangeError);
    EXPECT_THROW(Money::fromDouble(std::numeric_limits<double>::quiet_NaN()), MoneyRangeError);
    EXPECT_THROW(Money::max() + Money::fromTenThousandths(1), MoneyRangeError);
    EXPECT_THROW(Money::min() - Money::fromTenThousandths(1), MoneyRangeError);
}

TEST(Money, FormatsWithoutLosingCentsAtAnySize)
{
    EXPECT_EQ(Money::parse(QStringLiteral("99999999999999.75"))->standard(), QStringLiteral("99,999,999,999,999.75"));
    EXPECT_EQ(Money::max().standard(), QStringLiteral("922,337,203,685,477.58"));
    EXPECT_EQ(Money::min().currency(), QStringLiteral("-$922,337,203,685,477.58"));
    EXPECT_EQ(Money::parse(QStringLiteral("1.005"))->standard(), QStringLiteral("1.01"));
    EXPECT_EQ(Money::parse(QStringLiteral("-0.004"))->currency(), QStringLiteral("$0.00"));
    EXPECT_EQ(Money::parse(QStringLiteral("-19.995"))->currency(), QStringLiteral("-$20.00"));
    EXPECT_EQ(Money::parse(QStringLiteral("1234.5"))->toString(), QStringLiteral("1234.5"));
    EXPECT_EQ(Money::parse(QStringLiteral("-0.0001"))->toString(), QStringLiteral("-0.0001"));
    EXPECT_EQ(us::money(*Money::parse(QStringLiteral("1000"))), QStringLiteral("$1,000.00"));
}

TEST(Money, TakesVariantsExactlyAndDoublesAtTheirNearestAmount)
{
    EXPECT_EQ(Money::fromVariant(QVariant(qint64(123)))->tenThousandths(), 1230000);
    EXPECT_EQ(Money::fromVariant(QVariant(QStringLiteral("99999999999999.75")))->tenThousandths(), 999999999999997500);
    EXPECT_EQ(Money::fromVariant(QVariant(0.1 + 0.2))->tenThousandths(), 3000);
    EXPECT_EQ(Money::fromVariant(QVariant(2.675))->standard(), QStringLiteral("2.68"));
    EXPECT_EQ(Money::fromVariant(QVariant(true))->tenThousandths(), -10000);
    EXPECT_FALSE(Money::fromVariant(QVariant()).has_value());
    EXPECT_FALSE(Money::fromVariant(QVariant(QString())).has_value());
    EXPECT_THROW(Money::fromVariant(QVariant(qint64(1) << 62)), MoneyRangeError);
}

TEST(Money, AddsAndComparesExactly)
{
    Money total;
    for (int i = 0; i < 10; ++i)
        total += *Money::parse(QStringLiteral("0.1"));
    EXPECT_EQ(total, *Money::parse(QStringLiteral("1")));
    EXPECT_LT(*Money::parse(QStringLiteral("99999999999999.75")), *Money::parse(QStringLiteral("99999999999999.76")));
    EXPECT_EQ(*Money::parse(QStringLiteral("5")) - *Money::parse(QStringLiteral("7.5")),
              *Money::parse(QStringLiteral("-2.5")));
}

} // namespace
