#pragma once
// Byte offsets and scalings of the data records the Kestra sends.

#include <cstddef>
#include <cstdint>

namespace kestra {

namespace VelocityHeaderLayout { // id 0x12
inline constexpr std::size_t Bytes = 42;
inline constexpr std::size_t Clock = 4;
inline constexpr std::size_t AnnouncedSamples = 10;
inline constexpr std::size_t NoiseAmplitude = 12;   // uint8[4]
inline constexpr std::size_t NoiseCorrelation = 16; // uint8[4]
inline constexpr std::size_t NoiseBeams = 4;
} // namespace VelocityHeaderLayout

namespace VelocityLayout { // id 0x10, 4 * beams + 12 bytes
inline constexpr std::size_t AnalogInput2Low = 2;
inline constexpr std::size_t SampleCounter = 3;
inline constexpr std::size_t PressureHigh = 4;
inline constexpr std::size_t AnalogInput2High = 5;
inline constexpr std::size_t PressureLow = 6;
inline constexpr std::size_t AnalogInput1 = 8;
inline constexpr std::size_t Velocity = 10; // int16 per beam, then amplitudes, then correlations
} // namespace VelocityLayout

namespace SystemDataLayout { // id 0x11
inline constexpr std::size_t Bytes = 28;
inline constexpr std::size_t Clock = 4;
inline constexpr std::size_t Battery = 10;
inline constexpr std::size_t SoundSpeed = 12;
inline constexpr std::size_t Heading = 14;
inline constexpr std::size_t Pitch = 16;
inline constexpr std::size_t Roll = 18;
inline constexpr std::size_t Temperature = 20;
inline constexpr std::size_t Error = 22;
inline constexpr std::size_t Status = 23;
inline constexpr std::size_t SlowAnalogInput = 24;
} // namespace SystemDataLayout

namespace CompassSensorLayout { // id 0x02
inline constexpr std::size_t Bytes = 32;
inline constexpr std::size_t Battery = 4;
inline constexpr std::size_t Heading = 6;
inline constexpr std::size_t Pitch = 8;
inline constexpr std::size_t Roll = 10;
inline constexpr std::size_t PressureHigh = 12; // also the status, sign-extended
inline constexpr std::size_t PressureLow = 14;
inline constexpr std::size_t Temperature = 16;
inline constexpr std::size_t Magnetometer = 18; // int16[3]
} // namespace CompassSensorLayout

namespace ProbeCheckLayout { // id 0x07
inline constexpr std::size_t SamplesPerBeam = 4;
inline constexpr std::size_t FirstSampleIndex = 6;
inline constexpr std::size_t Profiles = 8;
} // namespace ProbeCheckLayout

namespace InertialLayout { // id 0x71
inline constexpr std::size_t EnsembleCounter = 4;
inline constexpr std::size_t PacketKind = 5;
inline constexpr std::size_t PacketData = 6;
} // namespace InertialLayout

namespace Scale {
inline constexpr double Battery = 0.1;      // V per count
inline constexpr double SoundSpeed = 0.1;   // m/s per count
inline constexpr double Angle = 0.1;        // degree per count
inline constexpr double Temperature = 0.01; // degree C per count
inline constexpr double Pressure = 0.001;   // dbar per count
inline constexpr double Snr = 0.43;         // dB per amplitude count above noise
inline constexpr double DbarPerBar = 10.0;
inline constexpr double StandardGravity = 9.80665; // m/s^2 per g
} // namespace Scale

} // namespace kestra
