#pragma once
// The deployment log: the plain-text summary of a recorder deployment
// (CR LF line ends, values from column 29) and its append rule.

#include <cstdint>
#include <filesystem>
#include <string>

namespace kestra {

class CConfig;
class CZorvConf;

// What the log shows besides the plan.
struct DeploymentLogInputs {
    std::string currentTime; // the date-time text of the header's current-time line
    std::string startTime;   // the plan's start time as text
    // Options of the settings.
    bool wickmark = false;
    bool acousticModem = false;
    bool serialOutput = false;
    int baudRate = 0;
    // Measured by the deployment start; 0 until then.
    double batteryLevel = 0.0;       // V
    double recorderFreeSpace = 0.0;  // bytes
    // The instrument.
    std::uint64_t recorderSize = 0; // bytes
    std::string serialNumber;       // 8 characters
    std::string headSerialNumber;   // 12 characters
    std::string firmwareVersion;    // 4 characters
    // The logger module section, only with the SD card recorder.
    bool sdCardRecorder = false;
    int loggerModuleId = 0;
    std::string loggerFirmwareVersion;
    std::uint16_t boardFlags = 0;
};

// Fills the instrument part of the inputs from a holder.
void SetLogInstrument(DeploymentLogInputs& inputs, const CZorvConf& holder);

std::string ComposeDeploymentLog(const CConfig& plan, const DeploymentLogInputs& inputs);

// Where the log of a deployment goes: the deployment file's path with its
// extension replaced by ".log", or the deployment name + ".log" in the
// current folder when there is no deployment file.
std::filesystem::path DeploymentLogPath(const std::filesystem::path& documentPath, const std::string& deploymentName);

// Appends the log text to `logPath`, two empty lines after an earlier log.
// False with the message "<path>\rUnable to open file." when the file cannot be
// opened or written.
bool WriteDeploymentLog(const std::filesystem::path& logPath, const std::string& logText, std::string& message);

} // namespace kestra
