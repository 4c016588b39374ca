#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTime>

namespace vellora {

// The days the Federal Reserve Banks are closed in a year, as observed: New Year's Day, Martin Luther
// King Jr. Day, Washington's Birthday, Memorial Day, Juneteenth, Independence Day, Labor Day, Columbus Day,
// Veterans Day, Thanksgiving and Christmas. A fixed-date holiday on a Sunday is observed the Monday after;
// one on a Saturday is not moved (the Banks are open the Friday before), so it closes no weekday.
QList<QDate> federalReserveHolidays(int year);

// Neither a Saturday, a Sunday nor a Federal Reserve holiday.
bool isBankingDay(const QDate& day);
// The first banking day after `day`.
QDate nextBankingDay(const QDate& day);

// When a file is made, as its receiver counts: the time in the receiver's zone (an IANA name), and the
// business date, which is that day when it is a banking day before the cut-off and the next banking day
// otherwise. An unknown zone is taken as UTC.
struct ReceiverTime {
    QDateTime created;
    QDate businessDate;
};
ReceiverTime receiverTime(const QDateTime& now, const QTime& cutoff, const QString& timeZone);

} // namespace vellora
