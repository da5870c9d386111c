/*
 * Assembles a record in a zero-filled buffer with the sync byte and id in its first two bytes. The
 * setters write at caller offsets and return the builder for chaining, and Build seals a copy with
 * the checksum.
 */
#include "RecordBuilder.h"

#include "formats/RecordFraming.h"
#include "formats/RecordIds.h"

#include <bit>
#include <stdexcept>

namespace kestra::test {

RecordBuilder::RecordBuilder(std::uint8_t id, std::size_t length) : m_bytes(length, 0)
{
    if (length < 4) throw std::invalid_argument("record shorter than its header");
    m_bytes[0] = kSyncByte;
    m_bytes[1] = id;
    // Three ids get no size word here; for the others a 24-byte record gets 12 at offset 2.
    if (id != RecordId::VelocityData && id != RecordId::Fixed24 && id != RecordId::Dimensioned)
        PutU16(m_bytes, 2, static_cast<std::uint16_t>(length / 2));
}

RecordBuilder& RecordBuilder::U8(std::size_t offset, std::uint8_t v)
{
    PutU8(m_bytes, offset, v);
    return *this;
}

RecordBuilder& RecordBuilder::U16(std::size_t offset, std::uint16_t v)
{
    PutU16(m_bytes, offset, v);
    return *this;
}

RecordBuilder& RecordBuilder::I16(std::size_t offset, std::int16_t v)
{
    PutI16(m_bytes, offset, v);
    return *this;
}

RecordBuilder& RecordBuilder::U32(std::size_t offset, std::uint32_t v)
{
    PutU32(m_bytes, offset, v);
    return *this;
}

RecordBuilder& RecordBuilder::F32(std::size_t offset, float v)
{
    PutU32(m_bytes, offset, std::bit_cast<std::uint32_t>(v));
    return *this;
}

RecordBuilder& RecordBuilder::Raw(std::size_t offset, std::initializer_list<std::uint8_t> bytes)
{
    // at() throws std::out_of_range when the bytes run past the record's end.
    for (std::uint8_t b : bytes) m_bytes.at(offset++) = b;
    return *this;
}

RecordBuilder& RecordBuilder::Raw(std::size_t offset, ByteSpan bytes)
{
    for (std::uint8_t b : bytes) m_bytes.at(offset++) = b;
    return *this;
}

Bytes RecordBuilder::Build() const
{
    // Sealing a copy leaves m_bytes unsealed, so the builder can be edited and built again.
    Bytes out = m_bytes;
    SetRecordChecksum(out);
    return out;
}

Bytes Corrupt(Bytes record, std::size_t offset, std::uint8_t xorMask)
{
    record.at(offset) ^= xorMask;
    return record;
}

} // namespace kestra::test
