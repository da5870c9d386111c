// Accessors and calculator encoders of the user configuration image.
#include "formats/ZorvConf.h"

#include "formats/FixedText.h"
#include "formats/SoundSpeed.h"
#include "formats/SystemTimeClock.h"

#include <algorithm>

namespace kestra {

namespace {

// Valid timing words are 1..5. An invalid n makes the getter return 0 and the setter do nothing.
bool ValidTimingWord(int n) { return n >= 1 && n <= kTimingWordCount; }
// n = 1 gives offset 4 and n = 5 gives offset 12.
std::size_t TimingWordOffset(int n) { return UserOffset::TimingWord1 + 2 * static_cast<std::size_t>(n - 1); }

constexpr int kLagRatioWords = 3;
// Valid indexes 1..3 map to System35..37 at 442, 444 and 446.
bool ValidLagRatio(int which) { return which >= 1 && which <= kLagRatioWords; }
std::size_t LagRatioOffset(int which) { return UserOffset::LagRatio1 + 2 * static_cast<std::size_t>(which - 1); }

} // namespace

// Each use defines a getter and setter pair for one plain 16-bit user word. The macro is undefined
// after the list so that it cannot leak into later code.
#define KESTRA_USER_U16(Name, Offset)                                                              \
    std::uint16_t CZorvConf::Get##Name() const { return GetU16(m_user, UserOffset::Offset); }     \
    void CZorvConf::Set##Name(std::uint16_t v) { PutU16(m_user, UserOffset::Offset, v); }

KESTRA_USER_U16(Pings, Pings)
KESTRA_USER_U16(SamplePeriod, SamplePeriod)
KESTRA_USER_U16(Beams, Beams)
KESTRA_USER_U16(TimingControl, TimingControl)
KESTRA_USER_U16(PowerControl, PowerControl)
KESTRA_USER_U16(ImuDataTypeWord, ImuDataType)
KESTRA_USER_U16(CompassUpdateRate, CompassUpdateRate)
KESTRA_USER_U16(CoordinateSystem, CoordinateSystem)
KESTRA_USER_U16(Cells, Cells)
KESTRA_USER_U16(SamplingVolumeWord, SamplingVolume)
KESTRA_USER_U16(BurstInterval, BurstInterval)
KESTRA_USER_U16(WrapMode, WrapMode)
KESTRA_USER_U16(Mode, Mode)
KESTRA_USER_U16(SoundSpeedWord, SoundSpeed)
KESTRA_USER_U16(TestMode, TestMode)
KESTRA_USER_U16(AnalogInputSelect, AnalogInputSelect)
KESTRA_USER_U16(ConfigurationVersion, ConfigurationVersion)
KESTRA_USER_U16(AssumedDuration, AssumedDuration)
KESTRA_USER_U16(CarriedProcessingWord, CarriedProcessingWord)
KESTRA_USER_U16(VelocityScaleWord, VelocityScale)
KESTRA_USER_U16(System33, System33)
KESTRA_USER_U16(System34, System34)
KESTRA_USER_U16(Lag1, Lag1)
KESTRA_USER_U16(Lag2, Lag2)
KESTRA_USER_U16(SamplesPerBurst, SamplesPerBurst)
KESTRA_USER_U16(PingCountWord, PingCount)
KESTRA_USER_U16(AnalogOutputScale, AnalogOutputScale)
KESTRA_USER_U16(System43, System43)
KESTRA_USER_U16(System45, System45)
KESTRA_USER_U16(StartCommand, StartCommand)
KESTRA_USER_U16(RetrievalFlags, RetrievalFlags)

#undef KESTRA_USER_U16

std::uint16_t CZorvConf::GetTimingWord(int n) const
{
    // A 0 from an invalid n cannot be told apart from a stored 0.
    return ValidTimingWord(n) ? GetU16(m_user, TimingWordOffset(n)) : 0;
}

void CZorvConf::SetTimingWord(int n, std::uint16_t v)
{
    if (ValidTimingWord(n)) PutU16(m_user, TimingWordOffset(n), v);
}

int CZorvConf::GetPowerLevel() const
{
    // Masks before shifting, so neighbouring timing control bits never leak into the level. For
    // example, 0x00E0 gives 3.
    return (GetTimingControl() & TimingControlBit::PowerLevelMask) >> TimingControlBit::PowerLevelShift;
}

bool CZorvConf::IsSyncOutputOwn() const { return GetTimingControl() & TimingControlBit::SyncOutputOwn; }
bool CZorvConf::IsSampleOnSync() const { return GetTimingControl() & TimingControlBit::SampleOnSync; }
bool CZorvConf::IsStartOnSync() const { return GetTimingControl() & TimingControlBit::StartOnSync; }

std::uint8_t CZorvConf::GetImuMagFilterSize() const { return GetU8(m_user, UserOffset::ImuMagFilterSize); }
void CZorvConf::SetImuMagFilterSize(std::uint8_t v) { PutU8(m_user, UserOffset::ImuMagFilterSize, v); }
std::uint8_t CZorvConf::GetImuGyroAccFilterSize() const { return GetU8(m_user, UserOffset::ImuGyroAccFilterSize); }
void CZorvConf::SetImuGyroAccFilterSize(std::uint8_t v) { PutU8(m_user, UserOffset::ImuGyroAccFilterSize, v); }
std::uint16_t CZorvConf::GetReserved13() const { return GetU16(m_user, UserOffset::Reserved13); }

std::string CZorvConf::GetDeploymentName() const
{
    return GetFixedText(m_user, UserOffset::DeploymentName, UserOffset::DeploymentNameLength);
}

void CZorvConf::SetDeploymentName(std::string_view name)
{
    PutFixedText(m_user, UserOffset::DeploymentName, UserOffset::DeploymentNameLength, name);
}

std::array<std::uint8_t, 6> CZorvConf::GetDeploymentStartTimeBytes() const
{
    std::array<std::uint8_t, 6> b{};
    // Copies the six raw BCD bytes at 48..53 without decoding them.
    std::copy_n(m_user.begin() + UserOffset::DeploymentStartTime, b.size(), b.begin());
    return b;
}

void CZorvConf::SetDeploymentStartTimeBytes(const std::array<std::uint8_t, 6>& bcd)
{
    std::copy(bcd.begin(), bcd.end(), m_user.begin() + UserOffset::DeploymentStartTime);
}

void CZorvConf::SetDeploymentStartTime(const ConfClockFields& t)
{
    // The six encoded bytes replace the stored start time as a whole.
    SetDeploymentStartTimeBytes(EncodeClock(t.year, t.month, t.day, t.hour, t.minute, t.second));
}

std::uint32_t CZorvConf::GetDiagnosticsInterval() const { return GetU32(m_user, UserOffset::DiagnosticsInterval); }
void CZorvConf::SetDiagnosticsInterval(std::uint32_t v) { PutU32(m_user, UserOffset::DiagnosticsInterval, v); }

bool CZorvConf::UsesFixedSoundSpeed() const { return GetMode() & ModeBit::FixedSoundSpeed; }
bool CZorvConf::IsAnalogOutputEnabled() const { return GetMode() & ModeBit::AnalogOutput; }
bool CZorvConf::IsAlternativeOutputFormat() const { return GetMode() & ModeBit::AlternativeFormat; }
// After this bit changes, call UpdateVelocityScaleWords so that System32 matches it.
// AnalogOutputScale is read back with this bit too.
bool CZorvConf::UsesTenthMmScaling() const { return GetMode() & ModeBit::TenthMmScaling; }
bool CZorvConf::IsImuEnabled() const { return GetMode() & ModeBit::Imu; }
bool CZorvConf::IsAnalogInputPowerEnabled() const { return GetMode() & ModeBit::AnalogInputPower; }

double CZorvConf::GetSoundSpeed() const { return DecodeSoundSpeedWord(GetSoundSpeedWord()); }
// For example, 1500 m/s gives round(1500 * 16384 / 1500) = 16384.
void CZorvConf::SetSoundSpeed(double metresPerSecond) { SetSoundSpeedWord(EncodeSoundSpeedWord(metresPerSecond)); }

std::uint16_t CZorvConf::GetDiagnosticsSamples() const { return GetU16(m_user, UserOffset::DiagnosticsSamples); }
std::uint16_t CZorvConf::GetDiagnosticsBeamsCell() const { return GetU16(m_user, UserOffset::DiagnosticsBeamsCell); }
std::uint16_t CZorvConf::GetDiagnosticsPings() const { return GetU16(m_user, UserOffset::DiagnosticsPings); }

AnalogInputModes CZorvConf::GetAnalogInputModes() const { return DecodeAnalogInputSelect(GetAnalogInputSelect()); }

void CZorvConf::SetAnalogInputModes(AnalogInputMode input1, AnalogInputMode input2)
{
    SetAnalogInputSelect(EncodeAnalogInputSelect(input1, input2));
}

std::uint16_t CZorvConf::GetSalinityWord() const { return GetU16(m_user, UserOffset::Salinity); }
double CZorvConf::GetSalinity() const { return DecodeSalinityWord(GetSalinityWord()); }

// For example, 35 ppt stores 350, and the sound speed table is regenerated from the same salinity.
void CZorvConf::SetSalinity(double ppt)
{
    PutU16(m_user, UserOffset::Salinity, EncodeSalinityWord(ppt));
    // A negative salinity is stored as 0, and the table follows what is stored.
    const auto table = SoundSpeedTable(std::max(ppt, 0.0));
    // Entry i goes to 76 + 2 * i, one word per table entry.
    for (std::size_t i = 0; i < table.size(); ++i) PutU16(m_user, UserOffset::SoundSpeedTable + 2 * i, table[i]);
}

std::uint16_t CZorvConf::GetSoundSpeedTableEntry(int i) const
{
    // An index outside 0..89 returns 0 instead of reading past the table.
    if (i < 0 || i >= kSoundSpeedTableEntries) return 0;
    return GetU16(m_user, UserOffset::SoundSpeedTable + 2 * static_cast<std::size_t>(i));
}

std::string CZorvConf::GetComment() const { return GetFixedText(m_user, UserOffset::Comment, UserOffset::CommentLength); }

void CZorvConf::SetComment(std::string_view text)
{
    PutFixedText(m_user, UserOffset::Comment, UserOffset::CommentLength, text);
}

std::uint16_t CZorvConf::GetLagRatioWord(int which) const
{
    return ValidLagRatio(which) ? GetU16(m_user, LagRatioOffset(which)) : 0;
}

void CZorvConf::SetLagRatioWord(int which, std::uint16_t v)
{
    if (ValidLagRatio(which)) PutU16(m_user, LagRatioOffset(which), v);
}

std::uint16_t CZorvConf::GetSystem44() const { return GetU16(m_user, UserOffset::System44); }

std::array<std::int16_t, 8> CZorvConf::GetConstantBlock() const
{
    std::array<std::int16_t, 8> a{};
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = GetI16(m_user, UserOffset::ConstantBlock + 2 * i);
    return a;
}

double CZorvConf::GetNominalVelocityRange() const { return NominalVelocityRange(GetLag1()); }
int CZorvConf::GetNominalVelocityRangeIndex() const { return NominalVelocityRangeIndex(GetLag1()); }

int CZorvConf::GetAnalogOutputFullRangeIndex() const
{
    // Decoded with the current Mode bit, so toggling the tenth-mm bit without rewriting System42
    // changes the index that is read back.
    return AnalogOutputFullRangeIndex(GetAnalogOutputScale(), UsesTenthMmScaling());
}

// Call this after changing Lag1, Lag2 or the tenth-mm bit. For example, lag1 60 without tenth-mm
// gives 1.44e12 / (60 * 2.4e7) = 1000, and lag2 120 gives ratios 0.5, which store as 32768, 16384
// and 8192.
void CZorvConf::UpdateVelocityScaleWords()
{
    const std::uint16_t lag1 = GetLag1();
    const std::uint16_t lag2 = GetLag2();
    SetVelocityScaleWord(VelocityScaleWord(lag1, UsesTenthMmScaling()));
    for (int w = 1; w <= kLagRatioWords; ++w) SetLagRatioWord(w, LagRatioWord(lag1, lag2, w));
}

// Call this after changing the sample period, timing word 4, beams or Lag2. For example, sample
// period 5120, timing word 16384 and 2 beams give 10 / 2 = 5. With a nonzero lag2 that is halved
// to 2.5, which rounds half away from zero to 3.
void CZorvConf::UpdatePingCountWord()
{
    SetPingCountWord(PingCountWord(GetSamplePeriod(), GetTimingWord(4), GetBeams(), GetLag2()));
}

} // namespace kestra
