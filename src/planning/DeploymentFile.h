#pragma once
// The deployment file (".dep"): the plan's 3474-byte image with its checksum,
// the rules applied when one is read, and saving without ever leaving a
// half-written file behind.

#include "formats/ByteOrder.h"
#include "planning/DeploymentFileLayout.h"

#include <array>
#include <filesystem>
#include <string>

namespace kestra {

class CConfig;

// Start-up switches that change how a file is read.
struct DeploymentReadOptions {
    bool extended = false; // "x": keep the hardware flag
    bool imu = false;      // "imu": keep the IMU data type
};

enum class DeploymentReadStatus {
    Loaded,         // the file's plan, no message
    VersionWarning, // the file's plan, with the version warning
    WrongFamily,    // default plan, "different instrument type"
    Invalid,        // default plan, "Invalid configuration file!"
    NotFound,       // plan unchanged, "<name>\rFile not found."
};

struct DeploymentReadResult {
    DeploymentReadStatus status = DeploymentReadStatus::Loaded;
    std::string message; // empty when nothing is to be shown
};

using DeploymentImage = std::array<std::uint8_t, kDeploymentFileSize>;

// The checksum the file stores at offset 3472.
std::uint16_t DeploymentChecksum(ByteSpan image);

// The plan's image as it is saved: program version and checksum included.
DeploymentImage MakeDeploymentImage(const CConfig& plan);

// Reads an image into the plan with every rule of reading. A rejected image
// leaves the Kestra defaults. `bytes` of any length is accepted: a wrong
// length is an invalid file.
DeploymentReadResult ReadDeploymentImage(ByteSpan bytes, CConfig& plan, const DeploymentReadOptions& options);

DeploymentReadResult LoadDeploymentFile(const std::filesystem::path& path, CConfig& plan,
                                        const DeploymentReadOptions& options);

// Writes the plan (storing the saved image back into it). False with a reason
// when the file could not be written; an existing file is then unchanged.
bool SaveDeploymentFile(const std::filesystem::path& path, CConfig& plan, std::string& error);

} // namespace kestra
