#pragma once
// What the tabular view shows, as text: the groups, their row labels and the
// values formatted from the document's copies. Pure, so that the texts can
// be checked without a window; the view only lays them out.

#include "formats/CurrentData.h"
#include "formats/SensorData.h"
#include "formats/ZorvConf.h"
#include "online/DisplayFilter.h"
#include "service/AnalogInput.h"

#include <array>
#include <cstdint>
#include <string>

namespace kestra::gui {

inline constexpr int kCurrentRows = 7;
inline constexpr int kStatusRows = 4;
inline constexpr int kSystemRows = 4;
inline constexpr int kDistanceRows = 2;
inline constexpr int kSensorRows = 7;
inline constexpr int kFerrulRows = 3;
inline constexpr int kSdCardRows = 5;
inline constexpr int kTabularBeams = 3;

namespace tabular {
inline constexpr const char* CurrentTitle = "Current ";
inline constexpr const char* StatusTitle = "Status ";
inline constexpr const char* SystemTitle = "System ";
inline constexpr const char* DistanceTitle = "Distance to boundary ";
inline constexpr const char* SensorsTitle = "Sensors ";
inline constexpr const char* FerrulTitle = "Ferrul ";
inline constexpr const char* SdCardTitle = "SD card ";
inline constexpr std::array<const char*, kCurrentRows> CurrentLabels{
    "Velocity (m/s)", "St.Dev. (m/s)", "Amplitude (counts)", "SNR (dB)", "Correlation (%)", "Noise level (counts)",
    "Noise corr. (%)"};
inline constexpr std::array<const char*, kStatusRows> StatusLabels{"Time", "Status", "Error", "Disk file (kB)"};
inline constexpr std::array<const char*, kSystemRows> SystemLabels{"Serial no", "Probe no", "Firmware",
                                                                   "Recorder (MB)"};
inline constexpr std::array<const char*, kDistanceRows> DistanceLabels{"From Probe (mm)",
                                                                       "From Sampling Volume (mm)"};
inline constexpr std::array<const char*, kSensorRows> SensorLabels{
    "Temp. (deg C)", "Pressure (dBar)", "Battery (V)", "Sound Speed (m/s)", "Pitch (deg)", "Roll (deg)",
    "Heading (deg)"};
inline constexpr const char* AnalogLabel = "AI1,2";
inline constexpr std::array<const char*, kFerrulRows> FerrulLabels{"Serial no", "Firmware", "Hardware"};
inline constexpr std::array<const char*, kSdCardRows> SdCardLabels{"Inserted", "Ready", "Write prot.", "Type",
                                                                   "Supported"};
inline constexpr const char* NotSampled = "N/A";
} // namespace tabular

// The document's state the view draws from, gathered once per refresh.
struct TabularInput {
    const CCurrentData* current = nullptr;
    const CSensorData* sensor = nullptr;
    const DisplayFilter* filter = nullptr;
    const CZorvConf* conf = nullptr;
    const std::array<CAnalogInput, 2>* scaling = nullptr;
    int beams = 3;
    int coordinateSystem = 0; // 0 ENU, 1 XYZ, 2 beam
    bool imuTransform = false;
    bool diskRecording = false;
    std::int64_t diskBytes = 0;
    double salinity = 35.0;
    bool loggerModule = false; // the "Ferrul " and "SD card " groups are shown
    bool extended = false;     // the logger hardware letter is shown
};

struct TabularTexts {
    int beams = 3;
    std::array<const char*, kTabularBeams> headings{};
    std::array<std::array<std::string, kTabularBeams>, kCurrentRows> current;
    std::array<std::string, kStatusRows> status;
    std::array<std::string, kSystemRows> system;
    std::array<std::string, kDistanceRows> distance;
    std::array<std::string, kSensorRows + 1> sensors; // the last is "AI1,2"
    bool loggerModule = false;
    bool extended = false;
    std::array<std::string, kFerrulRows> ferrul;
    std::array<std::string, kSdCardRows> sdCard;
};

// The column headings of the velocity group for a coordinate system; XYZ
// data rotated by the IMU are east, north and up.
std::array<const char*, kTabularBeams> BeamHeadings(int coordinateSystem, bool imuTransform);

// Eight binary digits, most significant first.
std::string BinaryDigits(int value);

// Fills `out` (its strings keep their storage from one refresh to the next).
void ComposeTabular(const TabularInput& in, TabularTexts& out);

} // namespace kestra::gui
