/*
 * Builds the simulated instrument's identity from a table of presets. MakePreset finds a preset by
 * name and writes its hardware image, then its head image, then an extended head image when the
 * built configuration reports an offset register; for firmware below 2.0 it turns off the newer
 * commands. The identification strings read eight characters back out of those images, and
 * FactoryUserConfig derives a user image from a copy of the built configuration. Each Build step
 * writes its fields first and updates the image checksum last, so the checksum covers the final
 * contents.
 */
#include "sim/SimIdentity.h"

#include "formats/ByteOrder.h"
#include "formats/FixedText.h"
#include "formats/RecordIds.h"
#include "formats/SystemTime.h"

#include <algorithm>

namespace kestra::sim {

namespace {

// "ID" and "RP" answer with this many characters of the serial numbers.
constexpr std::size_t kIdentificationChars = 8;

// Exactly `width` characters, a NUL shown as a blank.
std::string GetText(ByteSpan b, std::size_t off, std::size_t width)
{
    // Reads exactly `width` bytes from `off` without stopping at a NUL, and a NUL becomes a space:
    // "KST104" followed by two NULs reads "KST104  ".
    std::string s;
    for (std::size_t i = 0; i < width; ++i) {
        const char c = static_cast<char>(b[off + i]);
        s.push_back(c == 0 ? ' ' : c);
    }
    return s;
}

// Sync, id and size word; the checksum is set once the image is filled.
void PutHeader(MutableByteSpan img, std::uint8_t id, std::uint16_t words)
{
    PutU8(img, 0, kSyncByte);
    PutU8(img, 1, id);
    PutU16(img, 2, words);
}

struct PresetTraits {
    std::string_view name;
    std::string_view help;
    std::string_view serial;
    std::string_view firmware;
    std::uint16_t headFlags;
    std::uint16_t boardFlags;
    std::uint16_t recorderUnits; // 65536-byte units, low word
    std::uint16_t recorderHigh;  // extended size, card recorders only
};

// These head flags are used as they are by every preset but three: nocompass drops the compass
// bit, and imu and exthead each add one bit.
constexpr std::uint16_t kPlainHead = HeadBit::PressureSensor | HeadBit::Compass | HeadBit::TiltSensor;

// These names are what --preset accepts and what MakePreset looks up. recorderUnits counts
// 65536-byte units, so 64 gives 4 MB, 32 gives 2 MB, and 0x8000 gives the 2 GB card of sd.
constexpr PresetTraits kPresets[] = {
    {"kestra", "plain Kestra: pressure, compass, tilt, 4 MB recorder, firmware 3.40", "KST10412",
     "3.40", kPlainHead, 0, 64, 0},
    {"imu", "Kestra with an IMU (firmware 3.44)", "KST10577", "3.44", kPlainHead | HeadBit::Imu,
     HwBit::ImuModelCv5, 64, 0},
    {"sd", "Kestra with the SD-card logger module (2 GB card)", "KST10690", "3.52", kPlainHead,
     HwBit::LoggerModule | HwBit::SdInserted | HwBit::SdReady | HwBit::SdIsSdhc | HwBit::SdSupported,
     0x8000, 0},
    {"old", "old firmware 1.37: no \"SB\", no \"GE\", boot loader without \"CR\"", "KST00731",
     "1.37", kPlainHead, 0, 32, 0},
    {"nocalib", "firmware 1.05, older than the magnetic calibrations", "KST00512", "1.05", kPlainHead, 0, 32, 0},
    {"nocompass", "Kestra without compass (XYZ only)", "KST10233", "3.40",
     HeadBit::PressureSensor | HeadBit::TiltSensor, 0, 64, 0},
    {"exthead", "Kestra with an extended head configuration and pressure offset register",
     "KST10801", "3.44", kPlainHead | HeadBit::OffsetRegister, 0, 64, 0},
};

// Factory values of every preset's head and board.
constexpr std::uint16_t kLoggerModuleId = 2207;
constexpr std::string_view kLoggerFirmware = "1.12";
constexpr std::uint16_t kInternalCodeVersion = 0x0137;
constexpr std::uint16_t kHardwareRevision = 4;
constexpr std::uint16_t kHeadFrequencyKHz = 6000;
constexpr std::uint16_t kHeadBeams = 3;
constexpr std::string_view kHeadSerialPrefix = "KSH";
// Beam-to-XYZ matrix of a three-beam down-looking head (x4096).
constexpr std::array<std::int16_t, 9> kTransform = {6461, -3232, -3232, 0, -5596, 5596, 1506, 1506, 1506};
constexpr std::uint16_t kPressureScale = 1000;
constexpr std::uint16_t kPressureOffset = 800;
constexpr std::int16_t kMagnetometerUnit = 0x7FFF;
constexpr std::uint16_t kTemperatureGain = 65535;
constexpr std::uint16_t kSamplingVolumePosition = 170;
// The rate a new instrument measures at (8 Hz).
constexpr std::uint16_t kFactorySamplePeriod = 64;
// Firmware below this knows neither "SB" nor "GE".
constexpr double kFirstModernFirmware = 2.0;

void BuildHardware(CZorvConf& conf, const PresetTraits& wanted)
{
    const MutableByteSpan h = conf.MutableHardware();
    PutHeader(h, RecordId::HardwareConfig, kHardwareConfigWords);
    PutFixedText(h, HwOffset::SerialNumber, HwOffset::SerialNumberLength, wanted.serial);
    PutU16(h, HwOffset::BoardFlags, wanted.boardFlags);
    // The logger id and firmware are written only when the board flags include the logger module,
    // which in this table is only the sd preset.
    if (wanted.boardFlags & HwBit::LoggerModule) {
        PutU16(h, HwOffset::LoggerModuleId, kLoggerModuleId);
        PutFixedText(h, HwOffset::LoggerFirmware, HwOffset::LoggerFirmwareLength, kLoggerFirmware);
    }
    PutU16(h, HwOffset::InternalCodeVersion, kInternalCodeVersion);
    PutU16(h, HwOffset::HardwareRevision, kHardwareRevision);
    PutU16(h, HwOffset::RecorderSize, wanted.recorderUnits);
    // recorderHigh is shifted by RecorderSizeHighShift and combined with the battery bit; every
    // preset has recorderHigh 0, so only PowerOutputBattery ends up set.
    PutU16(h, HwOffset::Status,
           static_cast<std::uint16_t>((wanted.recorderHigh << HwBit::RecorderSizeHighShift) |
                                      HwBit::PowerOutputBattery));
    PutFixedText(h, HwOffset::FirmwareVersion, HwOffset::FirmwareVersionLength, wanted.firmware);
    conf.UpdateHardwareChecksum();
}

void BuildHead(CZorvConf& conf, const PresetTraits& wanted)
{
    // The head serial replaces the first three characters of the instrument serial with the
    // prefix, so "KST10412" becomes "KSH10412"; a serial shorter than three characters would make
    // substr throw.
    conf.SetDefaultHeadConfig(kHeadFrequencyKHz, std::string(kHeadSerialPrefix) + std::string(wanted.serial.substr(3)),
                              kHeadBeams);
    const MutableByteSpan hd = conf.MutableHead();
    PutU16(hd, HeadOffset::Flags, wanted.headFlags);
    conf.SetTransformationMatrix(kTransform);
    PutU16(hd, HeadOffset::PressureScale, kPressureScale);
    conf.SetPressureOffset(kPressureOffset);
    std::array<std::int16_t, 9> mag{};
    mag[0] = mag[4] = mag[8] = kMagnetometerUnit;
    conf.SetMagnetometerMatrix(mag);
    PutU16(hd, HeadOffset::TemperatureGain, kTemperatureGain);
    PutU16(hd, HeadOffset::SamplingVolumePosition, kSamplingVolumePosition);
    conf.UpdateHeadChecksum();
}

void BuildExtendedHead(CZorvConf& conf)
{
    // Contents nobody interprets: a pattern, so that a write-back shows.
    const MutableByteSpan x = conf.MutableExtendedHead();
    PutHeader(x, RecordId::ExtendedHeadConfig, kExtendedHeadConfigWords);
    // Starts after the four header bytes and stops two bytes before the end. Each byte is i × 7
    // truncated to eight bits, so byte 40 holds 24.
    for (std::size_t i = 4; i + 2 < x.size(); ++i) x[i] = static_cast<std::uint8_t>(i * 7);
    conf.UpdateExtendedHeadChecksum();
}

} // namespace

std::string SimIdentity::Identification() const
{
    return GetText(conf.Hardware(), HwOffset::SerialNumber, kIdentificationChars);
}

std::string SimIdentity::HeadIdentification() const
{
    return GetText(conf.Head(), HeadOffset::SerialNumber, kIdentificationChars);
}

std::vector<std::string_view> PresetNames()
{
    std::vector<std::string_view> names;
    for (const auto& p : kPresets) names.push_back(p.name);
    return names;
}

std::string PresetHelp()
{
    std::string s;
    for (const auto& p : kPresets) {
        s += "  ";
        s += p.name;
        // Pads each name to a 12-column field with at least one space: "kestra" gets 6 spaces and
        // "nocompass" gets 3, so every help text starts in column 14.
        s.append(12 - std::min<std::size_t>(p.name.size(), 11), ' ');
        s += p.help;
        s += '\n';
    }
    return s;
}

std::optional<SimIdentity> MakePreset(std::string_view name)
{
    const PresetTraits* wanted = nullptr;
    for (const auto& p : kPresets)
        if (p.name == name) wanted = &p;
    if (!wanted) return std::nullopt;

    SimIdentity id;
    id.preset = std::string(wanted->name);
    BuildHardware(id.conf, *wanted);
    BuildHead(id.conf, *wanted);
    // Checked only after BuildHead, since the test reads the configuration that the head step
    // wrote.
    if (id.HasExtendedHead()) BuildExtendedHead(id.conf);
    id.conf.UpdateFamily();
    // With the table's firmware texts, old (1.37) and nocalib (1.05) are the presets below 2.0,
    // and they lose all three capabilities.
    if (id.conf.GetFirmwareVersion() < kFirstModernFirmware) {
        id.knowsStoreBaud = false;
        id.knowsConfigError = false;
        id.bootLoaderCrc = false;
    }
    return id;
}

UserImage FactoryUserConfig(const SimIdentity& id, InstrumentMs now)
{
    // Works on a copy, so the identity's configuration stays as it was built.
    CZorvConf conf = id.conf;
    CSystemTime t;
    t.SetFromUnixMs(now);
    conf.SetDefaults(kFamilyKestra, {t.Year(), t.Month(), t.Day(), t.Hour(), t.Minute(), t.Second()});
    // The defaults leave the rate to the planning; the instrument measures at once.
    conf.SetSamplePeriod(kFactorySamplePeriod);
    // The ping count word and then the checksum are updated after the sample period is set, so
    // both cover the final settings.
    conf.UpdatePingCountWord();
    conf.UpdateUserChecksum();
    UserImage u{};
    // Copies the user bytes into the fixed image; User() must be no longer than UserImage.
    std::copy(conf.User().begin(), conf.User().end(), u.begin());
    return u;
}

} // namespace kestra::sim
