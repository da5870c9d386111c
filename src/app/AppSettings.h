#pragma once
// The per-instance settings the document loads at construction and saves at
// destruction: the link, folders, fonts, recording and display options, and
// the sub-keys (CT sensor, analog inputs and scaling, exports, auxiliary
// devices).

#include "app/SettingsStore.h"
#include "app/SettingsText.h"

#include <array>
#include <string>
#include <vector>

namespace kestra::app {

inline constexpr int kCommSerial = 0, kCommNetwork = 1, kCommPortNumber = 2;
inline constexpr std::size_t kMaxLinkNameChars = 19;
inline constexpr std::size_t kMaxAuxDevices = 10;
inline constexpr int kDefaultColorScheme = 2; // White
inline constexpr int kColorSchemes = 4;       // Blue, Gray, White, Black

struct CtSensorSettings {
    std::string ctSensor = "0", averageInterval = "10", commPort = "COM1", baudRate = "9600", timeout = "9600";
    bool operator==(const CtSensorSettings&) const = default;
};

struct AnalogInputSettings {
    double scale1 = 1.0, offset1 = 0.0, scale2 = 1.0, offset2 = 0.0;
    bool operator==(const AnalogInputSettings&) const = default;
};

struct AnalogChannelScaling {
    std::string conversion = "0";
    std::string label;
    std::string unit = "counts";
    double sensorMin = 0.0, sensorMax = 5.0, unitMin = 0.0, unitMax = 65535.0, offset = 0.0;
    bool operator==(const AnalogChannelScaling&) const = default;
};

struct ExportSettings {
    std::int32_t fileTypes = 20481, velocityTime = 1, interpolate = 1, analogInputScaling = 0,
                 ignoreTimeDiscrepancies = 1;
    std::string delimiter = ";";
    bool operator==(const ExportSettings&) const = default;
};

struct AuxDeviceSettings {
    std::string type, commPort = "COM2", baudRate = "9600", timeout = "1", latencyTimer = "8", rtsControl = "0",
                      dataBits = "8", parity = "0", stopBits = "0", flowCtrl = "2";
    bool operator==(const AuxDeviceSettings&) const = default;
};

struct AppSettings {
    // Link.
    int commType = kCommSerial;
    std::string ipAddress = "127.0.0.1";
    int ipPort = 23;
    std::string serialPort = "COM1";
    int baudRate = 19200;
    int connectTimeout = 5;
    int commTimeout = 1; // seconds
    int latencyTimer = 8;
    int rtsControl = 0;
    int highBaudRate = 115200;
    int breakOn = 1;
    std::int32_t baudSearch = 1;
    // Deployment options.
    std::int32_t serialOutput = 0, wickmark = 0, acousticModem = 0, sdMemoryCard = 0;
    // Display.
    int timeSpan = 10;
    double timeConst = 5.0;
    // Retrieval.
    std::int32_t fileSplit = 0, includeHeader = 1;
    double maxFileSize = 1.38;
    // Disk recording.
    std::string diskFile;
    std::int32_t binaryFormat = 1, asciiFormat = 0, autoName = 0, maxSize = 0;
    int maxLength = 10000;
    std::int32_t maxSizeUnit = 0, onMaxSize = 0, append = 0, fileMark = 0;
    // Playback and modem: kept and written back.
    std::string playbackFile;
    std::int32_t playbackRate = 0, playbackInterval = 0, autoDownload = 0;
    int startTime = 0, interval = 30, redial = 3, redialDelay = 10;
    std::string number, modemConfig = "ATM0&D2";
    int modemTimeout = 60;
    // Folders (default: the program folder + "Data").
    std::string dataFolder, asciiFolder;
    std::string deployment;
    std::int32_t address = 0;
    int historyTimeSpan = 7;
    FontDescription tabFont, graphFont, logFont;
    int colorScheme = kDefaultColorScheme;

    std::vector<AuxDeviceSettings> auxDevices;
    CtSensorSettings ctSensor;
    AnalogInputSettings analogInput;
    std::array<AnalogChannelScaling, 2> analogScaling{};
    ExportSettings offlineExport;
    ExportSettings onlineExport;

    AppSettings();
    bool operator==(const AppSettings&) const = default;

    // The name the port is opened by: serial "COM1"/"/dev/ttyUSB0", network
    // "%s:%d", port number "%d".
    std::string LinkName() const;
};

// What loading needs from the platform.
struct SettingsEnvironment {
    std::string programFolder;  // with its trailing separator
    FontDescription systemFont; // the default of every font
    std::string defaultSerialPort = "COM1"; // "SerialPort" when the store has none
};

// The port a first start uses where "COM1" means nothing: the first port the
// machine has, else the simulated instrument, so that the program starts on
// a port that opens.
std::string FirstPortOrSimulated(const std::vector<std::string>& ports);

// A serial port name as the settings keep it: short names to 19 characters,
// device paths whole (a cut path would name another device or none).
std::string KeptSerialPortName(const std::string& name);

AppSettings DefaultSettings(const SettingsEnvironment& env);
// Missing keys take their defaults, malformed numbers read as 0, malformed
// fonts keep the default; nothing in the store can stop the load.
AppSettings LoadSettings(ISettingsStore& store, const std::string& section, const SettingsEnvironment& env);
// Writes every key; removes the sub-keys of auxiliary devices beyond the count.
void SaveSettings(ISettingsStore& store, const std::string& section, const AppSettings& settings);

// "Deployment" and "Address" written on their own (the link's new deployment name).
void SaveDeploymentName(ISettingsStore& store, const std::string& section, const std::string& name,
                        std::int32_t address);

} // namespace kestra::app
