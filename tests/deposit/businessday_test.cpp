#include "deposit/businessday.h"

#include <gtest/gtest.h>
#include <QTimeZone>

using namespace vellora;

namespace {

TEST(BusinessDay, TheFederalReserveHolidaysFollowTheirRulesWithSundaysObservedOnMonday)
{
    // 2026: Independence Day is a Saturday and closes no weekday; the rest fall on weekdays.
    EXPECT_EQ(federalReserveHolidays(2026),
              (QList<QDate>{QDate(2026, 1, 1), QDate(2026, 1, 19), QDate(2026, 2, 16), QDate(2026, 5, 25),
                            QDate(2026, 6, 19), QDate(2026, 9, 7), QDate(2026, 10, 12), QDate(2026, 11, 11),
                            QDate(2026, 11, 26), QDate(2026, 12, 25)}));
    const struct {
        QDate day;
        bool banking;
    } cases[] = {
        {QDate(2023, 1, 2), false},   // New Year's Day on a Sunday, observed Monday
        {QDate(2022, 6, 20), false},  // Juneteenth on a Sunday
        {QDate(2020, 6, 19), true},   // before Juneteenth was a holiday
        {QDate(2026, 7, 3), true},    // the Friday before a Saturday holiday stays open
        {QDate(2027, 12, 24), true},  // Christmas 2027 is a Saturday
        {QDate(2027, 5, 31), false},  // Memorial Day, the last Monday of May
        {QDate(2026, 12, 13), false}, // a Sunday
        {QDate(2026, 12, 14), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isBankingDay(c.day), c.banking) << c.day.toString(Qt::ISODate).toStdString();
}

TEST(BusinessDay, AFileBelongsToTheNextBankingDayAfterTheCutOffInTheReceiversZone)
{
    const QTime cutoff(17, 0);
    const struct {
        QDateTime utc;
        const char* zone;
        QDate created; // in the receiver's zone
        QDate business;
    } cases[] = {
        {QDateTime(QDate(2026, 12, 11), QTime(21, 59), QTimeZone::utc()), "America/New_York", QDate(2026, 12, 11),
         QDate(2026, 12, 11)},
        // Friday 17:00 in New York is past the cut-off: Monday.
        {QDateTime(QDate(2026, 12, 11), QTime(22, 0), QTimeZone::utc()), "America/New_York", QDate(2026, 12, 11),
         QDate(2026, 12, 14)},
        // A Sunday.
        {QDateTime(QDate(2026, 12, 13), QTime(15, 0), QTimeZone::utc()), "America/New_York", QDate(2026, 12, 13),
         QDate(2026, 12, 14)},
        // Past midnight in UTC, still the evening before in New York: never a date ahead of the receiver.
        {QDateTime(QDate(2026, 12, 15), QTime(3, 0), QTimeZone::utc()), "America/New_York", QDate(2026, 12, 14),
         QDate(2026, 12, 15)},
        // Christmas Eve after the cut-off: the Friday is Christmas, so Monday.
        {QDateTime(QDate(2026, 12, 24), QTime(23, 0), QTimeZone::utc()), "America/New_York", QDate(2026, 12, 24),
         QDate(2026, 12, 28)},
        // The same moment in Los Angeles is before its cut-off.
        {QDateTime(QDate(2026, 12, 11), QTime(22, 0), QTimeZone::utc()), "America/Los_Angeles", QDate(2026, 12, 11),
         QDate(2026, 12, 11)},
    };
    for (const auto& c : cases) {
        const ReceiverTime t = receiverTime(c.utc, cutoff, QLatin1String(c.zone));
        EXPECT_EQ(t.created.date(), c.created) << c.utc.toString(Qt::ISODate).toStdString() << " " << c.zone;
        EXPECT_EQ(t.businessDate, c.business) << c.utc.toString(Qt::ISODate).toStdString() << " " << c.zone;
    }
    const ReceiverTime summer = receiverTime(QDateTime(QDate(2026, 7, 1), QTime(14, 5), QTimeZone::utc()), cutoff,
                                             QStringLiteral("America/New_York"));
    EXPECT_EQ(summer.created.time(), QTime(10, 5)) << "daylight saving time";
}

} // namespace
