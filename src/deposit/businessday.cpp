#include "deposit/businessday.h"

#include <algorithm>
#include <QTimeZone>

namespace vellora {

namespace {

// The n-th (from 1) given weekday of a month; n = -1 for the last.
QDate nthWeekday(int year, int month, int weekday, int n)
{
    if (n < 0) {
        QDate d(year, month, QDate(year, month, 1).daysInMonth());
        while (d.dayOfWeek() != weekday)
            d = d.addDays(-1);
        return d;
    }
    QDate d(year, month, 1);
    while (d.dayOfWeek() != weekday)
        d = d.addDays(1);
    return d.addDays(7 * (n - 1));
}

} // namespace

QList<QDate> federalReserveHolidays(int year)
{
    QList<QDate> fixed{QDate(year, 1, 1), QDate(year, 7, 4), QDate(year, 11, 11), QDate(year, 12, 25)};
    // Juneteenth is a holiday from 2021.
    if (year >= 2021)
        fixed << QDate(year, 6, 19);
    QList<QDate> days{nthWeekday(year, 1, Qt::Monday, 3),  nthWeekday(year, 2, Qt::Monday, 3),
                      nthWeekday(year, 5, Qt::Monday, -1), nthWeekday(year, 9, Qt::Monday, 1),
                      nthWeekday(year, 10, Qt::Monday, 2), nthWeekday(year, 11, Qt::Thursday, 4)};
    for (const QDate& d : fixed) {
        if (d.dayOfWeek() == Qt::Sunday)
            days << d.addDays(1);
        else if (d.dayOfWeek() != Qt::Saturday)
            days << d;
    }
    std::sort(days.begin(), days.end());
    return days;
}

bool isBankingDay(const QDate& day)
{
    if (day.dayOfWeek() == Qt::Saturday || day.dayOfWeek() == Qt::Sunday)
        return false;
    return !federalReserveHolidays(day.year()).contains(day);
}

QDate nextBankingDay(const QDate& day)
{
    QDate d = day.addDays(1);
    while (!isBankingDay(d))
        d = d.addDays(1);
    return d;
}

ReceiverTime receiverTime(const QDateTime& now, const QTime& cutoff, const QString& timeZone)
{
    QTimeZone zone(timeZone.toUtf8());
    if (!zone.isValid())
        zone = QTimeZone::utc();
    const QDateTime there = now.toTimeZone(zone);
    ReceiverTime t;
    t.created = there;
    const QDate day = there.date();
    t.businessDate = isBankingDay(day) && there.time() < cutoff ? day : nextBankingDay(day);
    return t;
}

} // namespace vellora
