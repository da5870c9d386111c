// Accessors of the hardware and head configuration images.
#include "formats/SdCardRecorder.h"
#include "formats/ZorvConf.h"

#include "formats/FixedText.h"

#include <algorithm>

namespace kestra {

namespace {

// Reads N consecutive signed 16-bit words, word i at off + 2*i. For example, N = 9 at offset 30
// covers bytes 30..47, so off + 2*N must stay within the image.
template <std::size_t N>
std::array<std::int16_t, N> GetI16Array(ByteSpan b, std::size_t off)
{
    std::array<std::int16_t, N> a{};
    for (std::size_t i = 0; i < N; ++i) a[i] = GetI16(b, off + 2 * i);
    return a;
}

// Writes with the same layout that GetI16Array reads.
template <std::size_t N>
void PutI16Array(MutableByteSpan b, std::size_t off, const std::array<std::int16_t, N>& a)
{
    for (std::size_t i = 0; i < N; ++i) PutI16(b, off + 2 * i, a[i]);
}

// The extended recorder size needs firmware above this.
constexpr double kSdCardRecorderAboveFirmware = 3.1;
// Families 0 through 3 inclusive can carry the SD card recorder.
constexpr int kLastFamilyWithSdCardRecorder = 3;
// The recorder size words count in units of 65536.
constexpr std::uint64_t kRecorderSizeUnit = 65536;

} // namespace

// ---- hardware ----

std::string CZorvConf::GetSerialNumber() const
{
    return GetFixedText(m_hardware, HwOffset::SerialNumber, HwOffset::SerialNumberLength);
}

std::uint16_t CZorvConf::GetLoggerModuleId() const { return GetU16(m_hardware, HwOffset::LoggerModuleId); }

std::string CZorvConf::GetLoggerFirmwareVersion() const
{
    return GetFixedText(m_hardware, HwOffset::LoggerFirmware, HwOffset::LoggerFirmwareLength);
}

std::uint16_t CZorvConf::GetBoardFlags() const { return GetU16(m_hardware, HwOffset::BoardFlags); }
// Each flag getter tests a single bit of BoardFlags, and any nonzero result converts to true.
bool CZorvConf::HasLoggerModule() const { return GetBoardFlags() & HwBit::LoggerModule; }
bool CZorvConf::IsSdCardWriteProtected() const { return GetBoardFlags() & HwBit::SdWriteProtected; }
bool CZorvConf::IsSdCardInserted() const { return GetBoardFlags() & HwBit::SdInserted; }
bool CZorvConf::IsSdCardReady() const { return GetBoardFlags() & HwBit::SdReady; }
bool CZorvConf::IsSdCardSdhc() const { return GetBoardFlags() & HwBit::SdIsSdhc; }
bool CZorvConf::IsSdCardSupported() const { return GetBoardFlags() & HwBit::SdSupported; }
// Only bit 14 is consulted, so only two IMU models are told apart: 1 when the bit is set,
// otherwise 0.
int CZorvConf::GetImuSensorModel() const { return (GetBoardFlags() & HwBit::ImuModelCv5) ? 1 : 0; }

std::uint16_t CZorvConf::GetAnalogInput1Gain() const { return GetU16(m_hardware, HwOffset::AnalogInput1Gain); }
std::uint16_t CZorvConf::GetAnalogInput1Offset() const { return GetU16(m_hardware, HwOffset::AnalogInput1Offset); }
std::uint16_t CZorvConf::GetAnalogInput2Gain() const { return GetU16(m_hardware, HwOffset::AnalogInput2Gain); }
std::uint16_t CZorvConf::GetAnalogInput2Offset() const { return GetU16(m_hardware, HwOffset::AnalogInput2Offset); }
std::uint16_t CZorvConf::GetInternalCodeVersion() const { return GetU16(m_hardware, HwOffset::InternalCodeVersion); }
std::uint16_t CZorvConf::GetHardwareRevision() const { return GetU16(m_hardware, HwOffset::HardwareRevision); }
// Raw word. GetRecorderSize scales it, and with an SD card recorder extends it with bits of the
// status word.
std::uint16_t CZorvConf::GetRecorderSizeWord() const { return GetU16(m_hardware, HwOffset::RecorderSize); }
std::uint16_t CZorvConf::GetStatus() const { return GetU16(m_hardware, HwOffset::Status); }
std::uint16_t CZorvConf::GetVariantTag() const { return GetU16(m_hardware, HwOffset::VariantTag); }
std::uint8_t CZorvConf::GetSyncDataOutDelay() const { return GetU8(m_hardware, HwOffset::SyncDataOutDelay); }
std::uint8_t CZorvConf::GetSyncPowerDownDelay() const { return GetU8(m_hardware, HwOffset::SyncPowerDownDelay); }
std::uint16_t CZorvConf::GetSerialOutputTiming() const { return GetU16(m_hardware, HwOffset::SerialOutputTiming); }

std::string CZorvConf::GetFirmwareVersionText() const
{
    return GetFixedText(m_hardware, HwOffset::FirmwareVersion, HwOffset::FirmwareVersionLength);
}

double CZorvConf::GetFirmwareVersion() const
{
    // Text that does not parse gives 0, which is never above kSdCardRecorderAboveFirmware, so
    // HasSdCardRecorder is then false.
    return FirmwareVersionNumber(GetFirmwareVersionText());
}

// Without an SD card recorder, a size word of 512 gives 512 * 65536 = 33554432. With one, high 1
// and low 0 give (65536 + 0) * 65536 = 4294967296. That is already beyond 32 bits, hence the
// 64-bit arithmetic.
std::uint64_t CZorvConf::GetRecorderSize() const
{
    const std::uint64_t low = GetRecorderSizeWord();
    if (HasSdCardRecorder(*this)) {
        // Shifting the 16-bit status word right by 12 leaves bits 12..15 as a value from 0 to 15.
        // The low bits of the same word carry the power-output and calibration flags.
        const std::uint64_t high = GetStatus() >> HwBit::RecorderSizeHighShift;
        return (high * kRecorderSizeUnit + low) * kRecorderSizeUnit;
    }
    return low * kRecorderSizeUnit;
}

PowerOutputKind CZorvConf::GetPowerOutput() const
{
    // The battery bit is checked first, so it wins when both power bits are set. With neither bit
    // set the result is 5 V.
    const std::uint16_t s = GetStatus();
    if (s & HwBit::PowerOutputBattery) return PowerOutputKind::Battery;
    if (s & HwBit::PowerOutput12V) return PowerOutputKind::Volt12;
    return PowerOutputKind::Volt5;
}

bool CZorvConf::HasAnalogInputCalibration() const { return GetStatus() & HwBit::AnalogInputCalibration; }

// ---- head ----

std::uint16_t CZorvConf::GetHeadFlags() const { return GetU16(m_head, HeadOffset::Flags); }
bool CZorvConf::HasPressureSensor() const { return GetHeadFlags() & HeadBit::PressureSensor; }
bool CZorvConf::HasCompass() const { return GetHeadFlags() & HeadBit::Compass; }
bool CZorvConf::HasTiltSensor() const { return GetHeadFlags() & HeadBit::TiltSensor; }
int CZorvConf::GetSystem1() const { return (GetHeadFlags() & HeadBit::System1) ? 1 : 0; }
bool CZorvConf::HasImuSensor() const { return GetHeadFlags() & HeadBit::Imu; }
bool CZorvConf::HasOffsetRegister() const { return GetHeadFlags() & HeadBit::OffsetRegister; }

std::uint16_t CZorvConf::GetHeadFrequency() const
{
    // Read corrected; the image itself stays as the head sent it so that it
    // can be written back unchanged with its checksum.
    const std::uint16_t f = GetU16(m_head, HeadOffset::Frequency);
    // Only the exact value 200 is remapped. Every other frequency is returned as stored.
    return f == kHeadFrequencyMisreported ? kHeadFrequencyCorrected : f;
}

std::uint16_t CZorvConf::GetHeadType() const { return GetU16(m_head, HeadOffset::HeadType); }

std::string CZorvConf::GetHeadSerialNumber() const
{
    return GetFixedText(m_head, HeadOffset::SerialNumber, HeadOffset::SerialNumberLength);
}

std::array<std::int16_t, 9> CZorvConf::GetTransformationMatrix() const
{
    return GetI16Array<9>(m_head, HeadOffset::TransformationMatrix);
}

void CZorvConf::SetTransformationMatrix(const std::array<std::int16_t, 9>& m)
{
    PutI16Array(m_head, HeadOffset::TransformationMatrix, m);
}

std::array<std::uint16_t, 4> CZorvConf::GetPressureCalibration() const
{
    std::array<std::uint16_t, 4> a{};
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = GetU16(m_head, HeadOffset::PressureCalibration + 2 * i);
    return a;
}

std::uint16_t CZorvConf::GetPressureMultiplier() const { return GetU16(m_head, HeadOffset::PressureMultiplier); }
std::uint16_t CZorvConf::GetPressureScale() const { return GetU16(m_head, HeadOffset::PressureScale); }
std::uint16_t CZorvConf::GetPressureOffset() const { return GetU16(m_head, HeadOffset::PressureOffset); }
void CZorvConf::SetPressureOffset(std::uint16_t counts) { PutU16(m_head, HeadOffset::PressureOffset, counts); }
std::int16_t CZorvConf::GetTemperatureOffset() const { return GetI16(m_head, HeadOffset::TemperatureOffset); }
void CZorvConf::SetTemperatureOffset(std::int16_t v) { PutI16(m_head, HeadOffset::TemperatureOffset, v); }

std::array<std::int16_t, 9> CZorvConf::GetMagnetometerMatrix() const
{
    return GetI16Array<9>(m_head, HeadOffset::MagnetometerMatrix);
}

void CZorvConf::SetMagnetometerMatrix(const std::array<std::int16_t, 9>& m)
{
    PutI16Array(m_head, HeadOffset::MagnetometerMatrix, m);
}

std::array<std::int16_t, 3> CZorvConf::GetHardIronOffsets() const
{
    return GetI16Array<3>(m_head, HeadOffset::HardIronOffsets);
}

void CZorvConf::SetHardIronOffsets(const std::array<std::int16_t, 3>& v)
{
    PutI16Array(m_head, HeadOffset::HardIronOffsets, v);
}

std::uint16_t CZorvConf::GetTemperatureGain() const { return GetU16(m_head, HeadOffset::TemperatureGain); }
std::uint16_t CZorvConf::GetSamplingVolumePosition() const { return GetU16(m_head, HeadOffset::SamplingVolumePosition); }
std::uint16_t CZorvConf::GetHeadBeams() const { return GetU16(m_head, HeadOffset::Beams); }

// The effective count is the smaller of the user-configured beams and the head's beams, so a user
// setting of 4 on a 3-beam head gives 3.
std::uint16_t CZorvConf::GetEffectiveBeams() const { return std::min(GetBeams(), GetHeadBeams()); }

// All three tests must pass: family in 0..3, firmware strictly above 3.1 (so exactly 3.1 fails),
// and the logger module bit set. Short-circuiting means the firmware text is not parsed when the
// family is out of range.
bool HasSdCardRecorder(const CZorvConf& conf)
{
    const int family = conf.GetFamily();
    return family >= 0 && family <= kLastFamilyWithSdCardRecorder &&
           conf.GetFirmwareVersion() > kSdCardRecorderAboveFirmware && conf.HasLoggerModule();
}

} // namespace kestra
