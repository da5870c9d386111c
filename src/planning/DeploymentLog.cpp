/*
 * Builds the plain-text deployment log from a plan plus the instrument details gathered in a
 * DeploymentLogInputs, and appends it to a log file. SetLogInstrument fills the instrument part of
 * the inputs from a CZorvConf. ComposeDeploymentLog then runs the section writers in a fixed
 * order, adding the SD-card section only when the inputs report an SD-card recorder. Each section
 * appends CRLF-terminated lines to one LogText, and WriteDeploymentLog adds the finished text
 * after the file's existing contents, separated by blank lines.
 */
#include "planning/DeploymentLog.h"

#include "files/Utf8Path.h"
#include "formats/SdCardRecorder.h"
#include "formats/ZorvConf.h"
#include "planning/Config.h"
#include "planning/ConfigUnits.h"
#include "planning/PlanningChoices.h"
#include "planning/PlanningConstants.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <fstream>

namespace kestra {

namespace {

constexpr const char* kEol = "\r\n";
// Battery readings below 0.01 V count as not measured; the free-space line also depends on this.
constexpr double kNoBatteryLevel = 0.01;
constexpr double kMegabyte = 1048576.0;
// Bits 9...13 of the board flags word, read only by the SD-card section.
constexpr std::uint16_t kBoardSdWriteProtected = 1u << 9;
constexpr std::uint16_t kBoardSdInserted = 1u << 10;
constexpr std::uint16_t kBoardSdReady = 1u << 11;
constexpr std::uint16_t kBoardSdhc = 1u << 12;
constexpr std::uint16_t kBoardSdSupported = 1u << 13;

// Accumulates the log. Every line, rules included, ends in CRLF, and a rule is 60 copies of one
// character.
class LogText {
public:
    void Line(const std::string& text) { m_text += text + kEol; }
    void Rule(char c) { Line(std::string(60, c)); }
    // `label` carries its own padding and the ": ".
    void Field(const char* label, const std::string& value) { Line(std::string(label) + value); }
    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
};

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...)
{
    // Output is limited to 127 characters; each format used here prints a single number.
    char buffer[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

const char* OnOff(bool on) { return on ? "ON" : "OFF"; }
const char* Enabled(bool on) { return on ? "ENABLED" : "DISABLED"; }
const char* YesNo(bool on) { return on ? "YES" : "NO"; }

std::string ImuTypeName(int type)
{
    static const char* const names[] = {"AHRSCC", "AHRSD2", "AHRSD3", "AHRSC3"};
    // Indices 0...3 name the IMU data types; any other value prints UNKNOWN.
    return type >= 0 && type < 4 ? names[type] : "UNKNOWN";
}

std::string CoordinateName(int system)
{
    static const char* const names[] = {"ENU", "XYZ", "Beam"};
    // Out-of-range values print an empty field rather than a name.
    return system >= 0 && system < 3 ? names[system] : "";
}

std::string AnalogInputName(int mode)
{
    static const char* const names[] = {"NONE", "SLOW", "FAST"};
    return mode >= 0 && mode < 3 ? names[mode] : "";
}

double AnalogOutputRange(int index)
{
    switch (index) {
    // Indices 0, 1 and 2 give 7.0, 2.5 and 1.0 m/s; every other index gives 0.3.
    case 0: return 7.0;
    case 1: return 2.5;
    case 2: return 1.0;
    default: return 0.3;
    }
}

// Truncation to int of a value that may be outside int's range.
int TruncInt(double v)
{
    // NaN and values outside int's range give 0; other values truncate toward zero, so 1500.9
    // gives 1500.
    if (!(v > -2147483648.0 && v < 2147483647.0)) return 0;
    return static_cast<int>(v);
}

void Header(LogText& log, const CConfig& plan, const DeploymentLogInputs& in)
{
    log.Rule('=');
    log.Line("Deployment   : " + plan.deploymentName);
    log.Line("Current time : " + in.currentTime);
    log.Line("Start at     : " + in.startTime);
    log.Line("Comment:");
    log.Line(plan.comment);
    log.Rule('-');
}

void Sampling(LogText& log, const CConfig& plan)
{
    // A period of 0 is read as 1, so the rate prints as 512 instead of dividing by zero; a period
    // of 64 prints 8.
    const int period = plan.samplePeriod != 0 ? plan.samplePeriod : 1;
    log.Field("Sampling rate        (Hz) : ", Printf("%d", 512 / period));
    log.Field("Nominal vel. range  (m/s) : ", Printf("%.2f", VelocityRangeForIndex(plan.velocityRangeIndex)));
    if (plan.burstMode != 0) {
        log.Field("Burst interval        (s) : ", Printf("%d", plan.burstInterval));
        log.Field("Samples per burst         : ", Printf("%d", plan.samplesPerBurst));
    } else {
        log.Field("Burst interval        (s) : ", "CONTINUOUS");
        log.Field("Samples per burst         : ", "N/A");
    }
    // Lengths are held in centimetres. Multiplying by 100, rounding, then multiplying by 0.1 gives
    // millimetres to one decimal, so 1.234 cm prints 12.3.
    log.Field("Sampling volume      (mm) : ", Printf("%.1f", RoundHalfAway(plan.samplingVolume * 100.0) * 0.1));
    log.Field("Transmit length      (mm) : ", Printf("%.1f", RoundHalfAway(plan.transmitLength * 100.0) * 0.1));
    log.Field("Measurement load      (%) : ", Printf("%d", plan.measurementLoad));
    log.Field("Power level               : ", PowerLevelName(plan.powerLevel));
    log.Field("Output sync               : ", plan.outputSync != 0 ? "OTHER SENSOR" : "KESTRA");
    log.Field("Start on sync             : ", Enabled(plan.startOnSync != 0));
    log.Field("Sample on sync            : ", Enabled(plan.sampleOnSync != 0));
    log.Field("INS Sensor                : ", Enabled(plan.imuEnabled != 0));
    log.Field("INS Data type             : ", ImuTypeName(plan.imuDataType));
}

void Sensors(LogText& log, const CConfig& plan)
{
    // A nonzero mode means a fixed speed of sound: the speed is printed and salinity shows N/A.
    // Otherwise the speed reads MEASURED and salinity is printed.
    const bool fixed = plan.soundSpeedMode != 0;
    log.Field("Compass upd. rate     (s) : ", Printf("%d", plan.compassUpdateRate));
    log.Field("Coordinate System         : ", CoordinateName(plan.coordinateSystem));
    log.Field("Speed of sound      (m/s) : ", fixed ? Printf("%d", TruncInt(plan.soundSpeed)) : "MEASURED");
    log.Field("Salinity            (ppt) : ", fixed ? "N/A" : Printf("%d", TruncInt(plan.salinity)));
    if (plan.analogOutEnable != 0) {
        log.Field("Analog output             : ", "ENABLED");
        log.Field("Analog output range (m/s) : ", Printf("%.1f", AnalogOutputRange(plan.analogOutRange)));
    } else {
        log.Field("Analog output             : ", "DISABLED");
        log.Field("Analog output range       : ", "N/A");
    }
    log.Field("Analog input 1            : ", AnalogInputName(plan.analogIn1));
    log.Field("Analog input 2            : ", AnalogInputName(plan.analogIn2));
    log.Field("Analog input power out    : ", Enabled(plan.analogInPower != 0));
}

void General(LogText& log, const CConfig& plan, const DeploymentLogInputs& in)
{
    // Only the value 1 counts as ON.
    log.Field("File wrapping             : ", OnOff(plan.fileWrapping == 1));
    log.Field("Wickmark                  : ", OnOff(in.wickmark));
    log.Field("Acoustic modem            : ", OnOff(in.acousticModem));
    log.Field("Serial output             : ", OnOff(in.serialOutput));
    log.Field("Baud rate                 : ", Printf("%d", in.baudRate));
    log.Rule('-');
    // Rounds to tenths of a day, so 12.46 prints 12.5.
    log.Field("Assumed duration   (days) : ", Printf("%.1f", RoundHalfAway(plan.assumedDuration * 10.0) / 10.0));
    log.Field("Battery utilization   (%) : ", Printf("%.1f", plan.batteryUtilization));
    const bool measured = in.batteryLevel >= kNoBatteryLevel;
    log.Field("Battery level         (V) : ", measured ? Printf("%.1f", in.batteryLevel) : "--");
    const bool hasRecorder = in.recorderSize != 0;
    log.Field("Recorder size        (MB) : ",
              hasRecorder ? Printf("%lld", static_cast<long long>(in.recorderSize / 1048576u)) : "--");
    log.Field("Recorder free space  (MB) : ",
              hasRecorder && measured ? Printf("%.3f", in.recorderFreeSpace / 1024.0 / 1024.0) : "--");
    log.Field("Memory required      (MB) : ", Printf("%.1f", plan.memoryRequired));
    log.Field("Vertical vel. range (m/s) : ", Printf("%.1f", plan.verticalRange));
    log.Field("Horizon. vel. range (m/s) : ", Printf("%.1f", plan.horizontalRange));
    log.Rule('-');
    log.Field("Instrument ID             : ", in.serialNumber);
    log.Field("Head ID                   : ", in.headSerialNumber);
    log.Field("Firmware version          : ", in.firmwareVersion);
}

void Logger(LogText& log, const DeploymentLogInputs& in)
{
    log.Field("Ferrul ID                 : ", Printf("%d", in.loggerModuleId));
    log.Field("Ferrul firmware version   : ", in.loggerFirmwareVersion);
    log.Rule('-');
    log.Field("SD Card Inserted          : ", YesNo((in.boardFlags & kBoardSdInserted) != 0));
    log.Field("SD Card Ready             : ", YesNo((in.boardFlags & kBoardSdReady) != 0));
    log.Field("SD Card Write protected   : ", YesNo((in.boardFlags & kBoardSdWriteProtected) != 0));
    log.Field("SD Card Type              : ", (in.boardFlags & kBoardSdhc) != 0 ? "SDHC" : "SD");
    log.Field("SD Card Supported         : ", YesNo((in.boardFlags & kBoardSdSupported) != 0));
}

} // namespace

// Copies each instrument value from the holder and leaves the other inputs, such as the times,
// battery level and baud rate, as they were.
void SetLogInstrument(DeploymentLogInputs& inputs, const CZorvConf& holder)
{
    inputs.recorderSize = holder.GetRecorderSize();
    inputs.serialNumber = holder.GetSerialNumber();
    inputs.headSerialNumber = holder.GetHeadSerialNumber();
    inputs.firmwareVersion = holder.GetFirmwareVersionText();
    inputs.loggerModuleId = holder.GetLoggerModuleId();
    inputs.loggerFirmwareVersion = holder.GetLoggerFirmwareVersion();
    inputs.boardFlags = holder.GetBoardFlags();
    // The SD-card section of the log appears only when this is true.
    inputs.sdCardRecorder = HasSdCardRecorder(holder);
}

std::string ComposeDeploymentLog(const CConfig& plan, const DeploymentLogInputs& inputs)
{
    LogText log;
    Header(log, plan, inputs);
    Sampling(log, plan);
    Sensors(log, plan);
    General(log, plan, inputs);
    if (inputs.sdCardRecorder) Logger(log, inputs);
    log.Rule('-');
    // The log closes with the program name and version, the maker line and a final rule.
    log.Line(std::string(planning::kApplicationName) + " " + planning::kVersionText);
    log.Line(planning::kMakerLine);
    log.Rule('=');
    return log.Text();
}

std::filesystem::path DeploymentLogPath(const std::filesystem::path& documentPath, const std::string& deploymentName)
{
    // Without a document path, the log is named after the deployment as a relative path, so
    // "SITE1" gives "SITE1.log".
    if (documentPath.empty()) return PathFromUtf8(deploymentName + ".log");
    // The extension of the file name only: a dot in a folder name stays where it is.
    std::filesystem::path path = documentPath;
    // A path with no extension gains one, so "site" becomes "site.log".
    path.replace_extension(".log");
    return path;
}

bool WriteDeploymentLog(const std::filesystem::path& logPath, const std::string& logText, std::string& message)
{
    message.clear();
    // Opening for read and write at the end keeps the existing text. This open fails when the file
    // does not exist yet, and the second open then creates it empty.
    std::fstream file(logPath, std::ios::in | std::ios::out | std::ios::binary | std::ios::ate);
    if (!file) file.open(logPath, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!file) {
        message = logPath.string() + planning::kMsgUnableToOpenFile;
        return false;
    }
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    if (size > 0) {
        // Two empty lines between logs, whether or not the last one ended its line.
        char last[2] = {0, 0};
        // A one-byte file leaves `last` zeroed and is treated as not ending in a line break, so it
        // gets three CRLFs.
        if (size >= 2) {
            file.seekg(size - 2);
            file.read(last, 2);
        }
        const bool endsWithBreak = last[0] == '\r' && last[1] == '\n';
        // Clears any state the seek or read left behind, so the following write is not refused.
        file.clear();
        file.seekp(0, std::ios::end);
        // After a finished line, two CRLFs make two empty lines; without one, a third CRLF ends
        // the last line first.
        file << (endsWithBreak ? "\r\n\r\n" : "\r\n\r\n\r\n");
    } else {
        file.clear();
        file.seekp(0, std::ios::end);
    }
    file.write(logText.data(), static_cast<std::streamsize>(logText.size()));
    file.flush();
    // A failed write reports the same message as a failed open.
    if (!file) {
        message = logPath.string() + planning::kMsgUnableToOpenFile;
        return false;
    }
    return true;
}

} // namespace kestra
