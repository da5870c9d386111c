/*
 * Checks, steps, formats and converts the calendar fields of a record's six-byte instrument clock.
 * NextSecond and AddDays carry field by field through minutes, hours, days, months and years, and
 * return an invalid time unchanged.
 */
#include "conversion/RecordTime.h"

#include "conversion/TextFormat.h"
#include "formats/SystemTimeClock.h"

namespace kestra {

namespace {

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

} // namespace

bool RecordTime::IsValid() const
{
    // month is checked before DaysInMonth is called, as && stops at the first false, so kDays is
    // never indexed out of range here.
    return year >= 100 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= DaysInMonth(year, month) && hour >= 0 && hour < 24 && minute >= 0 &&
           minute < 60 && second >= 0 && second < 60;
}

RecordTime RecordTime::NextSecond() const
{
    if (!IsValid()) return *this;
    RecordTime t = *this;
    // Each field that wraps resets and carries into the next, so the last second of a year becomes
    // the first second of the next.
    if (++t.second < 60) return t;
    t.second = 0;
    if (++t.minute < 60) return t;
    t.minute = 0;
    if (++t.hour < 24) return t;
    t.hour = 0;
    if (++t.day <= DaysInMonth(t.year, t.month)) return t;
    t.day = 1;
    if (++t.month <= 12) return t;
    t.month = 1;
    ++t.year;
    return t;
}

RecordTime RecordTime::AddDays(int days) const
{
    if (!IsValid()) return *this;
    RecordTime t = *this;
    // One day at a time, so month lengths and leap years come from DaysInMonth; a zero or negative
    // count leaves the time as it is.
    for (int i = 0; i < days; ++i) {
        if (++t.day <= DaysInMonth(t.year, t.month)) continue;
        t.day = 1;
        if (++t.month <= 12) continue;
        t.month = 1;
        ++t.year;
    }
    return t;
}

std::string RecordTime::Text() const
{
    CTextBuffer b;
    b.AppendIntPrecision(month, 2, 2);
    b.Append('/');
    b.AppendIntPrecision(day, 2, 2);
    b.Append('/');
    b.AppendIntPrecision(year, 4, 4);
    b.Append(' ');
    b.AppendIntPrecision(hour, 2, 2);
    b.Append(':');
    b.AppendIntPrecision(minute, 2, 2);
    b.Append(':');
    b.AppendIntPrecision(second, 2, 2);
    return b.Str();
}

RecordTime DecodeRecordClock(ByteSpan record, std::size_t offset)
{
    RecordTime t;
    // A record too short for the clock yields a default-constructed time; EncodeRecordClock
    // likewise writes nothing then.
    if (record.size() < offset + kRecordClockBytes) return t;
    const CSystemTime c = DecodeClock(record.subspan(offset, kRecordClockBytes));
    t.year = c.Year();
    t.month = c.Month();
    t.day = c.Day();
    t.hour = c.Hour();
    t.minute = c.Minute();
    t.second = c.Second();
    return t;
}

void EncodeRecordClock(MutableByteSpan record, const RecordTime& t, std::size_t offset)
{
    if (record.size() < offset + kRecordClockBytes) return;
    const ClockBytes bytes = EncodeClock(t.year, t.month, t.day, t.hour, t.minute, t.second);
    for (std::size_t i = 0; i < kRecordClockBytes; ++i) record[offset + i] = bytes[i];
}

} // namespace kestra
