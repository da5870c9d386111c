/*
 * Implements CSystemTime by reducing the calendar fields to a day number counted from 1970-01-01
 * plus a millisecond of the day, then offsetting that day number to the automation date epoch or
 * the file time epoch. Most conversions into the fields check the year against a range and clear
 * the value, leaving the all-zero empty time, when it does not fit; the automation date setter
 * instead writes a 0xFFFF marker. Differences and additions go through file times. Only the time_t
 * conversions and Format use local time and the C library.
 */
#include "formats/SystemTime.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>

namespace kestra {

namespace {

constexpr std::int64_t kSecondsPerDay = 86'400;
constexpr std::int64_t kMsPerDay = 86'400'000;
constexpr std::int64_t kFileTicksPerMs = 10'000;
// 86,400,000 ms times 10,000 gives 864,000,000,000 ticks per day.
constexpr std::int64_t kFileTicksPerDay = kMsPerDay * kFileTicksPerMs;

// Automation dates cover the years 100 to 9999; file times 1601 to 30827.
constexpr int kOleMinYear = 100;
constexpr int kOleMaxYear = 9999;
constexpr int kFileMinYear = 1601;
constexpr int kFileMaxYear = 30827;
// Far beyond either end of the automation date range; guards the casts.
constexpr double kOleDateGuard = 4.0e6;

// Days since 1970-01-01 of a proleptic Gregorian date.
constexpr std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // Counting years from March puts the leap day last. Trace for 1970-01-01: y = 1969, era 4, yoe
    // 369, doy 306, doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

constexpr Civil CivilFromDays(std::int64_t z)
{
    z += 719468;
    // Subtracting 146096 first makes the division floor for negative days, so each era is 400
    // whole years.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    // Adding one back for January and February undoes the March-based year.
    return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

constexpr int WeekdayFromDays(std::int64_t z) // 0 = Sunday
{
    // Day 0 was a Thursday, giving (0 + 4) % 7 = 4. Below -4 the remainder would be negative, so
    // it is shifted: day -5 gives 0 + 6 = 6, Saturday 1969-12-27.
    return static_cast<int>(z >= -4 ? (z + 4) % 7 : (z + 5) % 7 + 6);
}

constexpr std::int64_t kOleEpochDays = DaysFromCivil(1899, 12, 30);
constexpr std::int64_t kFileEpochDays = DaysFromCivil(1601, 1, 1);

int DaysInMonth(int year, int month)
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // month must be 1 to 12; FieldsValid checks it before this call through the short-circuit &&.
    return month == 2 && leap ? 29 : kDays[month - 1];
}

bool FieldsValid(const SystemTimeFields& st, int minYear, int maxYear)
{
    // The time fields are unsigned, so only upper bounds are needed; dayOfWeek is not checked.
    return st.year >= minYear && st.year <= maxYear && st.month >= 1 && st.month <= 12 &&
           st.day >= 1 && st.day <= DaysInMonth(st.year, st.month) && st.hour < 24 &&
           st.minute < 60 && st.second < 60 && st.milliseconds < 1000;
}

std::int64_t DaysOf(const SystemTimeFields& st)
{
    return DaysFromCivil(st.year, st.month, st.day);
}

std::int64_t MsOfDay(const SystemTimeFields& st)
{
    return ((st.hour * 60 + st.minute) * 60 + st.second) * 1000LL + st.milliseconds;
}

// Fields from a day number (since 1970) and milliseconds within the day;
// false when the year does not fit the given range.
bool FieldsFromDays(std::int64_t days, std::int64_t msOfDay, int minYear, int maxYear,
                    SystemTimeFields& out)
{
    const Civil c = CivilFromDays(days);
    // The year is checked before the narrowing casts to 16 bits.
    if (c.year < minYear || c.year > maxYear) return false;
    out.year = static_cast<std::uint16_t>(c.year);
    out.month = static_cast<std::uint16_t>(c.month);
    out.day = static_cast<std::uint16_t>(c.day);
    out.dayOfWeek = static_cast<std::uint16_t>(WeekdayFromDays(days));
    // msOfDay must lie in 0 to 86,399,999 for the hour to stay below 24.
    out.hour = static_cast<std::uint16_t>(msOfDay / 3'600'000);
    out.minute = static_cast<std::uint16_t>(msOfDay / 60'000 % 60);
    out.second = static_cast<std::uint16_t>(msOfDay / 1000 % 60);
    out.milliseconds = static_cast<std::uint16_t>(msOfDay % 1000);
    return true;
}

// Negative automation dates count whole days backwards but keep the time of
// day as a positive fraction, so the fraction is applied away from zero.
double OleFromDays(std::int64_t oleDays, double dayFraction)
{
    const double d = static_cast<double>(oleDays);
    // Example: day -1 at 06:00 is -1 - 0.25 = -1.25, which is 1899-12-29 06:00.
    return oleDays >= 0 ? d + dayFraction : d - dayFraction;
}

std::tm ToTm(const SystemTimeFields& st)
{
    std::tm tm{};
    tm.tm_year = st.year - 1900;
    tm.tm_mon = st.month - 1;
    tm.tm_mday = st.day;
    tm.tm_hour = st.hour;
    tm.tm_min = st.minute;
    tm.tm_sec = st.second;
    const std::int64_t days = DaysOf(st);
    tm.tm_wday = WeekdayFromDays(days);
    tm.tm_yday = static_cast<int>(days - DaysFromCivil(st.year, 1, 1));
    // -1 lets mktime work out daylight saving itself.
    tm.tm_isdst = -1;
    return tm;
}

std::uint16_t ClampU16(int v) { return static_cast<std::uint16_t>(std::clamp(v, 0, 0xFFFF)); }

} // namespace

CSystemTime::CSystemTime(int year, int month, int day, int hour, int minute, int second,
                         int milliseconds)
{
    m_st.year = ClampU16(year);
    m_st.month = ClampU16(month);
    m_st.day = ClampU16(day);
    m_st.hour = ClampU16(hour);
    m_st.minute = ClampU16(minute);
    m_st.second = ClampU16(second);
    m_st.milliseconds = ClampU16(milliseconds);
    // The weekday is only computed for a real calendar date; otherwise it stays 0.
    if (FieldsValid(m_st, 1, 0xFFFF)) m_st.dayOfWeek = static_cast<std::uint16_t>(WeekdayFromDays(DaysOf(m_st)));
}

int CSystemTime::Compare(const CSystemTime& other) const
{
    // The first differing field decides, so 2023-12-31 sorts before 2024-01-01 whatever the later
    // fields hold.
    const std::uint16_t a[] = {m_st.year, m_st.month, m_st.day, m_st.hour,
                               m_st.minute, m_st.second, m_st.milliseconds};
    const auto& o = other.m_st;
    const std::uint16_t b[] = {o.year, o.month, o.day, o.hour, o.minute, o.second, o.milliseconds};
    for (int i = 0; i < 7; ++i) {
        if (a[i] < b[i]) return -1;
        if (a[i] > b[i]) return 1;
    }
    return 0;
}

bool CSystemTime::IsEmpty() const { return Compare(CSystemTime{}) == 0; }

bool CSystemTime::IsValid() const { return FieldsValid(m_st, kOleMinYear, kOleMaxYear); }

double CSystemTime::ToOleDate() const
{
    if (!IsValid()) return 0.0;
    // Integer division drops the milliseconds, so 12:00:00.900 gives the same date as 12:00:00.
    const std::int64_t seconds = MsOfDay(m_st) / 1000;
    return OleFromDays(DaysOf(m_st) - kOleEpochDays, static_cast<double>(seconds) / kSecondsPerDay);
}

double CSystemTime::ToOleDateMs() const
{
    if (!IsValid()) return 0.0;
    return OleFromDays(DaysOf(m_st) - kOleEpochDays,
                       static_cast<double>(MsOfDay(m_st)) / static_cast<double>(kMsPerDay));
}

OleDateTime CSystemTime::ToOleDateTime() const { return {ToOleDate(), IsValid()}; }

void CSystemTime::SetFromFileTime(const FileTime* fileTime)
{
    // File times above the int64 maximum would turn negative in the cast, so they clear too.
    if (!fileTime || *fileTime > static_cast<FileTime>(std::numeric_limits<std::int64_t>::max())) {
        Clear();
        return;
    }
    const auto ticks = static_cast<std::int64_t>(*fileTime);
    SystemTimeFields st;
    // ticks is not negative here, so / and % split it cleanly into a day and the milliseconds
    // within it.
    if (!FieldsFromDays(kFileEpochDays + ticks / kFileTicksPerDay,
                        ticks % kFileTicksPerDay / kFileTicksPerMs, kFileMinYear, kFileMaxYear, st)) {
        Clear();
        return;
    }
    m_st = st;
}

void CSystemTime::SetFromSystemTime(const SystemTimeFields* fields)
{
    if (fields)
        m_st = *fields;
    else
        Clear();
}

void CSystemTime::SetFromOleDateTime(double date, bool valid)
{
    if (!valid) {
        Clear();
        return;
    }
    SystemTimeFields st;
    bool ok = std::isfinite(date) && std::fabs(date) < kOleDateGuard;
    if (ok) {
        // Whole days towards zero; the time of day is the fraction's magnitude,
        // rounded to the nearest second.
        const double whole = std::trunc(date);
        // Rounding can reach 86400 seconds, which carries into the day: 1.9999999 becomes day 2 at
        // 00:00:00, and -1.25 becomes day -1 with 21600 seconds, 06:00.
        std::int64_t seconds = std::llround(std::fabs(date - whole) * kSecondsPerDay);
        std::int64_t days = static_cast<std::int64_t>(whole) + seconds / kSecondsPerDay;
        seconds %= kSecondsPerDay;
        ok = FieldsFromDays(days + kOleEpochDays, seconds * 1000, kOleMinYear, kOleMaxYear, st);
    }
    if (!ok) {
        // Every field failed its conversion.
        st.year = st.month = st.dayOfWeek = st.day = 0xFFFF;
        st.hour = st.minute = st.second = 0xFFFF;
        st.milliseconds = 0;
    }
    m_st = st;
}

void CSystemTime::SetFromOleDateMs(double date)
{
    if (!std::isfinite(date)) {
        SetFromOleDate(date);
        return;
    }
    // The milliseconds are read from the fraction of the second and subtracted before the
    // whole-second conversion, so its rounding cannot carry them into the seconds. For
    // 12:00:00.250, ms = 250, the shifted date converts to 12:00:00 and 250 is written back. A
    // result of 0 or 1000 leaves the date to plain rounding.
    const double dayFraction = std::fabs(date - std::trunc(date));
    const double secondsOfDay = dayFraction * kSecondsPerDay;
    const double secondFraction = secondsOfDay - std::floor(secondsOfDay);
    const int ms = static_cast<int>(secondFraction * 1000.0 + 0.5);
    if (ms >= 1 && ms <= 999) {
        const double shift = static_cast<double>(ms) / static_cast<double>(kMsPerDay);
        // For a negative date the fraction counts away from zero, so the shift is added.
        SetFromOleDate(date >= 0.0 ? date - shift : date + shift);
        // Only a valid result gets the milliseconds, leaving an empty or 0xFFFF value as it is.
        if (IsValid()) m_st.milliseconds = static_cast<std::uint16_t>(ms);
    } else {
        SetFromOleDate(date);
    }
}

void CSystemTime::SetFromTimeT(std::int64_t seconds)
{
    const auto t = static_cast<std::time_t>(seconds);
    std::tm tm{};
#ifdef _WIN32
    const bool ok = localtime_s(&tm, &t) == 0;
#else
    // localtime_s and localtime_r fill the caller's tm instead of shared static storage.
    const bool ok = localtime_r(&t, &tm) != nullptr;
#endif
    // The year must fit the 16-bit field.
    if (!ok || tm.tm_year + 1900 < 0 || tm.tm_year + 1900 > 0xFFFF) {
        Clear();
        return;
    }
    m_st.year = static_cast<std::uint16_t>(tm.tm_year + 1900);
    m_st.month = static_cast<std::uint16_t>(tm.tm_mon + 1);
    m_st.dayOfWeek = static_cast<std::uint16_t>(tm.tm_wday);
    m_st.day = static_cast<std::uint16_t>(tm.tm_mday);
    m_st.hour = static_cast<std::uint16_t>(tm.tm_hour);
    m_st.minute = static_cast<std::uint16_t>(tm.tm_min);
    // A leap second of 60 is held as 59.
    m_st.second = static_cast<std::uint16_t>(std::min(tm.tm_sec, 59));
    m_st.milliseconds = 0;
}

void CSystemTime::SetNowUtc()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    SetFromUnixMs(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void CSystemTime::SetFromUnixMs(std::int64_t ms)
{
    // Division truncates toward zero, so a negative remainder is moved into the previous day: ms =
    // -1 gives day -1 at 86,399,999, which is 1969-12-31 23:59:59.999.
    std::int64_t days = ms / kMsPerDay;
    std::int64_t rest = ms % kMsPerDay;
    if (rest < 0) {
        rest += kMsPerDay;
        --days;
    }
    SystemTimeFields st;
    if (FieldsFromDays(days, rest, kFileMinYear, kFileMaxYear, st))
        m_st = st;
    else
        Clear();
}

CSystemTime& CSystemTime::FromOleDateTime(double date, bool valid)
{
    SetFromOleDateTime(date, valid);
    return *this;
}

CSystemTime& CSystemTime::FromTimeT(std::int64_t seconds)
{
    SetFromTimeT(seconds);
    return *this;
}

CSystemTime& CSystemTime::FromFileTime(const FileTime* fileTime)
{
    SetFromFileTime(fileTime);
    return *this;
}

CSystemTime& CSystemTime::FromTime(const CSystemTime& other)
{
    SetFromTime(other);
    return *this;
}

std::int64_t CSystemTime::ToTimeT() const
{
    if (!IsValid()) return -1;
    std::tm tm = ToTm(m_st);
    // mktime reads the fields as local time.
    return static_cast<std::int64_t>(std::mktime(&tm));
}

bool CSystemTime::ToFileTime(FileTime& out) const
{
    // This checks the file time range, not IsValid, so years past 9999 also convert.
    if (!FieldsValid(m_st, kFileMinYear, kFileMaxYear)) return false;
    const std::int64_t days = DaysOf(m_st) - kFileEpochDays;
    out = static_cast<FileTime>(days * kFileTicksPerDay + MsOfDay(m_st) * kFileTicksPerMs);
    return true;
}

std::int64_t CSystemTime::DiffMs(const CSystemTime& other) const
{
    FileTime a = 0, b = 0;
    if (!ToFileTime(a) || !other.ToFileTime(b)) return 0;
    // Division truncates toward zero, so 15,000 ticks either way gives 1 or -1.
    return (static_cast<std::int64_t>(a) - static_cast<std::int64_t>(b)) / kFileTicksPerMs;
}

std::int64_t CSystemTime::DiffSeconds(const CSystemTime& other) const
{
    return DiffMs(other) / 1000;
}

bool CSystemTime::AddMs(std::int64_t ms)
{
    constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / kFileTicksPerMs;
    FileTime ft = 0;
    // kLimit keeps ms * kFileTicksPerMs from overflowing.
    if (ms > kLimit || ms < -kLimit || !ToFileTime(ft)) return false;
    const std::int64_t ticks = static_cast<std::int64_t>(ft); // below 2^60, no overflow
    const std::int64_t delta = ms * kFileTicksPerMs;
    // The sum must stay between 0 and the int64 maximum, so a move before 1601-01-01 fails.
    if (delta < 0 ? ticks < -delta : delta > std::numeric_limits<std::int64_t>::max() - ticks)
        return false;
    const auto result = static_cast<FileTime>(ticks + delta);
    CSystemTime moved;
    moved.SetFromFileTime(&result);
    // SetFromFileTime clears a result past year 30827, and that empty value marks failure before
    // m_st is touched.
    if (moved.IsEmpty()) return false;
    m_st = moved.m_st;
    return true;
}

bool CSystemTime::AddSeconds(std::int64_t seconds)
{
    constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / 1000;
    // Keeps seconds * 1000 within int64.
    if (seconds > kLimit || seconds < -kLimit) return false;
    return AddMs(seconds * 1000);
}

std::string CSystemTime::Format(const char* format) const
{
    if (IsEmpty()) return {};
    if (!IsValid()) return kInvalidDateTimeText;
    const std::tm tm = ToTm(m_st);
    char text[256];
    // strftime returns 0 when the text does not fit the 256 bytes, which gives an empty string.
    const std::size_t n = std::strftime(text, sizeof text, format ? format : "%x %H:%M:%S", &tm);
    std::string result(text, n);
    if (!format) {
        char ms[8];
        // Precision 3 pads with zeros, so 7 becomes .007; IsValid has already held the value below
        // 1000.
        std::snprintf(ms, sizeof ms, ".%3.3d", static_cast<int>(m_st.milliseconds));
        result += ms;
    }
    return result;
}

} // namespace kestra
