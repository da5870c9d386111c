/*
 * Checks a plan before use. It first clamps a few fields into range, then tests the receive load,
 * the burst timing and the analog inputs in that order. The first failing test sets message and
 * returns kConfigInvalid. Outside standard mode, a load that is too low is raised instead and
 * reported as kConfigLoadRaised.
 */
#include "planning/Config.h"
#include "planning/ConfigUnits.h"
#include "planning/PlanningConstants.h"

#include <algorithm>
#include <cmath>

namespace kestra {

namespace {

// The IMU slows the effective sampling a little at the two fastest rates.
constexpr double kImuRate16 = 15.55;
constexpr double kImuRate64 = 61.7;
constexpr int kBurstOverheadSeconds = 5;

} // namespace

int CConfig::Validate()
{
    using namespace planning;

    measurementLoad = static_cast<std::int16_t>(std::min<int>(measurementLoad, kMaxMeasurementLoad));
    if (batteryCapacity <= kMinBatteryCapacity) batteryCapacity = kReplacementBatteryCapacity;
    if (salinity < 0.0) salinity = 0.0;
    burstInterval = std::min(burstInterval, kMaxBurstInterval);
    message.clear();

    // Receive samples available per ping interval; two lags share them.
    const double rate = samplingRate > 0.0 ? samplingRate : 1.0;
    // A T3 of 5 at 8 Hz gives floor(163840 / 240) = 682 counts, which is halved to 341 when a
    // second lag is set.
    const double samples = std::floor(t3 * 32768.0 / (rate * 10.0 * 3.0));
    std::uint16_t n = static_cast<std::uint16_t>(std::clamp(samples, 0.0, 65535.0));
    if (lag2 != 0) n = static_cast<std::uint16_t>(n / 2);
    const int loadNeeded = LoadFromPingInterval(n, velocityRangeIndex);

    int result = kConfigValid;
    if (loadNeeded > measurementLoad) {
        if (StandardMode()) {
            message = std::string(kMsgInvalidConfiguration) + kMsgIncreaseVelocityRange;
            return kConfigInvalid;
        }
        // The raised load stays in the plan even if a later test below rejects the plan.
        measurementLoad = static_cast<std::int16_t>(loadNeeded);
        message = kMsgLoadIncreased;
        result = kConfigLoadRaised;
    }

    t4 = std::min(t4, kMaxPingInterval);

    if (burstMode != 0) {
        double r = samplingRate;
        if (imuEnabled != 0) {
            if (samplingRate == 16.0) r = kImuRate16;
            if (samplingRate == 64.0) r = kImuRate64;
        }
        if (r <= 0.0) r = 1.0;
        // 1024 samples at 16 Hz with the IMU on give floor(1024 / 15.55) + 5 = 70 s, so a burst
        // interval of 60 fails.
        if (std::floor(samplesPerBurst / r) + kBurstOverheadSeconds > burstInterval) {
            message = kMsgBurstTooShort;
            return kConfigInvalid;
        }
    }

    if (analogIn1 == static_cast<int>(AnalogInputMode::Slow) && analogIn2 == static_cast<int>(AnalogInputMode::Slow)) {
        message = kMsgAnalogBothSlow;
        return kConfigInvalid;
    }
    return result;
}

} // namespace kestra
