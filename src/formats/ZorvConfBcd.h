#pragma once
// Older names for the instrument clock's byte codec. There is one codec, in
// formats/SystemTimeClock.h; these forward to it for callers that have not
// moved there yet, so that they too refuse bytes that are not BCD.

#include "formats/SystemTimeClock.h"

#include <cstdint>

namespace kestra::conf_bcd {

inline constexpr std::uint8_t kInvalidByte = kInvalidClockByte;

inline std::uint8_t ToBcd(int value) { return EncodeClockByte(value); }

inline int FromBcd(std::uint8_t byte) { return DecodeClockByte(byte); }

inline ClockBytes EncodeClockBytes(int year, int month, int day, int hour, int minute, int second)
{
    return EncodeClock(year, month, day, hour, minute, second);
}

} // namespace kestra::conf_bcd
