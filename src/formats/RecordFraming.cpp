/*
 * Computes record lengths and checksums for the frame. GetRecordSize gives lengths from the id and
 * the beam and cell counts. ContextFreeRecordLength and StreamRecordLength read a length from a
 * record's first bytes, each with its own list of accepted ids. CheckRecord combines the
 * context-free length, ChecksumOffset and CalcChecksum to validate a stored record, and
 * SetRecordChecksum writes the checksum into one.
 */
#include "formats/RecordFraming.h"

#include <algorithm>

namespace kestra {

namespace {

// Rounds up to an even number: 7 becomes 8, and 8 stays 8.
constexpr std::size_t Even(std::size_t x) { return (x + 1) & ~static_cast<std::size_t>(1); }

std::size_t Dimensioned51Length(std::uint8_t dims)
{
    // Bits 2-4 and bits 0-1 each hold a count minus one. For dims 0x0D, that gives (3 + 1) x (1 +
    // 1) x 4 + 6 = 38 bytes.
    return 4u * (((dims >> 2) & 7u) + 1u) * ((dims & 3u) + 1u) + 6u;
}

} // namespace

std::size_t GetRecordSize(std::uint8_t id, int beams, int cells)
{
    // Beams are clamped to 0..kMaxBeams and negative cells become 0, so the size_t conversions
    // cannot wrap.
    const std::size_t b = static_cast<std::size_t>(std::clamp(beams, 0, kMaxBeams));
    const std::size_t c = static_cast<std::size_t>(std::max(cells, 0));
    std::size_t n = 0;
    switch (id) {
    case 0x00: n = 512; break;
    // With 3 beams, Even(9) + 32 = 42.
    case 0x01: n = Even(3 * b) + 32; break;
    case 0x02: n = 32; break;
    case 0x03: n = 6148; break;
    case 0x04: n = 224; break;
    case 0x05: n = 48; break;
    case 0x06: n = 36; break;
    // With 3 beams and 25 cells, 75 + 10 = 85, which rounds up to 86.
    case 0x07: n = Even(b * c + 10); break;
    case 0x08: n = 16; break;
    case 0x09: n = 20; break;
    case 0x10: n = 4 * b + 12; break;
    case 0x11: n = 28; break;
    case 0x12: n = 42; break;
    case 0x20:
    case 0x24: n = Even(3 * b * c + 120); break;
    case 0x21:
    case 0x28: n = Even(3 * b * c + 32); break;
    case 0x22: n = 6 * c + 32; break;
    case 0x23: n = Even(3 * c + 32); break;
    case 0x25: n = 6 * c + 120; break;
    case 0x26: n = Even(3 * c + 120); break;
    case 0x29: n = Even(b * c + 120); break;
    case 0x2A:
    case 0x2B: n = 4 * b * c + 56; break;
    case 0x30:
    case 0x36: n = 24; break;
    case 0x31: n = 60; break;
    case 0x35: n = 206; break;
    case 0x39: n = 4 * b * c + 40; break;
    case 0x40: n = Even(3 * b * c + 30); break;
    case 0x41: n = Even(b * c + 34); break;
    case 0x42: n = Even(c + 34); break;
    case 0x50: n = 42; break;
    case 0x51: n = 4 * b * c + 6; break;
    case 0x60: n = 80; break;
    case 0x61: n = 48; break;
    case 0x62: n = 2 * c + 44; break;
    case 0x63: n = 8 * c + 32; break;
    case 0x65: n = 4 * c + 26; break;
    case 0x66: n = 10 * c + 26; break;
    case 0x67: n = 6 * c + 26; break;
    case 0x68: n = 26 * c + 20; break;
    case 0x6A: n = Even(c * (7 * b + 8) + 16); break;
    case 0x70: n = Even(3 * b + 68); break;
    case 0x71: n = 86; break; // the largest inertial record; the size word rules
    case 0x80: n = Even(3 * b + 32); break;
    case 0x81: n = Even(3 * b + 42); break;
    case 0xFD: n = 48; break;
    default: n = 0; break;
    }
    // Keeps every result even, whatever the formula gives.
    return Even(n);
}

std::uint16_t CalcChecksum(ByteSpan bytes, std::size_t count)
{
    // Limits the count to whole words inside the span, so an odd trailing byte is never read.
    count = std::min(count, bytes.size() / 2);
    std::uint16_t sum = kChecksumSeed;
    for (std::size_t i = 0; i < count; ++i)
        sum = static_cast<std::uint16_t>(sum + GetU16(bytes, 2 * i));
    return sum;
}

std::uint16_t CalcByteSum(ByteSpan bytes, std::size_t count)
{
    count = std::min(count, bytes.size());
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i < count; ++i) sum = static_cast<std::uint16_t>(sum + bytes[i]);
    return sum;
}

bool IsKnownRecordId(std::uint8_t id)
{
    // Every id from 0x00 to 0x09 is known.
    if (id <= 0x09) return true;
    switch (id) {
    case 0x0F: case 0x10: case 0x11: case 0x12:
    case 0x20: case 0x21: case 0x22: case 0x23: case 0x24: case 0x25: case 0x26:
    case 0x28: case 0x29: case 0x2A: case 0x2B:
    case 0x30: case 0x31: case 0x35: case 0x36: case 0x39:
    case 0x40: case 0x41: case 0x42: case 0x50: case 0x51:
    case 0x60: case 0x61: case 0x62: case 0x63: case 0x65: case 0x66: case 0x67: case 0x68:
    case 0x6A: case 0x70: case 0x71: case 0x80: case 0x81: case 0xAE: case 0xFD:
        return true;
    default:
        return false;
    }
}

bool IsSplitterAcceptedId(std::uint8_t id)
{
    switch (id) {
    case 0x01: case 0x02: case 0x03: case 0x07: case 0x08: case 0x09:
    case 0x10: case 0x11: case 0x12:
    case 0x20: case 0x21: case 0x22: case 0x23: case 0x24: case 0x25: case 0x26:
    case 0x28: case 0x29: case 0x2A: case 0x2B:
    case 0x30: case 0x31: case 0x36: case 0x39: case 0x40: case 0x41: case 0x42:
    case 0x50: case 0x51: case 0x6A: case 0x70: case 0x71: case 0x80: case 0x81:
        return true;
    default:
        return false;
    }
}

std::size_t ContextFreeRecordLength(ByteSpan bytes)
{
    if (bytes.size() < 4) return 0;
    const std::uint8_t id = bytes[1];
    if (!IsKnownRecordId(id)) return 0;
    // These two ids do not use the size word; both are taken as 24 bytes, which matches the 4 x 3
    // + 12 velocity layout for three beams.
    if (id == RecordId::VelocityData || id == RecordId::Fixed24) return 24;
    // The length comes from the dimension byte at offset 2.
    if (id == RecordId::Dimensioned) return Dimensioned51Length(bytes[2]);
    // The size word counts 16-bit words, so 0x0015 means 42 bytes.
    return 2u * GetU16(bytes, 2);
}

std::size_t StreamRecordLength(ByteSpan header, int beams, int cells)
{
    if (header.size() < 4) return 0;
    const std::uint8_t id = header[1];
    if (!IsSplitterAcceptedId(id)) return 0;
    switch (id) {
    case 0x08:
    case 0x09:
    // For these ids, the table size for the current beams is used instead of any size word, with
    // one cell.
    case RecordId::VelocityData: return GetRecordSize(id, beams, 1);
    // The dimensioned record takes its length from the current cells rather than from its own
    // dimension byte.
    case RecordId::Dimensioned: return GetRecordSize(id, beams, cells);
    default: return 2u * GetU16(header, 2);
    }
}

std::size_t ChecksumOffset(std::uint8_t id, std::size_t length)
{
    // For this id, the stored checksum sits right after the counted length instead of in its last
    // word.
    return id == RecordId::ChecksumBehind ? length : length - 2;
}

bool CheckRecord(ByteSpan record)
{
    const std::size_t length = ContextFreeRecordLength(record);
    // A record of 6 bytes or fewer is rejected, which also keeps length / 2 - 1 at 3 or more.
    if (length <= 6) return false;
    const std::size_t at = ChecksumOffset(record[1], length);
    // The stored checksum word must lie entirely inside the span.
    if (at + 2 > record.size()) return false;
    // Sums every word but the last; a 28-byte record sums bytes 0-25 and compares the result with
    // the word at 26.
    return CalcChecksum(record, length / 2 - 1) == GetU16(record, at);
}

void SetRecordChecksum(MutableByteSpan record)
{
    if (record.size() < 4) return;
    // An odd size is treated as one byte shorter, so the checksum goes into the last whole word.
    const std::size_t n = record.size() & ~static_cast<std::size_t>(1);
    PutU16(record, n - 2, CalcChecksum(record, n / 2 - 1));
}

} // namespace kestra
