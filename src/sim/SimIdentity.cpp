#include "sim/SimIdentity.h"

#include "formats/ByteOrder.h"
#include "formats/RecordFraming.h"
#include "formats/RecordIds.h"
#include "sim/SimUserConfig.h"

#include <algorithm>
#include <cstring>

namespace kestra::sim {

namespace {

void PutText(MutableByteSpan b, std::size_t off, std::string_view text, std::size_t width)
{
    for (std::size_t i = 0; i < width; ++i)
        b[off + i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0;
}

std::string GetText(ByteSpan b, std::size_t off, std::size_t width)
{
    std::string s;
    for (std::size_t i = 0; i < width; ++i) {
        const char c = static_cast<char>(b[off + i]);
        s.push_back(c == 0 ? ' ' : c);
    }
    return s;
}

template <std::size_t N>
void Frame(std::array<std::uint8_t, N>& img, std::uint8_t id)
{
    img[0] = kSyncByte;
    img[1] = id;
    PutU16(img, 2, static_cast<std::uint16_t>(N / 2));
    SetRecordChecksum(img);
}

struct PresetSpec {
    std::string_view name;
    std::string_view help;
    std::string_view serial;
    std::string_view firmware;
    std::uint16_t headFlags;
    std::uint16_t boardFlags;
    std::uint16_t recorderUnits; // 65536-byte units, low word
    std::uint16_t recorderHigh;  // extended size, card recorders only
};

constexpr std::uint16_t kPlainHead = head::FlagPressure | head::FlagCompass | head::FlagTilt;

constexpr PresetSpec kPresets[] = {
    {"kestra", "plain Kestra: pressure, compass, tilt, 4 MB recorder, firmware 3.40", "KST10412",
     "3.40", kPlainHead, 0, 64, 0},
    {"imu", "Kestra with an IMU (firmware 3.44)", "KST10577", "3.44", kPlainHead | head::FlagImu,
     1u << 14, 64, 0},
    {"sd", "Kestra with the SD-card logger module (2 GB card)", "KST10690", "3.52", kPlainHead,
     hw::BoardLogger | hw::BoardCardInserted | hw::BoardCardReady | hw::BoardCardSdhc |
         hw::BoardCardSupported,
     0x8000, 0},
    {"old", "old firmware 1.37: no \"SB\", no \"GE\", boot loader without \"CR\"", "KST00731",
     "1.37", kPlainHead, 0, 32, 0},
    {"nocompass", "Kestra without compass (XYZ only)", "KST10233", "3.40",
     head::FlagPressure | head::FlagTilt, 0, 64, 0},
    {"exthead", "Kestra with an extended head configuration and pressure offset register",
     "KST10801", "3.44", kPlainHead | head::FlagExtended, 0, 64, 0},
};

} // namespace

std::uint16_t SimIdentity::HeadFlags() const { return GetU16(head, head::Flags); }
bool SimIdentity::HasCompass() const { return (HeadFlags() & head::FlagCompass) != 0; }
bool SimIdentity::HasPressure() const { return (HeadFlags() & head::FlagPressure) != 0; }
bool SimIdentity::HasImu() const { return (HeadFlags() & head::FlagImu) != 0; }
bool SimIdentity::HasExtendedHead() const { return (HeadFlags() & head::FlagExtended) != 0; }

double SimIdentity::FirmwareVersion() const
{
    const std::string t = GetText(hardware, hw::Firmware, 4);
    const int major = t[0] - '0';
    const int minor = (t[2] >= '0' && t[2] <= '9' ? t[2] - '0' : 0) * 10 +
                      (t[3] >= '0' && t[3] <= '9' ? t[3] - '0' : 0);
    return major + minor / 100.0;
}

bool SimIdentity::CardRecorder() const
{
    return FirmwareVersion() > 3.1 && (GetU16(hardware, hw::BoardFlags) & hw::BoardLogger) != 0;
}

std::uint64_t SimIdentity::RecorderCapacity() const
{
    std::uint64_t units = GetU16(hardware, hw::RecorderSize);
    if (CardRecorder()) units += static_cast<std::uint64_t>(GetU16(hardware, hw::Status) >> 12) * 65536;
    return units * 65536;
}

int SimIdentity::HeadBeams() const { return std::clamp<int>(GetU16(head, head::Beams), 1, 3); }

std::string SimIdentity::Identification() const { return GetText(hardware, hw::Serial, 8); }
std::string SimIdentity::HeadIdentification() const { return GetText(head, head::Serial, 8); }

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
        s.append(12 - std::min<std::size_t>(p.name.size(), 11), ' ');
        s += p.help;
        s += '\n';
    }
    return s;
}

std::optional<SimIdentity> MakePreset(std::string_view name)
{
    const PresetSpec* spec = nullptr;
    for (const auto& p : kPresets)
        if (p.name == name) spec = &p;
    if (!spec) return std::nullopt;

    SimIdentity id;
    id.preset = std::string(spec->name);
    auto& h = id.hardware;
    PutText(h, hw::Serial, spec->serial, 8);
    PutU16(h, hw::BoardFlags, spec->boardFlags);
    if (spec->boardFlags & hw::BoardLogger) {
        PutU16(h, hw::LoggerId, 2207);
        PutText(h, hw::LoggerFirmware, "1.12", 4);
    }
    PutU16(h, hw::InternalCode, 0x0137);
    PutU16(h, hw::Revision, 4);
    PutU16(h, hw::RecorderSize, spec->recorderUnits);
    PutU16(h, hw::Status, static_cast<std::uint16_t>((spec->recorderHigh << 12) | 0x0002));
    PutText(h, hw::Firmware, spec->firmware, 4);
    Frame(h, RecordId::HardwareConfig);

    auto& hd = id.head;
    PutU16(hd, head::Flags, spec->headFlags);
    PutU16(hd, head::Frequency, 6000);
    PutText(hd, head::Serial, std::string("KSH") + std::string(spec->serial.substr(3)), head::SerialBytes);
    // Beam-to-XYZ matrix of a three-beam down-looking head (×4096).
    const std::int16_t t[9] = {6461, -3232, -3232, 0, -5596, 5596, 1506, 1506, 1506};
    for (int i = 0; i < 9; ++i) PutI16(hd, head::Transform + 2 * i, t[i]);
    PutU16(hd, head::PressureMultiplier, 0);
    PutU16(hd, head::PressureScale, 1000);
    PutU16(hd, head::PressureOffset, 800);
    PutI16(hd, head::TemperatureOffset, 0);
    for (int i = 0; i < 3; ++i) PutI16(hd, head::MagMatrix + 8 * i, 0x7FFF);
    PutU16(hd, head::TemperatureGain, 65535);
    PutU16(hd, head::VolumePosition, 170);
    PutU16(hd, head::Beams, 3);
    Frame(hd, RecordId::HeadConfig);

    if (id.HasExtendedHead()) {
        for (std::size_t i = 4; i + 2 < id.extHead.size(); ++i)
            id.extHead[i] = static_cast<std::uint8_t>(i * 7);
        Frame(id.extHead, RecordId::ExtendedHeadConfig);
    }
    if (id.FirmwareVersion() < 2.0) {
        id.knowsStoreBaud = false;
        id.knowsConfigError = false;
        id.bootLoaderCrc = false;
    }
    return id;
}

UserImage FactoryUserConfig(const SimIdentity& id)
{
    UserImage u{};
    const std::uint16_t words[][2] = {
        {4, 75}, {6, 35}, {8, 75}, {10, 1000}, {12, 512}, {user::Pings, 5},
        {user::SamplePeriod, 64}, {user::Beams, 3}, {user::CompassRate, 1},
        {user::Coordinates, static_cast<std::uint16_t>(id.HasCompass() ? 0 : 1)},
        {user::Cells, 1}, {36, 1}, {user::BurstInterval, 5}, {user::WrapMode, 1},
        {user::ModeWord, 0x0020}, {user::SoundSpeed, 0x4000}, {62, 1}, {64, 1}, {66, 20},
        {374, 30}, {436, 3750}, {438, 0x8000}, {440, 0x4000}, {442, 0x8000}, {444, 0x4000},
        {446, 8192}, {user::Lag1, 160}, {456, 0x4000}, {462, 2}, {user::StartCommand, 20},
    };
    for (const auto& w : words) PutU16(u, w[0], w[1]);
    PutText(u, user::Name, "NONAME", user::NameBytes);
    PutText(u, user::Comment, "N/A", 80);
    const std::int16_t block[8] = {-246, -51, 139, 229, 238, 11, -124, -195};
    for (int i = 0; i < 8; ++i) PutI16(u, 494 + 2 * i, block[i]);
    Frame(u, RecordId::UserConfig);
    return u;
}

} // namespace kestra::sim
