#pragma once
// The calculator's tables and unit conversions between timing counts and
// lengths, rates and loads. Pure functions; out-of-range indices fall back
// to the instrument's own defaults instead of reading outside a table.

#include "formats/ZorvConfEncoders.h"

#include <cstdint>

namespace kestra {

inline constexpr int kSamplingRateCount = 7;  // 1 ... 64 Hz
inline constexpr int kVelocityRangeCount = 7; // 7.00 ... 0.01 m/s
inline constexpr int kTransmitLengthChoices = 3;
inline constexpr int kSamplingVolumeChoices = 5;

// One row of the velocity-range table.
struct VelocityRangeRow {
    double nominal; // m/s
    std::uint16_t lag1;
    std::uint16_t lag2;
    int loadConstant;        // K
    std::uint16_t nominalT4; // ping interval count at the nominal load
};

// The row for a velocity-range index; outside 0...6 the fallback row
// (0.30 m/s, lags of 0.30 m/s, K 26, nominal T4 110).
VelocityRangeRow VelocityRangeRowFor(int index);

// Nominal range in m/s for an index (0.30 outside the table).
double VelocityRangeForIndex(int index);

// 1, 2, 4 ... 64 for index 0...6; any other index gives 1.
int SamplesPerSecondFor(int index);
// 512 / samples per second.
std::uint16_t SamplePeriodFor(int index);

// Lengths in centimetres.
double TransmitLengthFromT1(std::uint16_t t1);
std::uint16_t T1FromTransmitLength(double cm);
double ReceiveLengthFromT3(std::uint16_t t3);
std::uint16_t T3FromReceiveLength(double cm);
// Display conversions of the other counts (Hardware page).
double BlankingDistanceFromCounts(std::uint16_t t1, std::uint16_t t2); // cm
double PingIntervalFromT4(std::uint16_t t4);                            // cm
double BurstIntervalTimeFromT5(std::uint16_t t5);                       // s

// Index lookups used in hardware mode.
int SamplingRateIndexFromPeriod(std::uint16_t period);
int VelocityRangeIndexFromLag1(std::uint16_t lag1);

// load = round(100 K / T4); a T4 of 0 needs more than any load can give.
int LoadFromPingInterval(std::uint16_t t4, int velocityRangeIndex);
// T4 = round(100 K / load), limited to a count; a load of 0 gives the largest T4.
std::uint16_t PingIntervalFromLoad(int load, int velocityRangeIndex);

// Advanced-page choice lists.
std::uint16_t TransmitChoiceT1(int index);
int TransmitChoiceFromT1(std::uint16_t t1);
std::uint16_t SamplingVolumeChoiceT3(int index);
int SamplingVolumeChoiceFromT3(std::uint16_t t3);

} // namespace kestra
