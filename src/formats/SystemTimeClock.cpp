/*
 * Converts between CSystemTime and the instrument clock, where minute, second, day, hour,
 * two-digit year and month each sit in one BCD byte. Decoding turns any byte that is not valid BCD
 * into 99, which leaves the time invalid, and places the two-digit year in the 1900s or 2000s by a
 * pivot. Encoding writes kInvalidClockByte into every byte for any time that is not a valid date.
 */
#include "formats/SystemTimeClock.h"

#include <algorithm>

namespace kestra {

namespace {

// Two-digit years from this value on belong to the 1900s.
constexpr int kCenturyPivot = kFirstClockYear - 1900;
constexpr int kInvalidValue = 99;

ClockBytes InvalidClock()
{
    ClockBytes bytes{};
    bytes.fill(kInvalidClockByte);
    return bytes;
}

} // namespace

// Both nibbles must be decimal digits: 0x59 passes, 0x5A does not.
bool IsValidBcd(std::uint8_t byte) { return (byte >> 4) <= 9 && (byte & 0x0F) <= 9; }

int DecodeClockByte(std::uint8_t byte)
{
    if (!IsValidBcd(byte)) return kInvalidValue;
    return (byte >> 4) * 10 + (byte & 0x0F);
}

std::uint8_t EncodeClockByte(int value)
{
    // Values outside 0 to 99 are clamped, so 123 is written as 0x99.
    const int v = std::clamp(value, 0, 99);
    return static_cast<std::uint8_t>(((v / 10) << 4) | (v % 10));
}

CSystemTime DecodeClock(ByteSpan clock, int milliseconds)
{
    if (clock.size() < kClockBytes) return {};
    const std::uint8_t yearByte = GetU8(clock, ClockOffset::Year);
    const int yy = DecodeClockByte(yearByte);
    // An invalid year byte gives year 99, outside the valid 100 to 9999, so the whole time is
    // invalid.
    const int year = !IsValidBcd(yearByte) ? kInvalidValue : (yy < kCenturyPivot ? 2000 + yy : 1900 + yy);
    SystemTimeFields f;
    f.year = static_cast<std::uint16_t>(year);
    f.month = static_cast<std::uint16_t>(DecodeClockByte(GetU8(clock, ClockOffset::Month)));
    f.day = static_cast<std::uint16_t>(DecodeClockByte(GetU8(clock, ClockOffset::Day)));
    f.hour = static_cast<std::uint16_t>(DecodeClockByte(GetU8(clock, ClockOffset::Hour)));
    f.minute = static_cast<std::uint16_t>(DecodeClockByte(GetU8(clock, ClockOffset::Minute)));
    f.second = static_cast<std::uint16_t>(DecodeClockByte(GetU8(clock, ClockOffset::Second)));
    f.milliseconds = static_cast<std::uint16_t>(std::clamp(milliseconds, 0, 0xFFFF));
    CSystemTime t;
    // SetFromSystemTime takes the fields unchecked, and dayOfWeek stays 0.
    t.SetFromSystemTime(&f);
    return t;
}

OleDateTime DecodeClockToOleDateTime(ByteSpan clock)
{
    if (clock.size() < kClockBytes) return {};
    return DecodeClock(clock).ToOleDateTime();
}

ClockBytes EncodeClock(int year, int month, int day, int hour, int minute, int second)
{
    const CSystemTime t(year, month, day, hour, minute, second);
    if (year < 0 || !t.IsValid()) return InvalidClock();
    return EncodeClock(t);
}

ClockBytes EncodeClock(const CSystemTime& time)
{
    if (!time.IsValid()) return InvalidClock();
    ClockBytes bytes{};
    bytes[ClockOffset::Minute] = EncodeClockByte(time.Minute());
    bytes[ClockOffset::Second] = EncodeClockByte(time.Second());
    bytes[ClockOffset::Day] = EncodeClockByte(time.Day());
    bytes[ClockOffset::Hour] = EncodeClockByte(time.Hour());
    // Only the last two digits are stored, so 2023 becomes 0x23; the milliseconds are dropped.
    bytes[ClockOffset::Year] = EncodeClockByte(time.Year() % 100);
    bytes[ClockOffset::Month] = EncodeClockByte(time.Month());
    return bytes;
}

ClockBytes EncodeClock(const OleDateTime& date)
{
    if (!date.valid) return InvalidClock();
    CSystemTime t;
    // SetFromOleDate rounds to the second; a date out of range yields the 0xFFFF marker, which
    // IsValid rejects.
    t.SetFromOleDate(date.date);
    return EncodeClock(t);
}

} // namespace kestra
