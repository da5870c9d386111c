#pragma once
// The configuration file (".pcf"): the hardware, head and user configuration
// images back to back, each only when its bit of the mask is set, each with
// its checksum recomputed.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kestra {

class CZorvConf;

inline constexpr int kPcfHardware = 1;
inline constexpr int kPcfHead = 2;
inline constexpr int kPcfUser = 4;

// The deployment file's path with its name cut at the name's first "." and
// ".pcf" appended, in the same folder.
std::filesystem::path ConfigurationFilePath(const std::filesystem::path& deploymentPath);

std::vector<std::uint8_t> MakeConfigurationFileBytes(const CZorvConf& holder, int mask);

// False with a reason when the file could not be written (an existing file is then unchanged).
bool WriteConfigurationFile(const std::filesystem::path& path, const CZorvConf& holder, int mask, std::string& error);

} // namespace kestra
