#pragma once
// The words of the user configuration that the instrument acts on, and its
// check of a configuration written with "CC".

#include "sim/SimIdentity.h"

#include <cstdint>

namespace kestra::sim {

namespace user {
inline constexpr std::size_t TimingWord4 = 10;
inline constexpr std::size_t Pings = 14;
inline constexpr std::size_t SamplePeriod = 16;
inline constexpr std::size_t Beams = 18;
inline constexpr std::size_t TimingControl = 20;
inline constexpr std::size_t ImuType = 24;
inline constexpr std::size_t CompassRate = 30;
inline constexpr std::size_t Coordinates = 32;
inline constexpr std::size_t Cells = 34;
inline constexpr std::size_t BurstInterval = 38;
inline constexpr std::size_t Name = 40;
inline constexpr std::size_t NameBytes = 6;
inline constexpr std::size_t WrapMode = 46;
inline constexpr std::size_t StartTime = 48;
inline constexpr std::size_t ModeWord = 58;
inline constexpr std::size_t SoundSpeed = 60;
inline constexpr std::size_t AnalogSelect = 70;
inline constexpr std::size_t Salinity = 74;
inline constexpr std::size_t Comment = 256;
inline constexpr std::size_t Lag1 = 448;
inline constexpr std::size_t Lag2 = 450;
inline constexpr std::size_t SamplesPerBurst = 452;
inline constexpr std::size_t StartCommand = 464;
inline constexpr std::uint16_t ModeFixedSoundSpeed = 1u << 0;
inline constexpr std::uint16_t ModeTenthMm = 1u << 4;
inline constexpr std::uint16_t ModeImu = 1u << 6;
inline constexpr std::uint16_t TimingStartOnSync = 1u << 9;
} // namespace user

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

// What a configuration asks for, read once.
struct Setup {
    double rateHz = 1.0;
    int beams = 3;
    int coordinates = 1;
    double rangeMs = 1.0;      // nominal velocity range
    double velocityScale = 0.001;
    int samplesPerBurst = 0;   // 0: continuous
    int burstIntervalS = 1;
    bool imu = false;
    std::uint8_t imuKind = 0xC3;
    bool wrap = true;
    int fastAnalog1 = 0, fastAnalog2 = 0; // 1 when sampled with every velocity sample
    bool slowAnalog = false;
};

Setup ReadSetup(const UserImage& user, const SimIdentity& id);

// Bytes per second the measurement puts on the line.
double LineLoad(const Setup& s);

// 0 when the instrument accepts the configuration, else the error code it reports.
std::uint16_t CheckUserConfig(const UserImage& user, const SimIdentity& id);

// A measurement that streams to the line needs the line to carry it.
bool LineTooSlow(const Setup& s, std::int32_t baud);

// Nominal velocity range selected by lag1, in m/s.
double NominalRange(std::uint16_t lag1);

} // namespace kestra::sim
