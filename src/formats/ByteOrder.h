/*
 * Reads and writes unsigned and signed 8-, 16- and 32-bit fields at byte offsets, least
 * significant byte first; the signed forms cast the unsigned bits.
 */
#pragma once
// Little-endian field access over byte spans. Every binary layout of the
// instrument goes through these; nothing casts packed structs.

#include <cstddef>
#include <cstdint>
#include <span>

namespace kestra {

using ByteSpan = std::span<const std::uint8_t>;
using MutableByteSpan = std::span<std::uint8_t>;

// None of these check bounds: the caller must keep off plus the field width within the span.
inline std::uint8_t GetU8(ByteSpan b, std::size_t off) { return b[off]; }

inline std::uint16_t GetU16(ByteSpan b, std::size_t off)
{
    // Each byte promotes to int before the shift, so the high byte keeps its bits; example: bytes
    // 0x34, 0x12 read as 0x1234.
    return static_cast<std::uint16_t>(b[off] | (b[off + 1] << 8));
}

inline std::int16_t GetI16(ByteSpan b, std::size_t off)
{
    // Values above 0x7FFF come out negative: 0xFFFF reads as -1.
    return static_cast<std::int16_t>(GetU16(b, off));
}

inline std::uint32_t GetU32(ByteSpan b, std::size_t off)
{
    // Each byte is widened to 32 bits before shifting, so a high byte shifted into bit 31 does not
    // overflow a signed int.
    return static_cast<std::uint32_t>(b[off]) | (static_cast<std::uint32_t>(b[off + 1]) << 8) |
           (static_cast<std::uint32_t>(b[off + 2]) << 16) |
           (static_cast<std::uint32_t>(b[off + 3]) << 24);
}

inline std::int32_t GetI32(ByteSpan b, std::size_t off)
{
    return static_cast<std::int32_t>(GetU32(b, off));
}

inline void PutU8(MutableByteSpan b, std::size_t off, std::uint8_t v) { b[off] = v; }

inline void PutU16(MutableByteSpan b, std::size_t off, std::uint16_t v)
{
    b[off] = static_cast<std::uint8_t>(v & 0xFF);
    b[off + 1] = static_cast<std::uint8_t>(v >> 8);
}

inline void PutI16(MutableByteSpan b, std::size_t off, std::int16_t v)
{
    PutU16(b, off, static_cast<std::uint16_t>(v));
}

inline void PutU32(MutableByteSpan b, std::size_t off, std::uint32_t v)
{
    // Byte i takes bits 8i to 8i+7 of v; the cast drops the higher bits.
    for (int i = 0; i < 4; ++i) b[off + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline void PutI32(MutableByteSpan b, std::size_t off, std::int32_t v)
{
    PutU32(b, off, static_cast<std::uint32_t>(v));
}

} // namespace kestra
