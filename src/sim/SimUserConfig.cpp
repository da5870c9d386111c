#include "sim/SimUserConfig.h"

#include "formats/ByteOrder.h"
#include "formats/RecordFraming.h"
#include "formats/RecordIds.h"

#include <algorithm>

namespace kestra::sim {

double NominalRange(std::uint16_t lag1)
{
    if (lag1 <= 12) return 7.0;
    if (lag1 <= 20) return 4.0;
    if (lag1 <= 30) return 2.0;
    if (lag1 <= 50) return 1.0;
    if (lag1 <= 130) return 0.3;
    if (lag1 <= 300) return 0.1;
    if (lag1 <= 2000) return 0.01;
    return 0.3;
}

Setup ReadSetup(const UserImage& u, const SimIdentity& id)
{
    Setup s;
    const std::uint16_t period = GetU16(u, user::SamplePeriod);
    s.rateHz = period == 0 ? 1.0 : 512.0 / period;
    s.beams = std::clamp<int>(std::min<int>(GetU16(u, user::Beams), id.HeadBeams()), 1, 3);
    s.coordinates = GetU16(u, user::Coordinates);
    const std::uint16_t mode = GetU16(u, user::ModeWord);
    s.rangeMs = NominalRange(GetU16(u, user::Lag1));
    s.velocityScale = (mode & user::ModeTenthMm) ? 0.0001 : 0.001;
    s.samplesPerBurst = GetU16(u, user::SamplesPerBurst);
    s.burstIntervalS = std::max<int>(1, GetU16(u, user::BurstInterval));
    s.imu = (mode & user::ModeImu) != 0;
    s.imuKind = GetU8(u, user::ImuType);
    s.wrap = GetU16(u, user::WrapMode) != 0;
    const std::uint16_t sel = GetU16(u, user::AnalogSelect);
    for (int slot = 0; slot < 2; ++slot) {
        const int input = (sel >> (4 * slot)) & 0xF;
        if (input == 1) s.fastAnalog1 = 1;
        if (input == 2) s.fastAnalog2 = 1;
    }
    s.slowAnalog = ((sel >> 8) & 0xF) != 0;
    return s;
}

namespace {
std::size_t ImuRecordBytes(std::uint8_t kind)
{
    switch (kind) {
    case 0xC3: return 72;
    case 0xCC: return 86;
    case 0xD2:
    case 0xD3: return 50;
    default: return 0;
    }
}
} // namespace

double LineLoad(const Setup& s)
{
    double perSample = static_cast<double>(GetRecordSize(RecordId::VelocityData, s.beams, 1));
    if (s.imu) perSample += static_cast<double>(ImuRecordBytes(s.imuKind));
    return s.rateHz * perSample + 28.0 + 42.0 / s.burstIntervalS;
}

std::uint16_t CheckUserConfig(const UserImage& u, const SimIdentity& id)
{
    if (u[0] != kSyncByte || u[1] != RecordId::UserConfig || GetU16(u, 2) != u.size() / 2 ||
        !CheckRecord(u))
        return conferr::InvalidUserConfig;
    const std::uint16_t period = GetU16(u, user::SamplePeriod);
    bool periodOk = false;
    for (std::uint16_t p = 8; p <= 512; p *= 2) periodOk = periodOk || p == period;
    if (!periodOk) return conferr::InvalidSamplingRate;
    if (GetU16(u, user::Pings) == 0) return conferr::InvalidPings;
    if (GetU16(u, user::Cells) != 1) return conferr::TooManyCells;
    if (GetU16(u, user::Lag1) == 0) return conferr::InvalidLag1;
    const std::uint16_t beams = GetU16(u, user::Beams);
    if (beams == 0 || beams > 3) return conferr::InvalidUserConfig;
    if (GetU16(u, user::Coordinates) > 2) return conferr::InvalidUserConfig;
    if (GetU16(u, user::Coordinates) == 0 && !id.HasCompass()) return conferr::EnuWithoutCompass;
    const Setup s = ReadSetup(u, id);
    if (s.samplesPerBurst > 0 && s.burstIntervalS < s.samplesPerBurst / s.rateHz)
        return conferr::BurstIntervalTooSmall;
    if (s.imu) {
        if (!id.HasImu()) return conferr::ImuMissing;
        if (GetU16(u, user::TimingControl) & user::TimingStartOnSync) return conferr::ImuWithStartOnSync;
        if (ImuRecordBytes(s.imuKind) == 0) return conferr::ImuFormat;
    }
    return conferr::None;
}

bool LineTooSlow(const Setup& s, std::int32_t baud)
{
    // Ten bits per byte; keep a fifth of the line spare.
    return LineLoad(s) > 0.8 * baud / 10.0;
}

} // namespace kestra::sim
