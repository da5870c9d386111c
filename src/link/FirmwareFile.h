#pragma once
// A firmware file as the upgrade sees it before anything is sent: what its
// name says (instrument, version, generation), whether it suits the
// instrument, and the checksum stored at its end.

#include "formats/ByteOrder.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace kestra {

struct FirmwareFileName {
    std::string prefix; // the name up to the separator before its first digit
    int version = 0;    // the first three characters from the first digit, as a number
    int generation = 0; // the first digit
};
FirmwareFileName ParseFirmwareFileName(const std::string& path);

// What the name and version checks look at on the instrument side.
struct FirmwareTarget {
    int breakMethod = 1;
    std::uint16_t variantTag = 0;
    int mode = 2;                 // 2 command mode, 0 boot loader
    double firmwareVersion = 0;   // of the running firmware (command mode)
};

struct FirmwareFileProblem {
    enum class Check { Name, Version, Generation };
    Check check = Check::Name;
    int errorId = 0;
    std::string text; // the path followed by the reason
};
// The first reason the file may not go to this instrument, or nullopt.
std::optional<FirmwareFileProblem> CheckFirmwareFileName(const std::string& path, const FirmwareTarget& target);

// The image sent to the instrument: at most this many bytes from the start.
std::uint64_t FirmwareImageLength(std::uint64_t fileLength);
// Whether the last two bytes of the file carry a checksum of what precedes.
bool HasStoredChecksum(std::uint64_t imageLength);
// CRC-16/XMODEM over the whole kilobytes before the last two bytes of the
// file, read from `file` (rewound afterwards); nullopt on a read failure.
std::optional<std::uint16_t> FirmwareFileCrc(std::FILE* file, std::uint64_t fileLength);

} // namespace kestra
