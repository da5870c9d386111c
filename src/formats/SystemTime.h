#pragma once
// Date and time with millisecond resolution, held as the eight 16-bit fields
// of a broken-down calendar time. The all-zero value means "no time".
// Dates convert to and from the automation date (days since 1899-12-30 as a
// double) and to and from 100-ns file times (since 1601-01-01).

#include <cstdint>
#include <string>

namespace kestra {

struct SystemTimeFields {
    std::uint16_t year = 0;
    std::uint16_t month = 0;
    std::uint16_t dayOfWeek = 0; // 0 = Sunday; ignored by comparisons
    std::uint16_t day = 0;
    std::uint16_t hour = 0;
    std::uint16_t minute = 0;
    std::uint16_t second = 0;
    std::uint16_t milliseconds = 0;
};

// An automation date with its validity status.
struct OleDateTime {
    double date = 0.0;
    bool valid = false;
};

// 100-ns intervals since 1601-01-01 00:00 UTC.
using FileTime = std::uint64_t;

// Text of a date that cannot be shown.
inline constexpr const char* kInvalidDateTimeText = "Invalid DateTime";

class CSystemTime {
public:
    CSystemTime() = default;
    CSystemTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                int milliseconds = 0);

    void Clear() { m_st = {}; }
    // -1, 0 or 1 over year, month, day, hour, minute, second, milliseconds.
    int Compare(const CSystemTime& other) const;
    bool IsEmpty() const;
    // True when the fields form a date the automation date can hold
    // (years 100..9999) and the milliseconds are below 1000.
    bool IsValid() const;

    // Whole seconds; 0 for a value that is not a valid date.
    double ToOleDate() const;
    // With the milliseconds as a fraction of the day.
    double ToOleDateMs() const;
    OleDateTime ToOleDateTime() const;

    // A null argument or a time that does not convert clears the value.
    void SetFromFileTime(const FileTime* fileTime);
    void SetFromSystemTime(const SystemTimeFields* fields);
    // An invalid status clears; a date out of range sets every field to 0xFFFF.
    void SetFromOleDateTime(double date, bool valid);
    void SetFromOleDate(double date) { SetFromOleDateTime(date, true); }
    // Keeps the milliseconds carried in the day fraction.
    void SetFromOleDateMs(double date);
    // Seconds since 1970, broken down in local time.
    void SetFromTimeT(std::int64_t seconds);
    void SetFromTime(const CSystemTime& other) { m_st = other.m_st; }
    // Current UTC time of this computer.
    void SetNowUtc();
    // UTC milliseconds since 1970; out-of-range values clear.
    void SetFromUnixMs(std::int64_t ms);

    CSystemTime& FromOleDateTime(double date, bool valid);
    CSystemTime& FromTimeT(std::int64_t seconds);
    CSystemTime& FromFileTime(const FileTime* fileTime);
    CSystemTime& FromTime(const CSystemTime& other);

    // Seconds since 1970 taking the fields as local time; -1 when invalid.
    std::int64_t ToTimeT() const;
    // False for a value outside the file time range (1601..30827).
    bool ToFileTime(FileTime& out) const;

    bool operator==(const CSystemTime& o) const { return Compare(o) == 0; }
    bool operator!=(const CSystemTime& o) const { return Compare(o) != 0; }
    bool operator>(const CSystemTime& o) const { return Compare(o) > 0; }
    bool operator<(const CSystemTime& o) const { return Compare(o) < 0; }

    // this − other; 0 when either side is not a convertible time.
    std::int64_t DiffMs(const CSystemTime& other) const;
    std::int64_t DiffSeconds(const CSystemTime& other) const;
    // False, value unchanged, when either the value or the result is out of range.
    bool AddMs(std::int64_t ms);
    bool AddSeconds(std::int64_t seconds);

    // With a format: strftime fields. Without: locale date, " %H:%M:%S" and
    // ".%3.3d" milliseconds. Empty value: empty text; invalid date:
    // "Invalid DateTime".
    std::string Format(const char* format = nullptr) const;

    const SystemTimeFields& Fields() const { return m_st; }
    int Year() const { return m_st.year; }
    int Month() const { return m_st.month; }
    int DayOfWeek() const { return m_st.dayOfWeek; }
    int Day() const { return m_st.day; }
    int Hour() const { return m_st.hour; }
    int Minute() const { return m_st.minute; }
    int Second() const { return m_st.second; }
    int Milliseconds() const { return m_st.milliseconds; }

private:
    SystemTimeFields m_st;
};

} // namespace kestra
