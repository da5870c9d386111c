#pragma once
// What the instrument takes from its user configuration, and its check of a
// configuration written with "CC".

#include "formats/INSData.h"
#include "sim/SimIdentity.h"

#include <cstdint>

namespace kestra::sim {

// Error codes the instrument reports through "GE".
namespace conferr {
inline constexpr std::uint16_t None = 0;
inline constexpr std::uint16_t InvalidLag1 = 6;
inline constexpr std::uint16_t InvalidSamplingRate = 14;
inline constexpr std::uint16_t InvalidPings = 16;
inline constexpr std::uint16_t TooManyCells = 17;
inline constexpr std::uint16_t EnuWithoutCompass = 20;
inline constexpr std::uint16_t BurstIntervalTooSmall = 21;
inline constexpr std::uint16_t InvalidUserConfig = 101;
inline constexpr std::uint16_t RecorderFilesExceeded = 139;
inline constexpr std::uint16_t BaudTooLow = 147;
inline constexpr std::uint16_t InvalidHeadChecksum = 204;
inline constexpr std::uint16_t ImuMissing = 400;
inline constexpr std::uint16_t ImuWithStartOnSync = 401;
inline constexpr std::uint16_t ImuFormat = 402;
} // namespace conferr

// Coordinate system codes of the user configuration.
namespace coords {
inline constexpr int Enu = 0;
inline constexpr int Xyz = 1;
inline constexpr int Beam = 2;
} // namespace coords

// What a configuration asks for, read once.
struct Setup {
    double rateHz = 1.0;
    int beams = 3;
    int coordinates = coords::Xyz;
    double rangeMs = 1.0;      // nominal velocity range
    double velocityScale = 0.001;
    int samplesPerBurst = 0;   // 0: continuous
    int burstIntervalS = 1;
    bool imu = false;
    std::uint8_t imuKind = InertialKind::AhrsC3;
    bool wrap = true;
    bool fastAnalog1 = false, fastAnalog2 = false; // sampled with every velocity sample
    bool slowAnalog = false;
};

// The instrument's images with `user` as the user configuration.
CZorvConf WithUserConfig(const SimIdentity& id, const UserImage& user);

Setup ReadSetup(const UserImage& user, const SimIdentity& id);

// Bytes per second the measurement puts on the line.
double LineLoad(const Setup& s);

// 0 when the instrument accepts the configuration, else the error code it reports.
std::uint16_t CheckUserConfig(const UserImage& user, const SimIdentity& id);

// A measurement that streams to the line needs the line to carry it.
bool LineTooSlow(const Setup& s, std::int32_t baud);

} // namespace kestra::sim
