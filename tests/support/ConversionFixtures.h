#pragma once
// Binary data files for conversion tests, built record by record.

#include "formats/ZorvConf.h"
#include "RecordBuilder.h"

#include <array>
#include <string>
#include <vector>

namespace kestra::test {

struct FixtureSetup {
    int beams = 3;
    int headBeams = 0; // 0: as many as the user configuration
    bool tenthMm = false;
    bool imu = false;
    std::uint16_t imuType = 0xC3;
    std::uint16_t coordinates = 1; // XYZ
    std::uint16_t samplePeriod = 64;
    std::uint16_t boardFlags = 0;
    const char* firmware = "3.42";
};

struct ClockTime {
    int year = 2024, month = 6, day = 15, hour = 12, minute = 30, second = 0;
};

// The configuration images of a fixture file.
CZorvConf MakeFixtureConf(const FixtureSetup& setup);
// Hardware, head and user images back to back.
Bytes ConfigHeader(const CZorvConf& conf);

Bytes SystemData(const ClockTime& t, std::uint16_t battery = 120, std::uint16_t soundSpeed = 15000,
                 std::int16_t heading = 900, std::int16_t pitch = -15, std::int16_t roll = 5,
                 std::int16_t temperature = 2050, std::uint8_t error = 0, std::uint8_t status = 0x30,
                 std::uint16_t analog = 7);
Bytes VelocityHeader(const ClockTime& t, std::uint16_t samples = 10,
                     std::array<std::uint8_t, 3> noise = {40, 41, 42},
                     std::array<std::uint8_t, 3> correlation = {1, 2, 3});

struct VelocitySample {
    std::uint8_t counter = 0;
    std::array<std::int16_t, 3> velocity{-1234, 500, 0};
    std::array<std::uint8_t, 3> amplitude{145, 45, 100};
    std::array<std::uint8_t, 3> correlation{90, 80, 70};
    std::uint8_t pressureHigh = 1;
    std::uint16_t pressureLow = 0x86A0;
    std::uint16_t analog1 = 1000;
    std::uint16_t analog2 = 0x1234;
};
Bytes Velocity(const VelocitySample& s, int beams = 3);

// An inertial record of `type` with floats 0.1 * (i + 1) and the given timer.
Bytes Inertial(std::uint8_t type, std::uint8_t counter, std::uint32_t timer);
// The floats Inertial() stores.
float InertialFloat(int index);
// The orientation matrix floats of Inertial() for 0xC3: a rotation.
std::array<float, 9> InertialOrientation();

// A probe check record of `samples` per beam; with a boundary, each profile
// rises sharply at `boundaryAt`.
Bytes ProbeCheck(int beams, std::uint16_t samples, int boundaryAt);

void Append(Bytes& file, const Bytes& part);
void WriteFile(const std::string& path, const Bytes& bytes);
// Lines of a text output without their CR LF; fails the test on a line that
// does not end in CR LF.
std::vector<std::string> ReadLines(const std::string& path);

} // namespace kestra::test
