#pragma once
// The instrument's six-byte BCD clock: minute, second, day, hour, year within
// the century, month.

#include "formats/ByteOrder.h"
#include "formats/SystemTime.h"

#include <array>
#include <cstdint>

namespace kestra {

inline constexpr std::size_t kClockBytes = 6;
using ClockBytes = std::array<std::uint8_t, kClockBytes>;

namespace ClockOffset {
inline constexpr std::size_t Minute = 0;
inline constexpr std::size_t Second = 1;
inline constexpr std::size_t Day = 2;
inline constexpr std::size_t Hour = 3;
inline constexpr std::size_t Year = 4;
inline constexpr std::size_t Month = 5;
} // namespace ClockOffset

// The years the clock can hold: two digits, read from 1990 to 2089.
inline constexpr int kFirstClockYear = 1990, kLastClockYear = 2089;
inline constexpr bool ClockHoldsYear(int year) { return year >= kFirstClockYear && year <= kLastClockYear; }

// What every byte becomes when a date cannot be encoded.
inline constexpr std::uint8_t kInvalidClockByte = 0x99;

// Both nibbles are decimal digits.
bool IsValidBcd(std::uint8_t byte);

// Value of one clock byte: a byte above 0x99, or any byte that is not valid
// BCD, counts as 0x99 (99) so that it can never pass for a plausible value.
int DecodeClockByte(std::uint8_t byte);
std::uint8_t EncodeClockByte(int value); // clipped to 0..99

// Fields from the first six bytes of `clock`; years below 90 are 20yy, the
// rest 19yy. A byte that is not valid BCD gives an out-of-range field, so the
// date is invalid (a bad year byte gives the year 99). Fewer than six bytes:
// an empty time.
CSystemTime DecodeClock(ByteSpan clock, int milliseconds = 0);
OleDateTime DecodeClockToOleDateTime(ByteSpan clock);

// Year modulo 100, every field clipped to 99. A date that is not valid gives
// 0x99 in every byte.
ClockBytes EncodeClock(int year, int month, int day, int hour, int minute, int second);
ClockBytes EncodeClock(const CSystemTime& time);
ClockBytes EncodeClock(const OleDateTime& date);

} // namespace kestra
