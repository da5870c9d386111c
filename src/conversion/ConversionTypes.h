#pragma once
// Options, flags, texts and counters shared by the conversion engine, its
// writers and its callers.

#include "analysis/QcPipeline.h"
#include "service/AnalogInput.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace kestra {

class IRecordSink;

// Output flag bits of one conversion.
namespace OutputFlag {
inline constexpr std::uint32_t Header = 1u << 0;
inline constexpr std::uint32_t Velocity = 1u << 1;
inline constexpr std::uint32_t Amplitude = 1u << 2;
inline constexpr std::uint32_t Sensors = 1u << 3;
inline constexpr std::uint32_t StateLog = 1u << 14;
inline constexpr std::uint32_t Extended = 1u << 15;
// What a conversion without the options dialog asks for.
inline constexpr std::uint32_t DefaultSet = 0x437F;
} // namespace OutputFlag

// File endings of the outputs.
namespace OutputEnding {
inline constexpr const char* Header = ".hdr";
inline constexpr const char* Velocity = ".dat";
inline constexpr const char* VelocityEnu = "_ENU.dat";
inline constexpr const char* VelocityHeader = ".khd";
inline constexpr const char* Sensor = ".sen";
inline constexpr const char* ProbeCheck = ".pck";
inline constexpr const char* StateLog = ".ssl";
} // namespace OutputEnding

namespace ConversionText {
inline constexpr const char* FileNotFound = "\rFile not found.";
inline constexpr const char* InvalidFileType = "\rInvalid file type.";
inline constexpr const char* InvalidFileTypeAfterReport = "\r\rInvalid file type.";
inline constexpr const char* UnableToOpen = "\rUnable to open file.";
// Our own: a file with neither configuration nor a single record.
inline constexpr const char* NotDataFile = "\rNot a data file: no configuration and no records found.";
// Our own: a repaired copy made without the deployment that recorded it.
inline constexpr const char* RepairedWithDefaults =
    "\rThe repaired copy uses default settings for the missing configuration;\rthe converted header and "
    "velocity scaling may not agree with the deployment.";
// Our own: follows "<input> and <input> would both write <base>".
inline constexpr const char* OutputClashAdvice =
    ".*;\rconvert them into different folders or with a prefix or postfix.";
// Our own: follows an output path that names the input file itself.
inline constexpr const char* OutputIsInput = "\rThe output would overwrite the input file.";
// Our own: an input that ends before its known size while it is copied.
inline constexpr const char* UnableToRead = "\rUnable to read the whole file.";
// Our own: a write that fails after the file was created.
inline constexpr const char* UnableToWrite = "\rUnable to write file.";
inline constexpr const char* MissingHardware = "\r\rInvalid or missing hardware configuration.";
inline constexpr const char* MissingHead = "\rInvalid or missing head configuration.";
inline constexpr const char* MissingUser = "\rInvalid or missing user configuration.";
inline constexpr const char* RawDump =
    "\r\rNote that if the file is a raw recorder dump\rthe configuration (if) found may not "
    "belong to\rthe converted data.";
inline constexpr const char* RepairOffer =
    "\r\rPress OK to create a repaired copy.\rThe original file will not be changed.\r\rNote "
    "that default settings are used\rif the configuration data recovery fails.\r(i.e., the "
    "converted header may not agree\rwith the deployment configuration.)";
inline constexpr const char* InvalidTimeSpan =
    "Invalid time span.\rPlease ensure 'To time' is greater than 'From time'.";
inline constexpr const char* SuspiciousEvents =
    "Errors or suspicious events found.\rPlease check the system state (.ssl) file.";
// Our own: the user stopped a conversion.
inline constexpr const char* Cancelled = "\rConversion cancelled.";
inline constexpr const char* NotApplicable = "N/A";
inline constexpr const char* NotFound = "not found";
inline constexpr const char* StopNotFoundSuffix = " (not found)";
} // namespace ConversionText

// Calendar fields of an instrument clock, compared field by field.
struct RecordTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;

    bool IsValid() const;
    // Monotonic in the fields; only meaningful for valid times.
    std::int64_t Key() const
    {
        return ((((static_cast<std::int64_t>(year) * 13 + month) * 32 + day) * 24 + hour) * 60 +
                minute) * 60 + second;
    }
    // One second later, carrying into minutes, hours, days, months and years.
    RecordTime NextSecond() const;
    RecordTime AddDays(int days) const;
    // "MM/DD/YYYY HH:MM:SS"
    std::string Text() const;
};

// Called with 0..100 as a file's conversion advances.
using ProgressCallback = std::function<void(int percent)>;

// The data files' format; the header file and the state log are text always.
enum class OutputFormat { Text, Csv, NetCdf };

struct ConversionOptions {
    std::uint32_t flags = OutputFlag::DefaultSet;
    OutputFormat format = OutputFormat::Text;
    bool burstFiles = false;
    bool checksumControl = true;
    bool analogScaling = false;
    // The application's analog scaling settings for inputs 1 and 2; used
    // only with analogScaling.
    CAnalogInput analogInputs[2];
    // Time span; a bound not set is open.
    std::optional<RecordTime> from;
    std::optional<RecordTime> to;
    ProgressCallback progress;
    // Quality control: flags and cleaned velocities in a file of their own
    // beside the data. A velocity limit of 0 takes the plan's velocity range.
    std::optional<QcSettings> qc;
    // Set from another thread to stop the conversion; the outputs written so far stay.
    const std::atomic<bool>* cancel = nullptr;
    // Every output formatted but none written (checks of the engine alone).
    bool inMemory = false;
    // The decoded rows go to this sink (owned by the caller) in place of a
    // CSV or NetCDF file: readers that keep the data in memory, as the viewer.
    IRecordSink* rows = nullptr;
};

struct ConversionCounters {
    long long velocityRecords = 0;
    long long velocityChecksumErrors = 0;
    long long sensorChecksumErrors = 0;
    long long dataGaps = 0;
    std::optional<RecordTime> firstTime;
    std::optional<RecordTime> lastTime;
};

struct ConversionResult {
    bool ok = false;
    std::string message;       // the failure text when !ok
    std::string warning;       // the state log's end-of-run warning, or empty
    ConversionCounters counters;
    bool headerOnly = false;
};

} // namespace kestra
