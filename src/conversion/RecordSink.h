#pragma once
// Decoded rows of a conversion for the output formats beyond the text files
// (CSV, NetCDF). The engine fills them after its filters and counters; a
// sink stores them. Times are seconds since 1970-01-01 of the instrument's
// clock (no time zone), NaN when unknown.

#include "conversion/ConversionTypes.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>

namespace kestra {

inline constexpr double kUnknownTime = std::numeric_limits<double>::quiet_NaN();

struct VelocityRow {
    double time = kUnknownTime;
    int burst = 0;
    unsigned ensemble = 0; // + 1, as the text files count
    double velocity[3] = {};
    int amplitude[3] = {};
    double snr[3] = {};
    int correlation[3] = {};
    double pressure = 0;
    double analog[2] = {};
    // A record that failed its checksum: no measured values of its own.
    bool replaced = false;
};

struct SensorRow {
    double time = kUnknownTime;
    std::uint8_t error = 0, status = 0;
    double battery = 0, soundSpeed = 0, heading = 0, pitch = 0, roll = 0, temperature = 0, analog = 0;
    bool replaced = false;
};

struct BurstRow {
    double time = kUnknownTime;
    int burst = 0;
    unsigned samples = 0;
    int noiseAmplitude[3] = {};
    int noiseCorrelation[3] = {};
};

inline constexpr int kMaxImuValues = 18;

struct ImuRow {
    double time = kUnknownTime; // of the velocity sample it follows
    int burst = 0;
    unsigned velocityEnsemble = 0;
    unsigned ensemble = 0; // + 1
    double timer = 0;      // s
    double values[kMaxImuValues] = {};
    // With an orientation matrix (data type 0xC3): the velocity sample rotated
    // to east, north, up, and the attitude the matrix gives (as "_ENU.dat").
    bool hasEnu = false;
    double enu[3] = {};
    double heading = 0, pitch = 0, roll = 0;
};

struct ProbeRow {
    int profile = 0; // probe check record number, from 1
    int sample = 0;  // from 1
    double distance = 0; // mm, -99999 below the threshold
    int amplitude[3] = {};
};

// What a sink knows of the file before the first row.
struct SinkSetup {
    std::string base;         // output base name
    std::string inputPath;
    int beams = 3;
    int coordinateSystem = -1; // 0 ENU, 1 XYZ, 2 BEAM, -1 unknown
    double samplingRateHz = 0;
    std::string headSerial, firmware, deploymentName, instrumentSerial;
    std::uint8_t imuType = 0; // 0: no IMU columns
    double timeOrigin = kUnknownTime; // the file's first time stamp
    bool analogScaled = false;
    bool inMemory = false; // formatted, not written (ConversionOptions::inMemory)
};

// The quality-control result of a run, one value per velocity row written.
struct QualityColumns {
    int components = 3;
    std::array<std::span<const QcFlagWord>, 3> flags;
    std::array<std::span<const double>, 3> cleaned;
};

class IRecordSink {
public:
    virtual ~IRecordSink() = default;
    // Each returns false after a failure, with Error() the text to show.
    virtual bool Velocity(const VelocityRow& row) = 0;
    virtual bool Sensor(const SensorRow& row) = 0;
    virtual bool Burst(const BurstRow& row) = 0;
    virtual bool Imu(const ImuRow& row) = 0;
    virtual bool Probe(const ProbeRow& row, int beams) = 0;
    // After the last velocity row, with quality control asked for; a sink
    // without a place for it ignores it.
    virtual bool Quality(const QualityColumns&) { return true; }
    // Writes what is buffered and closes; false when a write failed.
    virtual bool Close() = 0;
    virtual const std::string& Error() const = 0;
};

std::unique_ptr<IRecordSink> MakeCsvSink(const SinkSetup& setup);
std::unique_ptr<IRecordSink> MakeNetCdfSink(const SinkSetup& setup);
// Hands every row on to `target`, which the caller keeps.
std::unique_ptr<IRecordSink> MakeForwardingSink(IRecordSink& target);

// Seconds since 1970-01-01 of a valid calendar time.
double EpochSeconds(const RecordTime& t);

// Names and units of the IMU columns of a data type (empty for an unknown one).
struct ImuColumn {
    const char* name;   // e.g. "delta_angle_x"
    const char* units;  // CF units text
};
int ImuColumns(std::uint8_t type, const ImuColumn** columns);

} // namespace kestra
