#pragma once
// Decoded sensor data: system data (0x11) and the compass calibration sensor
// record (0x02).

#include "formats/ByteOrder.h"
#include "formats/DataRecord.h"
#include "formats/DecodeSettings.h"
#include "formats/SystemTime.h"

#include <array>
#include <cstdint>

namespace kestra {

// Bits of the system data error and status codes.
namespace SensorErrorBit {
inline constexpr std::uint8_t Compass = 1u << 0;
inline constexpr std::uint8_t Measurement = 1u << 1;
inline constexpr std::uint8_t Sensor = 1u << 2;
inline constexpr std::uint8_t TagBit = 1u << 3;
inline constexpr std::uint8_t Flash = 1u << 4;
inline constexpr std::uint8_t CtSensorRead = 1u << 6;
} // namespace SensorErrorBit

namespace SensorStatusBit {
inline constexpr int ZAxisDown = 1 << 0; // probe pointing up
inline constexpr int PitchOutOfRange = 1 << 2;
inline constexpr int RollOutOfRange = 1 << 3;
inline constexpr int WakeupMask = 0x30;
inline constexpr int WakeupBadPower = 0x00;
inline constexpr int WakeupPowerOn = 0x10;
inline constexpr int WakeupBreak = 0x20;
inline constexpr int WakeupRtcAlarm = 0x30;
} // namespace SensorStatusBit

class CSensorData : public CDataRecord {
public:
    CSensorData() : CDataRecord("Sensor") {}
    CSensorData(const CSensorData&) = default;
    CSensorData& operator=(const CSensorData&) = default;

    // Decodes a 0x11 or 0x02 record. False, and nothing changed, when the
    // record fails its check, is shorter than its layout or has another id.
    bool Decode(ByteSpan record, const RecordDecodeSettings& settings,
                const CSystemTime* reception = nullptr);
    void Reset() { *this = CSensorData(); }
    void Copy(const CSensorData& other) { *this = other; }

    const CSystemTime& Time() const { return m_time; }
    const CSystemTime& ReceptionTime() const { return m_receptionTime; }
    int Error() const { return m_error; }
    // The compass record's status is its pressure byte, sign-extended.
    int Status() const { return m_status; }
    std::uint16_t AnalogInput1() const { return m_analog1; }
    std::uint16_t AnalogInput2() const { return m_analog2; }
    double Battery() const { return m_battery; }         // V
    double SoundSpeed() const { return m_soundSpeed; }   // m/s
    double Heading() const { return m_heading; }         // degrees
    double Pitch() const { return m_pitch; }
    double Roll() const { return m_roll; }
    double Temperature() const { return m_temperature; } // degrees C
    double Pressure() const { return m_pressure; }       // dbar
    const std::array<std::int16_t, 3>& Magnetometer() const { return m_magnetometer; }

    double FixedSoundSpeed() const { return m_fixedSoundSpeed; }
    double Salinity() const { return m_salinity; }
    bool UsesFixedSoundSpeed() const { return m_useFixedSoundSpeed; }
    AnalogInputMode Input1Mode() const { return m_input1; }
    AnalogInputMode Input2Mode() const { return m_input2; }

    // The IMU replaces the compass attitude while it is enabled.
    void SetAttitude(double heading, double pitch, double roll)
    {
        m_heading = heading;
        m_pitch = pitch;
        m_roll = roll;
    }
    // Compass calibration writes back the tilt-compensated magnetometer.
    void SetMagnetometer(const std::array<std::int16_t, 3>& m) { m_magnetometer = m; }

private:
    void TakeSettings(const RecordDecodeSettings& settings);
    void DecodeSystemData(ByteSpan record, const CSystemTime* reception);
    void DecodeCompassSensor(ByteSpan record, const CSystemTime* reception);

    CSystemTime m_time;
    CSystemTime m_receptionTime;
    int m_error = 0;
    int m_status = 0;
    std::uint16_t m_analog1 = 0;
    std::uint16_t m_analog2 = 0;
    double m_battery = 0.0;
    double m_soundSpeed = 0.0;
    double m_heading = 0.0;
    double m_pitch = 0.0;
    double m_roll = 0.0;
    double m_temperature = 0.0;
    double m_pressure = 0.0;
    std::array<std::int16_t, 3> m_magnetometer{};
    double m_fixedSoundSpeed = kDefaultFixedSoundSpeed;
    double m_salinity = kDefaultSalinity;
    bool m_useFixedSoundSpeed = false;
    AnalogInputMode m_input1 = AnalogInputMode::None;
    AnalogInputMode m_input2 = AnalogInputMode::None;
};

} // namespace kestra
