/*
 * Interprets a user configuration image against the instrument's own images. WithUserConfig
 * overlays the user bytes on a copy of the identity's configuration, and ReadSetup reads rate,
 * beams, burst, IMU and analog settings from that copy into a Setup. CheckUserConfig validates the
 * image in a fixed order and returns the first failing error code. LineLoad and LineTooSlow
 * estimate from a Setup whether the line can carry the data stream.
 */
#include "sim/SimUserConfig.h"

#include "formats/DataRecordLayout.h"
#include "formats/DecodeSettings.h"
#include "formats/INSData.h"
#include "formats/RecordFraming.h"
#include "formats/RecordIds.h"

#include <algorithm>

namespace kestra::sim {

namespace {
// Sample period units per second: the period word is 512 / rate in Hz.
constexpr double kSamplePeriodUnits = 512.0;
// Accepted periods are the powers of two from 8 to 512, i.e. 64, 32, 16, 8, 4, 2 and 1 Hz.
constexpr std::uint16_t kShortestSamplePeriod = 8;  // 64 Hz
constexpr std::uint16_t kLongestSamplePeriod = 512; // 1 Hz
constexpr std::uint16_t kCells = 1;

// The IMU data kind is the low byte of the IMU data-type word.
std::uint8_t ImuKind(const CZorvConf& conf)
{
    return static_cast<std::uint8_t>(conf.GetImuDataTypeWord() & 0xFF);
}
} // namespace

CZorvConf WithUserConfig(const SimIdentity& id, const UserImage& user)
{
    CZorvConf conf = id.conf;
    // Copies the whole user image over the configuration's user image, leaving hardware and head
    // images from the identity.
    std::copy(user.begin(), user.end(), conf.MutableUser().begin());
    return conf;
}

Setup ReadSetup(const UserImage& u, const SimIdentity& id)
{
    const CZorvConf conf = WithUserConfig(id, u);
    const RecordDecodeSettings decode = MakeDecodeSettings(conf);
    Setup s;
    const std::uint16_t period = conf.GetSamplePeriod();
    // Period 8 gives 512 / 8 = 64 Hz; a zero period is read as 1 Hz instead of dividing by zero.
    s.rateHz = period == 0 ? 1.0 : kSamplePeriodUnits / period;
    s.beams = DecodeBeams(decode);
    s.coordinates = conf.GetCoordinateSystem();
    s.rangeMs = conf.GetNominalVelocityRange();
    s.velocityScale = decode.velocityScale;
    s.samplesPerBurst = conf.GetSamplesPerBurst();
    // Held at 1 s or more so LineLoad can divide by it.
    s.burstIntervalS = std::max<int>(1, conf.GetBurstInterval());
    s.imu = conf.IsImuEnabled();
    s.imuKind = ImuKind(conf);
    s.wrap = conf.GetWrapMode() != 0;
    s.fastAnalog1 = decode.input1 == AnalogInputMode::Fast;
    s.fastAnalog2 = decode.input2 == AnalogInputMode::Fast;
    s.slowAnalog = decode.input1 == AnalogInputMode::Slow || decode.input2 == AnalogInputMode::Slow;
    return s;
}

double LineLoad(const Setup& s)
{
    // Bytes per sample are one velocity record for the configured beams, plus one inertial record
    // when the IMU is on.
    double perSample = static_cast<double>(GetRecordSize(RecordId::VelocityData, s.beams, 1));
    if (s.imu) perSample += static_cast<double>(InertialRecordLength(s.imuKind));
    // Velocity bytes scale with the sampling rate, the system data record is added once per
    // second, and the header bytes are spread over the burst interval.
    return s.rateHz * perSample + static_cast<double>(SystemDataLayout::Bytes) +
           static_cast<double>(VelocityHeaderLayout::Bytes) / s.burstIntervalS;
}

std::uint16_t CheckUserConfig(const UserImage& u, const SimIdentity& id)
{
    CZorvConf conf = id.conf;
    // The user image is loaded with checksum verification on; any load failure is reported as
    // InvalidUserConfig before the other checks run.
    conf.SetVerifyChecksums(true);
    if (!conf.LoadUserConfig(u)) return conferr::InvalidUserConfig;
    const std::uint16_t period = conf.GetSamplePeriod();
    bool periodOk = false;
    // The loop tries 8, 16, 32, …, 512 and stops when p reaches 1024, so only those seven periods
    // pass.
    for (std::uint16_t p = kShortestSamplePeriod; p <= kLongestSamplePeriod; p *= 2) periodOk = periodOk || p == period;
    if (!periodOk) return conferr::InvalidSamplingRate;
    if (conf.GetPings() == 0) return conferr::InvalidPings;
    if (conf.GetCells() != kCells) return conferr::TooManyCells;
    if (conf.GetLag1() == 0) return conferr::InvalidLag1;
    const std::uint16_t beams = conf.GetBeams();
    if (beams == 0 || beams > kMaxBeams) return conferr::InvalidUserConfig;
    // Coordinate codes above Beam (2) are rejected.
    if (conf.GetCoordinateSystem() > coords::Beam) return conferr::InvalidUserConfig;
    if (conf.GetCoordinateSystem() == coords::Enu && !conf.HasCompass()) return conferr::EnuWithoutCompass;
    const Setup s = ReadSetup(u, id);
    // A burst must fit its interval: 128 samples at 64 Hz take 2 s, so an interval of 1 s is
    // refused. Continuous sampling (0 samples per burst) skips this check.
    if (s.samplesPerBurst > 0 && s.burstIntervalS < s.samplesPerBurst / s.rateHz)
        return conferr::BurstIntervalTooSmall;
    // The IMU checks run only when the configuration enables the IMU.
    if (s.imu) {
        if (!conf.HasImuSensor()) return conferr::ImuMissing;
        if (conf.IsStartOnSync()) return conferr::ImuWithStartOnSync;
        if (InertialRecordLength(s.imuKind) == 0) return conferr::ImuFormat;
    }
    return conferr::None;
}

// At 19200 baud the limit is 0.8 * 19200 / 10 = 1536 bytes per second.
bool LineTooSlow(const Setup& s, std::int32_t baud)
{
    // Ten bits per byte; keep a fifth of the line spare.
    return LineLoad(s) > 0.8 * baud / 10.0;
}

} // namespace kestra::sim
