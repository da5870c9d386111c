#pragma once
// The six-byte BCD clock layout as the user configuration stores the
// deployment start time: minute, second, day, hour, year, month.

#include <algorithm>
#include <array>
#include <cstdint>

namespace kestra::conf_bcd {

inline constexpr std::uint8_t kInvalidByte = 0x99;

// Two decimal digits, clipped to 0..99.
inline std::uint8_t ToBcd(int value)
{
    const int v = std::clamp(value, 0, 99);
    return static_cast<std::uint8_t>(((v / 10) << 4) | (v % 10));
}

// A raw byte above 0x99 counts as 0x99.
inline int FromBcd(std::uint8_t byte)
{
    const std::uint8_t b = std::min<std::uint8_t>(byte, kInvalidByte);
    return (b >> 4) * 10 + (b & 0x0F);
}

// Encodes a calendar time; the year keeps its last two digits. A field that
// could not be converted (negative) makes every byte 0x99.
inline std::array<std::uint8_t, 6> EncodeClockBytes(int year, int month, int day, int hour,
                                                    int minute, int second)
{
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0) {
        std::array<std::uint8_t, 6> invalid{};
        invalid.fill(kInvalidByte);
        return invalid;
    }
    return {ToBcd(minute), ToBcd(second), ToBcd(day), ToBcd(hour), ToBcd(year % 100), ToBcd(month)};
}

} // namespace kestra::conf_bcd
