/*
 * Splits a firmware file's name into a prefix, a generation digit and a version of up to three
 * digits, then checks them against what the instrument reports. CheckFirmwareFileName builds on
 * ParseFirmwareFileName and returns the first failing check, in the order name, version,
 * generation. FirmwareImageLength, HasStoredChecksum and FirmwareFileCrc decide how many bytes are
 * sent. They also decide whether the last two bytes are a checksum, which is compared with a CRC
 * taken over whole 1024-byte pieces.
 */
#include "link/FirmwareFile.h"

#include "link/ProtocolConstants.h"
#include "link/RecorderTexts.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace kestra {

namespace {

constexpr std::string_view kKestraPrefix = "KESTRA";
constexpr int kVersionDigits = 3;
// With the software break only firmware above this version answers it,
// unless the board is the variant that always did.
constexpr int kSoftBreakMinVersion = 110;
constexpr std::uint16_t kSoftBreakVariant = 0x6767;
constexpr int kLaterGenerationDigit = 2;
constexpr int kLaterGenerationBootVersion = 150;
constexpr double kLaterGenerationFirmware = 2.0;
constexpr std::uint64_t kCrcPiece = 1024;
constexpr int kSoftwareBreak = 1;
constexpr int kBootLoaderMode = 0;

// The cast to unsigned char keeps toupper defined for bytes above 127.
std::string Upper(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

FirmwareFileName ParseFirmwareFileName(const std::string& path)
{
    FirmwareFileName f;
    // The last backslash, colon or slash ends the directory part, so Windows and POSIX paths both
    // work. A name with none of them keeps the whole path.
    const std::size_t slash = path.find_last_of("\\:/");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto digit = std::find_if(name.begin(), name.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
    if (digit == name.end()) {
        f.prefix = name;
        return f;
    }
    const std::size_t at = static_cast<std::size_t>(digit - name.begin());
    // The character before the first digit separates name and version.
    f.prefix = name.substr(0, at > 0 ? at - 1 : 0);
    f.generation = *digit - '0';
    // Only consecutive digits count, so "KESTRA_2a.bin" gives version 2, and a fourth digit is
    // ignored.
    for (std::size_t i = at; i < name.size() && i < at + kVersionDigits; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) break;
        f.version = f.version * 10 + (name[i] - '0');
    }
    return f;
}

std::optional<FirmwareFileProblem> CheckFirmwareFileName(const std::string& path, const FirmwareTarget& target)
{
    const FirmwareFileName f = ParseFirmwareFileName(path);
    if (Upper(f.prefix) != kKestraPrefix)
        return FirmwareFileProblem{FirmwareFileProblem::Check::Name, RecorderError::NotFirmwareFile, path + std::string(FirmwareText::NotFirmwareFile)};
    // Applies only when the name carries a version. With the software break on another variant,
    // version 110 is refused and 111 passes.
    if (target.breakMethod == kSoftwareBreak && f.version > 0 && target.variantTag != kSoftBreakVariant &&
        f.version <= kSoftBreakMinVersion)
        return FirmwareFileProblem{FirmwareFileProblem::Check::Version, RecorderError::NotCompatible, path + std::string(FirmwareText::NotCompatible)};
    // In boot loader mode the hardware generation is judged from the file's own version (above
    // 150). Otherwise it is judged from the running firmware version (2.0 or more).
    const bool laterHardware = target.mode == kBootLoaderMode ? f.version > kLaterGenerationBootVersion
                                                               : target.firmwareVersion >= kLaterGenerationFirmware;
    const bool laterFile = f.generation >= kLaterGenerationDigit;
    if (laterHardware != laterFile) {
        std::string text = path;
        text += laterHardware ? FirmwareText::NotCompatibleMidlife : FirmwareText::NotCompatible;
        text += FirmwareText::UpgradeWithVersion;
        text += laterHardware ? FirmwareText::StartsWith3 : FirmwareText::StartsWith01;
        return FirmwareFileProblem{FirmwareFileProblem::Check::Generation, RecorderError::NotCompatible, text};
    }
    return std::nullopt;
}

std::uint64_t FirmwareImageLength(std::uint64_t fileLength)
{
    return std::min<std::uint64_t>(fileLength, protocol::kFirmwareImageMax);
}

// An image of 4096 bytes has no stored checksum, while one of 4098 bytes does.
bool HasStoredChecksum(std::uint64_t imageLength) { return imageLength % kCrcPiece != 0; }

std::optional<std::uint16_t> FirmwareFileCrc(std::FILE* file, std::uint64_t fileLength)
{
    if (fileLength < 2 || std::fseek(file, 0, SEEK_SET) != 0) return std::nullopt;
    // For 4098 bytes, 4096 are covered. For 1500 bytes only 1024 are covered, because bytes past
    // the last whole piece are left out.
    const std::uint64_t covered = (fileLength - 2) / kCrcPiece * kCrcPiece;
    std::array<std::uint8_t, kCrcPiece> piece{};
    std::uint16_t crc = 0;
    for (std::uint64_t done = 0; done < covered; done += kCrcPiece) {
        // A short read returns nullopt without rewinding.
        if (std::fread(piece.data(), 1, piece.size(), file) != piece.size()) return std::nullopt;
        crc = protocol::Crc16Xmodem(piece, crc);
    }
    // Rewinding lets the caller read the image from the start.
    if (std::fseek(file, 0, SEEK_SET) != 0) return std::nullopt;
    return crc;
}

} // namespace kestra
