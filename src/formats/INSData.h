#pragma once
// Decoded inertial (IMU) data: record 0x71, wrapping one packet of the IMU.

#include "formats/ByteOrder.h"
#include "formats/DataRecord.h"
#include "formats/SystemTime.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace kestra {

namespace InertialKind {
inline constexpr std::uint8_t AhrsC3 = 0xC3; // delta angle, delta velocity, orientation
inline constexpr std::uint8_t AhrsCC = 0xCC; // acceleration, angular rate, magnetic field, orientation
inline constexpr std::uint8_t AhrsD2 = 0xD2; // acceleration, angular rate, magnetic field
inline constexpr std::uint8_t AhrsD3 = 0xD3; // delta angle, delta velocity, magnetic field
} // namespace InertialKind

// Total record length carried by a packet kind (72, 86, 50, 50), 0 for any
// other kind; the calculator's data-rate estimate uses it too.
std::size_t InertialRecordLength(std::uint8_t kind);
// The name shown for a packet kind ("dAng dVel Orient", ...); empty for others.
const char* InertialPacketName(std::uint8_t kind);

using Vector3f = std::array<float, 3>;

class CINSData : public CDataRecord {
public:
    CINSData() : CDataRecord("INS") {}
    CINSData(const CINSData&) = default;
    CINSData& operator=(const CINSData&) = default;

    // Decodes a 0x71 record. False, and nothing changed, when the record fails
    // its check, is shorter than its packet kind needs or its packet byte sum
    // does not match. A packet kind it does not know only sets the new-data flag.
    bool Decode(ByteSpan record, const CSystemTime* reception = nullptr);
    void Reset() { *this = CINSData(); }
    void Copy(const CINSData& other) { *this = other; }

    const CSystemTime& Time() const { return m_time; }
    const CSystemTime& ReceptionTime() const { return m_receptionTime; }
    int EnsembleCounter() const { return m_ensemble; }
    std::uint8_t PacketKind() const { return m_kind; }
    std::uint32_t Timer() const { return m_timer; }
    const Vector3f& Acceleration() const { return m_acceleration; }
    const Vector3f& AngularRate() const { return m_angularRate; }
    const Vector3f& MagneticField() const { return m_magneticField; }
    const Vector3f& DeltaAngle() const { return m_deltaAngle; }
    const Vector3f& DeltaVelocity() const { return m_deltaVelocity; } // m/s
    const std::array<float, 9>& Orientation() const { return m_orientation; }
    bool NewData() const { return m_newData; }
    void ClearNewData() { m_newData = false; }

private:
    CSystemTime m_time;
    CSystemTime m_receptionTime;
    int m_ensemble = 0;
    std::uint8_t m_kind = 0;
    std::uint32_t m_timer = 0;
    Vector3f m_acceleration{};
    Vector3f m_angularRate{};
    Vector3f m_magneticField{};
    Vector3f m_deltaAngle{};
    Vector3f m_deltaVelocity{};
    std::array<float, 9> m_orientation{};
    bool m_newData = false;
};

} // namespace kestra
