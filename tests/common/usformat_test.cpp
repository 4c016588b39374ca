#include "common/usformat.h"

#include <gtest/gtest.h>

using namespace vellora;

namespace {

TEST(UsNumber, AcceptsWhatTheDisplayFormatWrites)
{
    const std::pair<const char*, double> good[] = {
        {"12", 12},        {"12.50", 12.5}, {"$1,234.56", 1234.56}, {" 7 ", 7},  {"-3", -3},
        {"$-3.25", -3.25}, {"(4.00)", -4},  {"1e3", 1000},          {".5", 0.5}, {"1,000,000.00", 1e6},
    };
    for (const auto& [text, value] : good) {
        const auto parsed = us::parseNumber(QString::fromLatin1(text));
        ASSERT_TRUE(parsed.has_value()) << text;
        EXPECT_DOUBLE_EQ(*parsed, value) << text;
    }
    for (const char* bad : {"", "  ", "abc", "12x", "1.2.3", "$", "1,2a", "--1", ",5"})
        EXPECT_FALSE(us::parseNumber(QString::fromLatin1(bad)).has_value()) << bad;
}

TEST(UsNumber, Utf8ReadingMatchesTheTextReading)
{
    // Plain decimals take the short way; the rest must still read as the text reading reads them.
    for (const char* text : {"0",
                             "7",
                             "1234.5",
                             "0.1",
                             "12.345678901234567",
                             "98765432109876543210",
                             "1.",
                             ".5",
                             "1e3",
                             " 12",
                             "1,000.25",
                             "$5",
                             "(4.00)",
                             "12-",
                             "",
                             "1.2.3",
                             "abc",
                             "00012.50",
                             "0.30000000000000004",
                             "1"
                             "000000000000000000000000000000000000000.7"}) {
        const QByteArray utf8(text);
        EXPECT_EQ(us::parseNumber(QByteArrayView(utf8)), us::parseNumber(QString::fromLatin1(utf8))) << text;
    }
    EXPECT_EQ(us::parseNumber(QByteArrayView("\xE2\x82\xAC"
                                             "5")),
              std::nullopt); // not a number in any form
}

TEST(UsDate, ParsesUsFormsWithTwoDigitYearWindow)
{
    struct Case {
        const char* text;
        QDateTime expected;
    };
    const Case good[] = {
        {"1/31/26", QDateTime(QDate(2026, 1, 31), QTime(0, 0))},
        {"1/31/2026", QDateTime(QDate(2026, 1, 31), QTime(0, 0))},
        {"12/1/99", QDateTime(QDate(1999, 12, 1), QTime(0, 0))},
        {"2/3/29 13:05", QDateTime(QDate(2029, 2, 3), QTime(13, 5))},
        {"2/3/30 1:05:09 PM", QDateTime(QDate(1930, 2, 3), QTime(13, 5, 9))},
        {"2/3/2030 12:00:00 AM", QDateTime(QDate(2030, 2, 3), QTime(0, 0))},
        {"2026-01-31 10:30:00", QDateTime(QDate(2026, 1, 31), QTime(10, 30))},
        {"1-31-2026", QDateTime(QDate(2026, 1, 31), QTime(0, 0))},
        {"2026-01-31", QDateTime(QDate(2026, 1, 31), QTime(0, 0))},
        {"Jan 31, 2026", QDateTime(QDate(2026, 1, 31), QTime(0, 0))},
        {"january 31 2026", QDateTime(QDate(2026, 1, 31), QTime(0, 0))},
        {"Sept 5, 26 2:30 PM", QDateTime(QDate(2026, 9, 5), QTime(14, 30))},
        {"31-Jan-2026", QDateTime(QDate(2026, 1, 31), QTime(0, 0))},
        {"1-FEB-99", QDateTime(QDate(1999, 2, 1), QTime(0, 0))},
        {"12/31/9999", QDateTime(QDate(9999, 12, 31), QTime(0, 0))},
        {"0100-01-01", QDateTime(QDate(100, 1, 1), QTime(0, 0))},
    };
    for (const Case& c : good) {
        const auto parsed = us::parseDateTime(QString::fromLatin1(c.text));
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(*parsed, c.expected) << c.text;
    }
    for (const char* bad :
         {"", "13/45/05", "2/30/2026", "abc", "1/31/26 25:00", "1/31/26x", "31.1.2026", "Feb 30, 2026", "Ja 31, 2026",
          "Jan 31", "Jan 31, 202", "31-Jan/2026", "31-Jnu-2026", "Janx 31, 2026",
          // Years the display form cannot write back: five digits, or before 100.
          "1/31/20266", "1/31/020266", "20266-01-31", "0099-01-31", "0000-01-31", "1/31/099"})
        EXPECT_FALSE(us::parseDateTime(QString::fromLatin1(bad)).has_value()) << bad;
}

TEST(UsFormat, MoneyStandardAndGeneralDate)
{
    EXPECT_EQ(us::money(1234.5), QStringLiteral("$1,234.50"));
    EXPECT_EQ(us::money(0), QStringLiteral("$0.00"));
    EXPECT_EQ(us::money(-3.256), QStringLiteral("-$3.26"));
    EXPECT_EQ(us::standard(1000000), QStringLiteral("1,000,000.00"));
    EXPECT_EQ(us::standard(0.07), QStringLiteral("0.07"));
    EXPECT_EQ(us::standard(999.999), QStringLiteral("1,000.00"));
    EXPECT_EQ(us::plain(12.5), QStringLiteral("12.5"));
    EXPECT_EQ(us::plain(1000), QStringLiteral("1000"));
    EXPECT_EQ(us::generalDate(QDateTime(QDate(2026, 1, 31), QTime(0, 0))), QStringLiteral("1/31/2026"));
    EXPECT_EQ(us::generalDate(QDateTime(QDate(2026, 1, 31), QTime(14, 5, 9))), QStringLiteral("1/31/2026 2:05:09 PM"));
    EXPECT_EQ(us::formatDate(QDateTime(QDate(2026, 1, 5), QTime(0, 0)), QStringLiteral("M/dd/yy")),
              QStringLiteral("1/05/26"));
    const QDateTime t(QDate(2026, 1, 31), QTime(10, 30, 0));
    EXPECT_EQ(us::fromStorage(us::toStorage(t)), t);
}

} // namespace
