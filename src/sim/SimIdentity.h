#pragma once
// Who the simulated instrument is: its factory configuration images and the
// capabilities that follow from them, as named presets so that every branch
// of the program can meet an instrument that takes it.

#include "link/ProtocolConstants.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestra::sim {

// Field offsets of the configuration images that the instrument itself uses.
namespace hw {
inline constexpr std::size_t Serial = 4;
inline constexpr std::size_t LoggerId = 12;
inline constexpr std::size_t LoggerFirmware = 14;
inline constexpr std::size_t BoardFlags = 18;
inline constexpr std::size_t InternalCode = 22;
inline constexpr std::size_t Revision = 24;
inline constexpr std::size_t RecorderSize = 26;
inline constexpr std::size_t Status = 28;
inline constexpr std::size_t Firmware = 42;
inline constexpr std::uint16_t BoardLogger = 1u << 4;
inline constexpr std::uint16_t BoardCardWriteProtected = 1u << 9;
inline constexpr std::uint16_t BoardCardInserted = 1u << 10;
inline constexpr std::uint16_t BoardCardReady = 1u << 11;
inline constexpr std::uint16_t BoardCardSdhc = 1u << 12;
inline constexpr std::uint16_t BoardCardSupported = 1u << 13;
} // namespace hw

namespace head {
inline constexpr std::size_t Flags = 4;
inline constexpr std::size_t Frequency = 6;
inline constexpr std::size_t Serial = 10;
inline constexpr std::size_t SerialBytes = 12;
inline constexpr std::size_t Transform = 30;
inline constexpr std::size_t PressureMultiplier = 120;
inline constexpr std::size_t PressureScale = 122;
inline constexpr std::size_t PressureOffset = 124;
inline constexpr std::size_t TemperatureOffset = 132;
inline constexpr std::size_t MagMatrix = 150;
inline constexpr std::size_t MagOffsets = 168;
inline constexpr std::size_t TemperatureGain = 196;
inline constexpr std::size_t VolumePosition = 198;
inline constexpr std::size_t Beams = 220;
inline constexpr std::uint16_t FlagPressure = 1u << 0;
inline constexpr std::uint16_t FlagCompass = 1u << 1;
inline constexpr std::uint16_t FlagTilt = 1u << 2;
inline constexpr std::uint16_t FlagImu = 1u << 8;
inline constexpr std::uint16_t FlagExtended = 1u << 10;
} // namespace head

using HardwareImage = std::array<std::uint8_t, protocol::kHardwareConfigBytes>;
using HeadImage = std::array<std::uint8_t, protocol::kHeadConfigBytes>;
using ExtHeadImage = std::array<std::uint8_t, protocol::kExtHeadConfigBytes>;
using UserImage = std::array<std::uint8_t, protocol::kUserConfigBytes>;

struct SimIdentity {
    std::string preset;
    HardwareImage hardware{};
    HeadImage head{};
    ExtHeadImage extHead{};
    // Old firmware knows neither "SB" nor "GE", and its boot loader cannot
    // report the checksum of the image it holds.
    bool knowsStoreBaud = true;
    bool knowsConfigError = true;
    bool bootLoaderCrc = true;

    std::uint16_t HeadFlags() const;
    bool HasCompass() const;
    bool HasPressure() const;
    bool HasImu() const;
    bool HasExtendedHead() const;
    double FirmwareVersion() const;
    bool CardRecorder() const;
    std::uint64_t RecorderCapacity() const;
    int HeadBeams() const;
    // The 8 characters of "ID" and "RP".
    std::string Identification() const;
    std::string HeadIdentification() const;
};

std::vector<std::string_view> PresetNames();
// One line per preset for --help.
std::string PresetHelp();
std::optional<SimIdentity> MakePreset(std::string_view name);

// The user configuration the instrument leaves the factory with.
UserImage FactoryUserConfig(const SimIdentity& id);

} // namespace kestra::sim
