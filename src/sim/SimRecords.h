/*
 * Samples hold values already scaled to record units, and each Build function turns one sample
 * into a new framed and checksummed byte record.
 */
#pragma once
// Builders of the data records the instrument emits, framed and checksummed.

#include "formats/ByteOrder.h"
#include "sim/SimClock.h"

#include <array>
#include <cstdint>
#include <vector>

namespace kestra::sim {

using Record = std::vector<std::uint8_t>;

struct VelocitySample {
    std::uint8_t counter = 0;
    // BuildVelocity stores bits 16 to 23 as a separate high byte and the low 16 bits as a word.
    std::uint32_t pressure = 0; // 0.001 dbar, 24 bits
    std::uint16_t analog1 = 0, analog2 = 0;
    std::array<std::int16_t, 3> velocity{};
    std::array<std::uint8_t, 3> amplitude{};
    std::array<std::uint8_t, 3> correlation{};
};

struct SystemSample {
    ClockBytes clock{};
    std::uint16_t battery = 0;    // 0.1 V
    std::uint16_t soundSpeed = 0; // 0.1 m/s
    std::int16_t heading = 0, pitch = 0, roll = 0; // 0.1 degree
    std::int16_t temperature = 0; // 0.01 degC
    std::uint8_t error = 0, status = 0;
    std::uint16_t analog = 0;
};

struct SensorSample {
    std::uint16_t battery = 0;
    std::int16_t heading = 0, pitch = 0, roll = 0;
    std::uint32_t pressure = 0; // 0.001 dbar
    // BuildSensor keeps only the low bit of status, in the pressure's high byte, which drops
    // pressure bit 16.
    std::uint8_t status = 0;
    std::int16_t temperature = 0;
    std::array<std::int16_t, 3> mag{};
};

struct ImuSample {
    std::uint8_t counter = 0;
    // The kind decides whether c and orientation are packed and the record length; a kind with no
    // known length is laid out as the default kind.
    std::uint8_t kind = 0xC3;
    std::array<float, 3> a{}, b{}, c{}; // by kind: dAng/dVel, accel/rate/mag...
    std::array<float, 9> orientation{};
    std::uint32_t timer = 0;
};

Record BuildVelocityHeader(const ClockBytes& clock, std::uint16_t samples,
                           const std::array<std::uint8_t, 4>& noise,
                           const std::array<std::uint8_t, 4>& noiseCorrelation);
// Beams are clamped to between 1 and kMaxBeams, and the record length follows from that count.
Record BuildVelocity(const VelocitySample& s, int beams);
Record BuildSystem(const SystemSample& s);
Record BuildSensor(const SensorSample& s);
// Amplitude profiles, one of `samplesPerBeam` bytes per beam.
Record BuildProbeCheck(std::uint16_t firstIndex, const std::vector<std::vector<std::uint8_t>>& profiles);
Record BuildImu(const ImuSample& s);

} // namespace kestra::sim
