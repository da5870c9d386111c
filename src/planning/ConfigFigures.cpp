// Planning figures: velocity ranges, power, energy, battery use and the
// recorder space a deployment needs.
#include "planning/Config.h"
#include "planning/ConfigUnits.h"
#include "planning/PlanningConstants.h"

#include <algorithm>
#include <cmath>

namespace kestra {

namespace {

constexpr double kVerticalRangeNumerator = 1500.0 / (24000000.0 / 480000.0); // 30 m/s per lag count
constexpr double kHorizontalFactor = 3.5;
constexpr double kBaseCurrent = 0.5;
constexpr double kImuCurrent = 0.9;
constexpr double kAnalogOutCurrent = 0.05;
constexpr double kPerHzCost = 0.00409;
constexpr double kLowPowerFactor = 4.0;
constexpr double kHighPowerFactor = 20.0;
constexpr double kBurstWakeEnergy = 0.8;
constexpr double kSleepPowerPerSecond = 0.00135;
constexpr double kSensorRecordBytes = 28.0;
constexpr double kBurstHeaderBytes = 1820.0;
constexpr double kBytesPerMegabyte = 1048576.0;

// Sizes of the inertial records by IMU data type 0-3 (ids 0xCC, 0xD2, 0xD3, 0xC3).
constexpr int kImuRecordBytes[4] = {86, 50, 50, 72};

// Rounds to 1/scale; dividing by the scale keeps 0.23 exactly 0.23.
double RoundTo(double value, double scale) { return RoundHalfAway(value * scale) / scale; }

} // namespace

void CConfig::ComputeFigures()
{
    // t4 and the rate are floored at 1, so the divisions below stay finite when they are zero.
    const double t4Counts = std::max<double>(t4, 1.0);
    const double rate = samplingRate > 0.0 ? samplingRate : 1.0;

    // For example, lag1 130 gives 30/130 ≈ 0.2308, stored as 0.23; the horizontal range uses the
    // unrounded value, 3.5 × 0.2308 ≈ 0.808, stored as 0.81.
    const double vertical = lag1 != 0 ? kVerticalRangeNumerator / lag1 : 0.0;
    verticalRange = RoundTo(vertical, 100.0);
    horizontalRange = RoundTo(kHorizontalFactor * vertical, 100.0);

    // When lag2 is set, the transmit count used is the mean of t1 and t1Lag2.
    const double t = lag2 != 0 ? (static_cast<double>(t1) + t1Lag2) / 2.0 : static_cast<double>(t1);
    const double a = t * 16.0 / planning::kTransmitClockHz * (32768.0 / t4Counts) * 2.0;
    const double b = (imuEnabled != 0 ? kImuCurrent : kBaseCurrent) + (analogOutEnable != 0 ? kAnalogOutCurrent : 0.0);
    const double c = (lag1 / planning::kReceiveClockHz + 0.0003) * 0.465 * 32768.0 / t4Counts + b + rate * kPerHzCost;
    const bool low = powerLevel == static_cast<int>(PowerLevel::LowPlus) || powerLevel == static_cast<int>(PowerLevel::Low);
    // The transmit share `a` is scaled by 4 for the two low power levels and by 20 otherwise; `c`
    // adds the receive share, the standing current and the per-hertz cost of the rate.
    averagePower = a * (low ? kLowPowerFactor : kHighPowerFactor) + c;

    const double hours = assumedDuration * 24.0;
    const double interval = std::max<double>(burstInterval, 1.0);
    if (burstMode == 0) {
        energy = averagePower * hours;
    } else {
        // Each burst cycle spends w seconds sampling at average power, a fixed wake energy, and
        // the rest of the interval less 2 s asleep; for example, 10 samples at 8 Hz give w = 1.25
        // s.
        const double w = samplesPerBurst / rate;
        const double cycle = averagePower * w + kBurstWakeEnergy + (interval - w - 2.0) * kSleepPowerPerSecond;
        energy = hours / interval * cycle;
    }

    const double capacity = batteryCapacity > planning::kMinBatteryCapacity ? batteryCapacity
                                                                             : planning::kReplacementBatteryCapacity;
    // The result is truncated, so 99.9 % shows as 99.
    batteryUtilization = std::trunc(energy * 100.0 / capacity);

    // A velocity record is 12 bytes plus 4 per beam, for example 24 for three beams, plus the
    // inertial record size for the data type when the IMU is enabled.
    double recordBytes = 4.0 * beams + 12.0;
    if (imuEnabled != 0 && imuDataType >= 0 && imuDataType <= 3) recordBytes += kImuRecordBytes[imuDataType];
    const double seconds = assumedDuration * 86400.0;
    const double sensorInterval = std::max<double>(compassUpdateRate, 1.0);
    double bytes = 0.0;
    if (burstMode == 0) {
        bytes = rate * seconds * recordBytes + seconds / sensorInterval * kSensorRecordBytes;
    } else {
        const double bursts = seconds / interval;
        const double wholeRate = std::max(std::floor(rate), 1.0);
        // For example, 10 samples at 8 Hz with an interval of 1 give floor(10/8) = 1 and then 1 +
        // 1 = 2 sensor records per burst.
        const double sensorRecords = std::floor(std::floor(samplesPerBurst / wholeRate) / sensorInterval) + 1.0;
        bytes = bursts * sensorRecords * kSensorRecordBytes + bursts * samplesPerBurst * recordBytes +
                bursts * kBurstHeaderBytes;
    }
    // The result is rounded to 0.1 MB.
    memoryRequired = RoundTo(bytes / kBytesPerMegabyte, 10.0);
}

} // namespace kestra
