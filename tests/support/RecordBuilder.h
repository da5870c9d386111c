#pragma once
// Builds instrument records field by field for tests; Build() stores the
// checksum so that the record passes the framing checks.

#include "formats/ByteOrder.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace kestra::test {

using Bytes = std::vector<std::uint8_t>;

class RecordBuilder {
public:
    // A zero record of `length` bytes with sync and id, and the size word
    // (length / 2) for every id that carries one.
    RecordBuilder(std::uint8_t id, std::size_t length);

    RecordBuilder& U8(std::size_t offset, std::uint8_t v);
    RecordBuilder& U16(std::size_t offset, std::uint16_t v);
    RecordBuilder& I16(std::size_t offset, std::int16_t v);
    RecordBuilder& U32(std::size_t offset, std::uint32_t v);
    RecordBuilder& F32(std::size_t offset, float v);
    RecordBuilder& Raw(std::size_t offset, std::initializer_list<std::uint8_t> bytes);
    RecordBuilder& Raw(std::size_t offset, ByteSpan bytes);

    // The record with its checksum set.
    Bytes Build() const;
    // The record as it stands, checksum word untouched.
    const Bytes& Unsealed() const { return m_bytes; }

private:
    Bytes m_bytes;
};

// A copy of `record` with one byte changed; used to break checksums.
Bytes Corrupt(Bytes record, std::size_t offset, std::uint8_t xorMask = 0x01);

} // namespace kestra::test
