/*
 * Holds the calculator's lookup tables and converts between the instrument's integer timing counts
 * and the lengths, rates and loads shown to the user. Length conversions come in pairs. The
 * count-to-length direction cuts down to 0.01 cm, and the length-to-count direction rounds or
 * takes the ceiling so that a shown length maps back to its count. Every index lookup checks its
 * range and falls back to a fixed row or value rather than reading outside a table. Counts leave
 * through ToCount, which clamps them to 0...65535.
 */
#include "planning/ConfigUnits.h"

#include "planning/PlanningConstants.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace kestra {

namespace {

using namespace planning;

// Rows run from the widest range to the narrowest, and the lag1 column rises row by row;
// VelocityRangeIndexFromLag1 relies on that order to map a lag back to its row.
constexpr std::array<VelocityRangeRow, kVelocityRangeCount> kVelocityRanges{{
    {7.00, 12, 24, 16, 44},
    {4.00, 20, 40, 16, 44},
    {2.00, 30, 60, 16, 44},
    {1.00, 50, 130, 26, 44},
    {0.30, 130, 0, 26, 44},
    {0.10, 300, 0, 36, 44},
    {0.01, 2000, 0, 140, 200},
}};
constexpr VelocityRangeRow kFallbackRange{0.30, 130, 0, 26, 110};

constexpr std::array<std::uint16_t, kTransmitLengthChoices> kTransmitChoiceT1{1, 2, 4};
constexpr std::array<std::uint16_t, kSamplingVolumeChoices> kSamplingVolumeT3{1, 3, 5, 7, 9};

// Counts come from doubles that carry conversion noise (0.4 cm * 5 may come
// out a hair above 2); this keeps that noise from moving a count.
constexpr double kCountTolerance = 1e-9;

// Truncates toward zero: negative values and zero give 0, anything at or above 65535 saturates,
// and 2.7 gives 2.
std::uint16_t ToCount(double value)
{
    if (!(value > 0.0)) return 0; // also NaN
    if (value >= 65535.0) return 65535;
    return static_cast<std::uint16_t>(value);
}

} // namespace

VelocityRangeRow VelocityRangeRowFor(int index)
{
    if (index < 0 || index >= kVelocityRangeCount) return kFallbackRange;
    return kVelocityRanges[static_cast<std::size_t>(index)];
}

double VelocityRangeForIndex(int index) { return VelocityRangeRowFor(index).nominal; }

int SamplesPerSecondFor(int index)
{
    if (index < 0 || index >= kSamplingRateCount) return 1;
    // Powers of two, so index 3 gives 8 samples per second.
    return 1 << index;
}

std::uint16_t SamplePeriodFor(int index)
{
    // Index 3 gives 512 / 8 = 64; an out-of-range index gives 512 / 1 = 512.
    return static_cast<std::uint16_t>(512 / SamplesPerSecondFor(index));
}

double TransmitLengthFromT1(std::uint16_t t1)
{
    return std::floor(t1 * 100.0 * 16.0 * kHalfSoundSpeed / kTransmitClockHz * 100.0) * 0.01;
}

std::uint16_t T1FromTransmitLength(double cm)
{
    return ToCount(std::ceil(cm * 0.01 * kTransmitClockHz / 12000.0 - kCountTolerance));
}

double ReceiveLengthFromT3(std::uint16_t t3)
{
    return std::floor(t3 * 100.0 * kHalfSoundSpeed / kReceiveClockHz * 100.0) * 0.01;
}

std::uint16_t T3FromReceiveLength(double cm)
{
    // The length was cut down to 0.01 cm from a count; rounding gives that
    // count back (cutting down would lose one: 1.09 cm is 6.976 counts).
    return ToCount(RoundHalfAway(cm * 0.01 * kReceiveClockHz / kHalfSoundSpeed));
}

double BlankingDistanceFromCounts(std::uint16_t t1, std::uint16_t t2)
{
    return (static_cast<double>(t1) + t2) * 16.0 * kHalfSoundSpeed / kTransmitClockHz * 100.0;
}

double PingIntervalFromT4(std::uint16_t t4) { return t4 * 16.0 * kHalfSoundSpeed / kTransmitClockHz * 100.0; }

double BurstIntervalTimeFromT5(std::uint16_t t5) { return t5 / kSamplePeriodUnitsPerSecond; }

int SamplingRateIndexFromPeriod(std::uint16_t period)
{
    // Inverse of SamplePeriodFor: 64 gives index 3. A period between two powers of two takes the
    // slower rate, so 40 also gives 3, and 0 gives 6.
    if (period <= 8) return 6;
    if (period <= 16) return 5;
    if (period <= 32) return 4;
    if (period <= 64) return 3;
    if (period <= 128) return 2;
    if (period <= 256) return 1;
    return 0;
}

int VelocityRangeIndexFromLag1(std::uint16_t lag1)
{
    // Picks the first table row whose lag1 is at least the given lag, so 25 gives row 2; lags
    // above 2000 give row 4, the 0.30 m/s row.
    if (lag1 <= 12) return 0;
    if (lag1 <= 20) return 1;
    if (lag1 <= 30) return 2;
    if (lag1 <= 50) return 3;
    if (lag1 <= 130) return 4;
    if (lag1 <= 300) return 5;
    if (lag1 <= 2000) return 6;
    return 4;
}

int LoadFromPingInterval(std::uint16_t t4, int velocityRangeIndex)
{
    if (t4 == 0) return std::numeric_limits<std::int16_t>::max();
    const double k = VelocityRangeRowFor(velocityRangeIndex).loadConstant;
    // With K 26 and a T4 of 52, 100 * 26 / 52 = 50. Results above 32767 are held there so the load
    // fits the 16-bit measurementLoad.
    return static_cast<int>(std::min(RoundHalfAway(100.0 * k / t4), 32767.0));
}

std::uint16_t PingIntervalFromLoad(int load, int velocityRangeIndex)
{
    if (load <= 0) return 65535;
    const double k = VelocityRangeRowFor(velocityRangeIndex).loadConstant;
    // Inverse of LoadFromPingInterval: K 26 and a load of 50 give round(2600 / 50) = 52.
    return ToCount(RoundHalfAway(100.0 * k / load));
}

std::uint16_t TransmitChoiceT1(int index)
{
    return kTransmitChoiceT1[static_cast<std::size_t>(std::clamp(index, 0, kTransmitLengthChoices - 1))];
}

int TransmitChoiceFromT1(std::uint16_t t1)
{
    // Any T1 other than 1 or 4 maps to the middle choice, whose T1 is 2.
    if (t1 == 1) return 0;
    if (t1 == 4) return 2;
    return 1;
}

std::uint16_t SamplingVolumeChoiceT3(int index)
{
    return kSamplingVolumeT3[static_cast<std::size_t>(std::clamp(index, 0, kSamplingVolumeChoices - 1))];
}

int SamplingVolumeChoiceFromT3(std::uint16_t t3)
{
    switch (t3) {
    case 1: return 0;
    case 3: return 1;
    case 5: return 2;
    case 9: return 4;
    // A T3 of 7 and any unlisted count map to choice 3, whose T3 is 7.
    default: return 3;
    }
}

} // namespace kestra
