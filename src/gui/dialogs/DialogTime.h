#pragma once
// The instrument's date-time as the pickers hold it, whole seconds.

#include "formats/SystemTime.h"
#include "formats/SystemTimeClock.h"

#include <QDateEdit>
#include <QDateTime>

namespace kestra::gui {

inline QDateTime ToQDateTime(const CSystemTime& t)
{
    if (!t.IsValid()) return QDateTime::currentDateTime();
    return QDateTime(QDate(t.Year(), t.Month(), t.Day()), QTime(t.Hour(), t.Minute(), t.Second()));
}

inline CSystemTime FromPickers(const QDate& d, const QTime& t)
{
    return CSystemTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
}

// A date picker offers only the years the instrument clock can hold.
inline void LimitToClockYears(QDateEdit* date)
{
    date->setDateRange(QDate(kFirstClockYear, 1, 1), QDate(kLastClockYear, 12, 31));
}

} // namespace kestra::gui
