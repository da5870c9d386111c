/*
 * Decodes inertial records by looking up the packet kind byte in a small layout table. A record
 * must pass the frame checksum, the id and length tests and, for kinds that have one, a packet
 * byte sum. Only then is it stamped and are the kind's float vectors read into CINSData.
 * InertialRecordLength and InertialPacketName answer from the same table.
 */
#include "formats/INSData.h"

#include "formats/DataRecordLayout.h"
#include "formats/RecordFraming.h"

#include <bit>

namespace kestra {

namespace {

// Where each packet kind keeps its fields, and its byte-sum check (sum of
// `checkedBytes` bytes from the kind byte on, against the word at `sumAt`).
struct PacketLayout {
    std::uint8_t kind;
    const char* name;
    std::size_t length;
    // Byte offset of the 32-bit timer, which follows the last float field of the kind.
    std::size_t timerAt;
    std::size_t checkedBytes; // 0: no packet check
    std::size_t sumAt;
};

// AhrsC3 has no packet check. For AhrsCC the sum covers the 76 bytes from offset 5 (bytes 5 to 80)
// and is compared with the word at 82.
constexpr PacketLayout kPackets[] = {
    {InertialKind::AhrsC3, "dAng dVel Orient", 72, 66, 0, 0},
    {InertialKind::AhrsCC, "Accl AngR Mag xF", 86, 78, 76, 82},
    {InertialKind::AhrsD2, "Accl AngR Mag", 50, 42, 40, 46},
    {InertialKind::AhrsD3, "dAng dVel Mag", 50, 42, 40, 46},
};

const PacketLayout* FindPacket(std::uint8_t kind)
{
    for (const auto& p : kPackets)
        if (p.kind == kind) return &p;
    return nullptr;
}

constexpr std::size_t kFloatBytes = 4;

// Reinterprets the bits of the 32-bit word read at `off` as a float.
float GetF32(ByteSpan b, std::size_t off) { return std::bit_cast<float>(GetU32(b, off)); }

template <std::size_t N>
void ReadFloats(ByteSpan b, std::size_t off, std::array<float, N>& out, float scale = 1.0f)
{
    // Reads N consecutive 4-byte floats; a scale of 9.80665 turns delta velocity in g into m/s.
    for (std::size_t i = 0; i < N; ++i) out[i] = GetF32(b, off + kFloatBytes * i) * scale;
}

} // namespace

std::size_t InertialRecordLength(std::uint8_t kind)
{
    const PacketLayout* p = FindPacket(kind);
    return p ? p->length : 0;
}

const char* InertialPacketName(std::uint8_t kind)
{
    const PacketLayout* p = FindPacket(kind);
    return p ? p->name : "";
}

bool CINSData::Decode(ByteSpan record, const CSystemTime* reception)
{
    // The frame checksum is tested before anything is read, so a corrupt record is never
    // interpreted.
    if (!CheckRecord(record) || record[1] != RecordId::Inertial) return false;
    const std::size_t length = ContextFreeRecordLength(record);
    if (length <= InertialLayout::PacketKind) return false;
    const std::uint8_t kind = GetU8(record, InertialLayout::PacketKind);
    const PacketLayout* packet = FindPacket(kind);
    if (packet) {
        // CheckRecord already keeps the record span at least as long as the size word says, so
        // this test is all that bounds the reads below; for example, AhrsD2 needs 50 bytes.
        if (length < packet->length) return false;
        if (packet->checkedBytes != 0 &&
            CalcByteSum(record.subspan(InertialLayout::PacketKind, packet->checkedBytes),
                        packet->checkedBytes) != GetU16(record, packet->sumAt))
            return false;
    }

    // Every rejection happens above this line, so a failed decode leaves the object as it was.
    StampReception(reception, m_time, m_receptionTime);
    m_ensemble = GetU8(record, InertialLayout::EnsembleCounter);
    m_kind = kind;
    m_newData = true;
    // For an unknown kind, only time, ensemble, kind and flag change; vectors and timer keep their
    // previous values.
    if (!packet) return true;

    constexpr std::size_t d = InertialLayout::PacketData;
    constexpr float g = static_cast<float>(Scale::StandardGravity);
    switch (kind) {
    case InertialKind::AhrsC3:
        // With d = 6, AhrsC3 has delta angle in bytes 6-17, delta velocity in 18-29 and the
        // 9-float orientation in 30-65, with the timer at 66.
        ReadFloats(record, d, m_deltaAngle);
        ReadFloats(record, d + 12, m_deltaVelocity, g);
        ReadFloats(record, d + 24, m_orientation);
        break;
    case InertialKind::AhrsCC:
        ReadFloats(record, d, m_acceleration);
        ReadFloats(record, d + 12, m_angularRate);
        ReadFloats(record, d + 24, m_magneticField);
        ReadFloats(record, d + 36, m_orientation);
        break;
    case InertialKind::AhrsD2:
        ReadFloats(record, d, m_acceleration);
        ReadFloats(record, d + 12, m_angularRate);
        ReadFloats(record, d + 24, m_magneticField);
        break;
    case InertialKind::AhrsD3:
        ReadFloats(record, d, m_deltaAngle);
        ReadFloats(record, d + 12, m_deltaVelocity, g);
        ReadFloats(record, d + 24, m_magneticField);
        break;
    default:
        break;
    }
    // Only kinds found in the table reach here, so packet is not null.
    m_timer = GetU32(record, packet->timerAt);
    return true;
}

} // namespace kestra
